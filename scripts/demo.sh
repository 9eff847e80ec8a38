#!/usr/bin/env bash
# The demo network on this machine: a fresh SQLite database with the demonstration data, the
# stand-in hub, two output clients (p01 paging, m01 SMS), a message source (a01) and the
# switch (s01). It injects one message through the answer port and one through the hub,
# waits until both are archived, prints the archive rows and the last log lines, and stops
# everything again.
#   scripts/demo.sh           run once and stop
#   scripts/demo.sh --keep    leave the network running (Ctrl-C stops it)
# The switch shows its window when a display is available and runs offscreen otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-network.sh

keep=0
[ "${1:-}" = "--keep" ] && keep=1

demo_build
demo_prepare "$root/build/demo"
demo_start_hub
demo_write_settings

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
demo_start_switch "$bin/console/zax-switch"
demo_start_outputs
demo_send_messages
demo_wait_archived
demo_print_archive

if [ $keep -eq 1 ]; then
  echo "demo: the network keeps running (files in $work); Ctrl-C stops it"
  wait "$switch_pid" || true
fi

# The switch logs off and writes its last lines as it stops.
stop_all
echo
echo "Last lines of the switch log:"
tail -n 12 "$work"/logs/system_log_s01.txt | sed 's/\r$//'
echo
echo "demo: both messages delivered and archived (files in $work)"
