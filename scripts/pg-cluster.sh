#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster in a temporary directory for the database tests.
#   scripts/pg-cluster.sh start   prints the ZAX_TEST_PG connection text on stdout
#   scripts/pg-cluster.sh stop DIR
#   scripts/pg-cluster.sh halt DIR     stops the server and keeps the cluster (an outage)
#   scripts/pg-cluster.sh resume DIR   starts a halted server again
# The cluster listens on a Unix socket in its own directory only (no TCP port), trusts
# local connections and has a role named after the user who runs the tests. Its time zone is
# UTC, whatever the machine's, so that the tests can run in another zone than the server's.
# Run as root, the server itself runs as the postgres user.
set -euo pipefail

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pgbin" ] || { echo "pg-cluster: no PostgreSQL server installed" >&2; exit 1; }

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

serve() {
  as_server "$pgbin/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$1' -c fsync=off -c max_connections=200 -c TimeZone=UTC" start >/dev/null
}

case "${1:-}" in
start)
  dir=$(mktemp -d /tmp/zax-pg.XXXXXX)
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
  as_server "$pgbin/initdb" -D "$dir/data" --auth=trust -U postgres -E UTF8 --locale=C >"$dir/initdb.log" 2>&1
  serve "$dir"
  me=$(id -un)
  if [ "$me" != postgres ]; then
    psql -h "$dir" -U postgres -d postgres -q -c "CREATE ROLE \"$me\" LOGIN SUPERUSER" >/dev/null
  fi
  echo "host=$dir dbname=postgres"
  ;;
stop)
  dir=${2:?directory}
  as_server "$pgbin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
halt)
  as_server "$pgbin/pg_ctl" -D "${2:?directory}/data" -m fast -w stop >/dev/null
  ;;
resume)
  serve "${2:?directory}"
  ;;
*)
  echo "usage: $0 start | stop DIR | halt DIR | resume DIR" >&2
  exit 2
  ;;
esac
