#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, with the real peers the tests
# need (database server, printers, ...) started on loopback for the run and stopped afterwards.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELTRIX_BUILD_DIR:-$root/build}"
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"
# ccache when present: its cache lives outside the clone (~/.cache/ccache unless CCACHE_DIR says
# otherwise), and paths under the clone are hashed relative to it, so a rebuild of the same
# sources hits in any folder the clone is in.
launcher=()
if command -v ccache >/dev/null 2>&1 && [ "${VELTRIX_CCACHE:-1}" != 0 ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -O1 without debug information: the tests run as fast, and the build takes a third less time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DVELTRIX_TESTS=ON \
  "${launcher[@]}"
cmake --build "$build" -j"$jobs"

state=$(mktemp -d /tmp/veltrix-peers.XXXXXX)
stop_peers() {
  for s in "$root"/scripts/peers/*.sh; do
    [ -e "$s" ] && bash "$s" stop "$state" >/dev/null 2>&1 || true
  done
  rm -rf "$state"
}
trap stop_peers EXIT
touch "$state/env"
for s in "$root"/scripts/peers/*.sh; do
  [ -e "$s" ] || continue
  echo "test: starting peer $(basename "$s" .sh)"
  bash "$s" start "$state"
done
# shellcheck disable=SC1091
source "$state/env"
# The network layers refuse every address that is not a loopback one while the tests run.
export VELTRIX_LOOPBACK_ONLY=1

ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900 "$@"
