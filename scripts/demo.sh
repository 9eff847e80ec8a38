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
root=$PWD

keep=0
[ "${1:-}" = "--keep" ] && keep=1

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target zax-switch zax-standin-hub zax-standin-client >/dev/null

work=$root/build/demo
rm -rf "$work"
mkdir -p "$work/logs"
db=$work/zax.sqlite
sqlite3 "$db" <database/schema/sqlite.sql
sqlite3 "$db" <database/schema/demo-seed.sql

pids=()
# Stops the programs one by one, the last started first, so that the switch logs off from
# a hub that is still there.
stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  pids=()
}
trap stop_all EXIT

# A port nobody listens on, from a range the demo keeps to itself.
free_port() {
  local p
  for p in $(seq "$1" $(($1 + 200))); do
    if ! (exec 9<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return
    fi
  done
  echo "demo: no free port from $1" >&2
  exit 1
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    if [ $SECONDS -ge $deadline ]; then return 1; fi
    sleep 0.5
  done
}

bin=$root/build
hub_in=$work/hub.in
mkfifo "$hub_in"
"$bin/tools/zax-standin-hub" --port 0 <"$hub_in" >"$work/hub.log" 2>&1 &
pids+=($!)
exec 7>"$hub_in" # keeps the hub's input open; "list" asks it for its members
wait_for 10 grep -q '^port ' "$work/hub.log" || { echo "demo: the hub did not start" >&2; exit 1; }
hub_port=$(sed -n 's/^port //p' "$work/hub.log" | head -n 1)
sqlite3 "$db" "UPDATE ZAXSystem SET Value = '$hub_port' WHERE Description = 'Remote Port'"
# The output clients' own programs put their rows in service as they start; the stand-in
# clients keep no database, so the demo does it for them.
sqlite3 "$db" "UPDATE ZAXClient SET State = '1' WHERE Device IN ('p01', 'm01', 'g01')"

answer_port=$(free_port 17000)
cat >"$work/zax.ini" <<INI
[Database]
Driver=QSQLITE
DataSource=$db
InitialCatalog=ZAXVELL

[Logging]
Directory=$work/logs

[AnswerPort]
Port=$answer_port

[Receipts]
DefaultAddress=127.0.0.1

[Instance]
LockFile=$work/zax-switch.lock
INI

member() { echo list >&7; sleep 0.2; grep "^members:" "$work/hub.log" | tail -n 1 | grep -qw "$1"; }

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
ZAX_CONFIG=$work/zax.ini "$bin/console/zax-switch" >"$work/switch.out" 2>&1 &
switch_pid=$!
pids+=($switch_pid)

echo "demo: waiting for the switch to log in to the hub on port $hub_port"
wait_for 60 member s01 || { echo "demo: the switch did not connect; see $work" >&2; exit 1; }

# The output clients announce themselves to the switch as they log in.
"$bin/tools/zax-standin-client" --hub "127.0.0.1:$hub_port" --id p01 --role output --status PETSTX,PETACK \
  </dev/null >"$work/p01.log" 2>&1 &
pids+=($!)
"$bin/tools/zax-standin-client" --hub "127.0.0.1:$hub_port" --id m01 --role output --status SMSACK \
  </dev/null >"$work/m01.log" 2>&1 &
pids+=($!)
wait_for 20 member p01 && wait_for 20 member m01 || { echo "demo: the clients did not connect" >&2; exit 1; }

request='RQST0412345678|Hello through the answer port'
exec 8<>"/dev/tcp/127.0.0.1/$answer_port"
printf '%s' "$request" >&8
reply=$(timeout 10 head -c $((${#request} + 4)) <&8 || true)
exec 8>&-
echo "demo: answer port replied \"$reply\""

"$bin/tools/zax-standin-client" --hub "127.0.0.1:$hub_port" --id a01 --role source \
  --send '1234567:Hello through the hub' </dev/null >"$work/a01.log" 2>&1 &
pids+=($!)

archived() { [ "$(sqlite3 "$db" 'SELECT COUNT(*) FROM ZAXMessages')" -ge 2 ]; }
if ! wait_for 90 archived; then
  echo "demo: the messages were not archived in time; see $work" >&2
  exit 1
fi

echo
echo "Archived messages:"
sqlite3 -header -column "$db" \
  'SELECT MessID, Source, Destination, Number, Status, Message FROM ZAXMessages ORDER BY ArchiveID'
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
