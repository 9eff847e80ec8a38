#!/usr/bin/env bash
# Installs what the build needs, configures, builds and runs the whole test suite, the
# database tests on SQLite and on a throwaway PostgreSQL cluster.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   address and undefined-behaviour sanitizers, built with Clang
#                                in build-asan/ (so a CI run of both checks both compilers)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  options=(-DCMAKE_BUILD_TYPE=Debug -DZAX_SANITIZE=ON -DZAX_BUILD_BENCH=ON
           -DCMAKE_CXX_COMPILER=clang++)
fi

bash scripts/install-deps.sh

cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

if [ -z "${ZAX_TEST_PG:-}" ]; then
  ZAX_TEST_PG=$(bash scripts/pg-cluster.sh start)
  export ZAX_TEST_PG
  pgdir=${ZAX_TEST_PG#host=}
  pgdir=${pgdir%% *}
  trap 'bash scripts/pg-cluster.sh stop "$pgdir"' EXIT
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The database tests (the routing scenarios among them) once more in a time zone far from
# the server's UTC: the times the server stamps must still compare with the switch's clock.
other_zone=Australia/Sydney
[ "$(date +%z)" = "$(TZ=$other_zone date +%z)" ] && other_zone=America/Los_Angeles
TZ=$other_zone ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -L db
