#!/usr/bin/env bash
# Installs what is missing, builds, and starts cliMorvela on its sample formula database.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# What users run is built at -O2, in a folder of its own (the tests build at -O1 in build/).
build="${VELTRIX_RUN_BUILD_DIR:-$root/build-run}"

# shellcheck source=lib/suite.bash
source "$root/scripts/lib/suite.bash"
suite_prepare
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DVELTRIX_TESTS=OFF \
  "${launcher[@]}"
cmake --build "$build" -j"$jobs" --target cliMorvela

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: cliMorvela is built ($build/bin/cliMorvela), but there is no display to show its window" >&2
  echo "run: (DISPLAY and WAYLAND_DISPLAY are empty). To run it headless, use:  xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec "$build/bin/cliMorvela" "$@"
