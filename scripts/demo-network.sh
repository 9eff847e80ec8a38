# shellcheck shell=bash disable=SC2034 # client_pids is read by the scripts that source this file
# The demo network's steps, sourced by demo.sh and screenshot.sh (after `set -euo pipefail`
# and a `cd` to the source tree): a fresh SQLite database with the demonstration data, the
# stand-in hub, the output clients p01 (paging) and m01 (SMS), the message source a01 and a
# switch program (s01). Each step is a function; the caller runs them in order:
#   demo_build [TARGET ...]      install what is missing, build the programs (and TARGETs)
#   demo_prepare DIR             a fresh work folder DIR with the database; stop_all on exit
#   demo_start_hub               the hub on a free port, the database pointed at it
#   demo_write_settings          DIR/zax.ini for the switch
#   demo_start_switch PROGRAM [ARG ...]  the switch program with that file, until logged in
#   demo_start_outputs           p01 and m01, until logged in
#   demo_send_messages           one message through the answer port, one from a01 through the hub
#   demo_wait_archived           until both are archived
#   demo_print_archive           the archive rows
#   stop_all                     every program, the last started first
# Variables they set: root, bin, work, db, hub_port, answer_port, switch_pid, pids and
# client_pids (by device).

root=$PWD
bin=$root/build
pids=()
declare -gA client_pids=()

# A build/ that exists keeps its own generator and build type (CMake refuses to switch
# generators in a folder); a new one is made with Ninja.
demo_build() {
  bash scripts/install-deps.sh
  local generator
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' build/CMakeCache.txt 2>/dev/null || true)
  if [ -n "$generator" ]; then
    cmake -S . -B build -G "$generator" >/dev/null
  else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build build --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target zax-switch zax-standin-hub zax-standin-client "$@" >/dev/null
}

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

demo_prepare() {
  work=$1
  rm -rf "$work"
  mkdir -p "$work/logs"
  db=$work/zax.sqlite
  sqlite3 "$db" <database/schema/sqlite.sql
  sqlite3 "$db" <database/schema/demo-seed.sql
  trap stop_all EXIT
}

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

demo_start_hub() {
  local hub_in=$work/hub.in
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
}

demo_write_settings() {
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
}

# True when the hub lists $1 among its members.
member() { echo list >&7; sleep 0.2; grep "^members:" "$work/hub.log" | tail -n 1 | grep -qw "$1"; }

demo_start_switch() {
  ZAX_CONFIG=$work/zax.ini "$@" >"$work/switch.out" 2>&1 &
  switch_pid=$!
  pids+=("$switch_pid")
  echo "demo: waiting for the switch to log in to the hub on port $hub_port"
  wait_for 60 member s01 || { echo "demo: the switch did not connect; see $work" >&2; exit 1; }
}

# An output client $1 on the hub reporting the status words $2 for each message.
start_output_client() {
  "$bin/tools/zax-standin-client" --hub "127.0.0.1:$hub_port" --id "$1" --role output --status "$2" \
    </dev/null >>"$work/$1.log" 2>&1 &
  client_pids[$1]=$!
  pids+=($!)
}

# The output clients announce themselves to the switch as they log in.
demo_start_outputs() {
  start_output_client p01 PETSTX,PETACK
  start_output_client m01 SMSACK
  wait_for 20 member p01 && wait_for 20 member m01 || { echo "demo: the clients did not connect" >&2; exit 1; }
}

# One request at the answer port; its reply on stdout.
answer_port_request() {
  local reply
  exec 8<>"/dev/tcp/127.0.0.1/$answer_port"
  printf '%s' "$1" >&8
  reply=$(timeout 10 head -c $((${#1} + 4)) <&8 || true)
  exec 8>&-
  echo "$reply"
}

demo_send_messages() {
  echo "demo: answer port replied \"$(answer_port_request 'RQST0412345678|Hello through the answer port')\""

  "$bin/tools/zax-standin-client" --hub "127.0.0.1:$hub_port" --id a01 --role source \
    --send '1234567:Hello through the hub' </dev/null >"$work/a01.log" 2>&1 &
  pids+=($!)
}

archived() { [ "$(sqlite3 "$db" 'SELECT COUNT(*) FROM ZAXMessages')" -ge "${1:-2}" ]; }

demo_wait_archived() {
  if ! wait_for 90 archived; then
    echo "demo: the messages were not archived in time; see $work" >&2
    exit 1
  fi
}

demo_print_archive() {
  echo
  echo "Archived messages:"
  sqlite3 -header -column "$db" \
    'SELECT MessID, Source, Destination, Number, Status, Message FROM ZAXMessages ORDER BY ArchiveID'
}
