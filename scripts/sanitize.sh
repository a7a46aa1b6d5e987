#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and UndefinedBehaviorSanitizer (in its own
# folder, build-asan) and runs every test program as scripts/test.sh does, with the same peers.
# Fails on any sanitizer report, also one from a process a test started and whose exit it ignored.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELTRIX_SANITIZE_BUILD_DIR:-$root/build-asan}"
# shellcheck source=lib/suite.bash
source "$root/scripts/lib/suite.bash"
suite_prepare
# Line tables only: the reports name file and line, and the build stays small.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" \
  -DVELTRIX_TESTS=ON -DVELTRIX_SANITIZE=ON "${launcher[@]}"
cmake --build "$build" -j"$jobs"

suite_start_peers
reports="$peer_state/sanitizer-reports"
mkdir "$reports"
# Each report goes to its own file, REPORTS/asan.PROGRAM.PID; the first one stops the program.
common="log_path=$reports/asan:log_exe_name=1:print_summary=1"
# Reports in outside libraries only are suppressed, each named with its reason in scripts/sanitize/.
supp="$root/scripts/sanitize"
export ASAN_OPTIONS="$common:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:suppressions=$supp/asan.supp"
export UBSAN_OPTIONS="$common:halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"

status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 2700 "$@" || status=$?

shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  for f in "${found[@]}"; do
    echo "==== sanitize: $(basename "$f")"
    cat "$f"
  done
  echo "sanitize: ${#found[@]} report(s)" >&2
  status=1
fi
exit "$status"
