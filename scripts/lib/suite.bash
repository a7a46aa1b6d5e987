# What scripts/test.sh, scripts/sanitize.sh and scripts/run.sh share: the compiler cache and
# the real peers the tests talk to. Sourced, not run; expects $root (the clone).

# Parallel jobs for the build and the tests: every core unless VELTRIX_JOBS says otherwise.
jobs="${VELTRIX_JOBS:-$(nproc)}"

# suite_prepare: installs what is missing and fills the array `launcher` with the CMake arguments
# that put ccache in front of the compilers, when it is present. Its cache lives outside the clone
# (~/.cache/ccache unless CCACHE_DIR says otherwise), and paths under the clone are hashed relative
# to it, so a rebuild of the same sources hits in any folder the clone is in.
suite_prepare() {
  bash "$root/scripts/install-deps.sh"
  launcher=()
  if command -v ccache >/dev/null 2>&1 && [ "${VELTRIX_CCACHE:-1}" != 0 ]; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
}

# suite_start_peers: starts every peer on loopback in a fresh state folder ($peer_state), sources
# the variables they publish and stops them all when the calling shell exits.
suite_start_peers() {
  peer_state=$(mktemp -d /tmp/veltrix-peers.XXXXXX)
  trap suite_stop_peers EXIT
  # Ended by a budget's timeout: stop the peers too.
  trap 'exit 143' TERM INT
  touch "$peer_state/env"
  local s
  for s in "$root"/scripts/peers/*.sh; do
    [ -e "$s" ] || continue
    echo "test: starting peer $(basename "$s" .sh)"
    bash "$s" start "$peer_state"
  done
  # shellcheck disable=SC1091
  source "$peer_state/env"
  # The network layers refuse every address that is not a loopback one while the tests run.
  export VELTRIX_LOOPBACK_ONLY=1
}

suite_stop_peers() {
  local s
  for s in "$root"/scripts/peers/*.sh; do
    [ -e "$s" ] && bash "$s" stop "$peer_state" >/dev/null 2>&1 || true
  done
  rm -rf "$peer_state"
}
