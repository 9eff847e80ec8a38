#!/usr/bin/env bash
# The picture of the main window, docs/main-window.png. It brings up the demo network with
# the switch run by zax-screenshot (the switch itself, offscreen, which renders its main
# window into the file), delivers the demo's two messages, then hands in three pages that
# the paging client takes but has not yet confirmed, so that the queue view shows traffic
# in flight; the window is rendered as soon as the view shows the three with the client's
# "PETSTX", and the switch ends.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-network.sh

out=$root/docs/main-window.png
demo_build zax-screenshot
demo_prepare "$root/build/screenshot"
demo_start_hub
demo_write_settings
mkdir -p "$(dirname "$out")"
rm -f "$out"
demo_start_switch "$bin/tools/zax-screenshot" --out "$out" --rows 3 --showing PETSTX
demo_start_outputs
demo_send_messages
demo_wait_archived
demo_print_archive

# The paging client again, now answering each page with "PETSTX" only (taken, not yet
# delivered): the pages stay in the queue.
kill -TERM "${client_pids[p01]}"
wait "${client_pids[p01]}" 2>/dev/null || true
wait_for 20 eval '! member p01' || { echo "screenshot: p01 did not log off" >&2; exit 1; }
start_output_client p01 PETSTX
wait_for 20 member p01 || { echo "screenshot: p01 did not connect again" >&2; exit 1; }
for page in 'RQST1234567|Fire alarm level 2, north wing' 'RQST7654321|Call the duty manager' \
  'RQST1234567|Fire alarm reset'; do
  echo "screenshot: answer port replied \"$(answer_port_request "$page")\""
done

switch_ended() { ! kill -0 "$switch_pid" 2>/dev/null; }
wait_for 60 switch_ended || { echo "screenshot: no picture in time; see $work" >&2; exit 1; }
[ -s "$out" ] || { echo "screenshot: the switch wrote no picture; see $work/switch.out" >&2; exit 1; }
echo "screenshot: wrote ${out#"$root"/}"
