#!/usr/bin/env bash
# Installs what is missing, builds, and starts cliMorvela on its sample formula database.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# What users run is built at -O2, in a folder of its own (the tests build at -O1 in build/).
build="${VELTRIX_RUN_BUILD_DIR:-$root/build-run}"

bash "$root/scripts/install-deps.sh"
launcher=()
if command -v ccache >/dev/null 2>&1 && [ "${VELTRIX_CCACHE:-1}" != 0 ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DVELTRIX_TESTS=OFF \
  "${launcher[@]}"
cmake --build "$build" -j"$(nproc)" --target cliMorvela

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: cliMorvela is built ($build/bin/cliMorvela), but there is no display to show its window" >&2
  echo "run: (DISPLAY and WAYLAND_DISPLAY are empty). To run it headless, use:  xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec "$build/bin/cliMorvela" "$@"
