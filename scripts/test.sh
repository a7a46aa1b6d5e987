#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, with the real peers the tests
# need (database server, printers, ...) started on loopback for the run and stopped afterwards.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELTRIX_BUILD_DIR:-$root/build}"
# shellcheck source=lib/suite.bash
source "$root/scripts/lib/suite.bash"
suite_prepare
# -O1 without debug information: the tests run as fast, and the build takes a third less time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DVELTRIX_TESTS=ON \
  "${launcher[@]}"
cmake --build "$build" -j"$jobs"

suite_start_peers
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900 "$@"
