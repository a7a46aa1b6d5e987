# What the peer scripts share: stopping a server by its pid file, free loopback ports,
# random passwords, starting a Python server and the start|stop entry. Sourced, not run.

# stop_pid FILE [TENTHS]: TERM the process named in FILE, wait up to TENTHS tenths of a second
# (default 50) for it to end, then KILL it.
stop_pid() {
  local file=$1 tries=${2:-50} pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 "$tries"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
}

# free_ports N [udp]: N ports free on 127.0.0.1 at this moment, separated by commas.
free_ports() {
  /usr/bin/python3 - "$1" "${2:-tcp}" <<'PY'
import socket, sys
kind = socket.SOCK_DGRAM if sys.argv[2] == "udp" else socket.SOCK_STREAM
ss = [socket.socket(socket.AF_INET, kind) for _ in range(int(sys.argv[1]))]
for s in ss:
    s.bind(("127.0.0.1", 0))
print(",".join(str(s.getsockname()[1]) for s in ss))
PY
}

# random_password [BYTES]: a random password of letters and digits.
random_password() { head -c "${1:-18}" /dev/urandom | base64 | tr -d '/+='; }

# has_python_module PEER MODULE PACKAGE: true when python3 can import MODULE; else says that the
# tests needing PEER will skip.
has_python_module() {
  /usr/bin/python3 -c "import $2" 2>/dev/null && return 0
  echo "$1: $3 is not installed; the tests that need it will skip" >&2
  return 1
}

# new_peer_dir DIR: an empty folder only the owner reads.
new_peer_dir() {
  mkdir -p "$1"
  chmod 700 "$1"
}

# start_python_peer PEER DIR SCRIPT ARGS...: runs the server SCRIPT in the background (log in
# DIR/server.log, pid in DIR/server.pid) and waits up to 10 s for it to create DIR/ready.
start_python_peer() {
  local name=$1 dir=$2
  shift 2
  /usr/bin/python3 "$@" >"$dir/server.log" 2>&1 &
  echo $! >"$dir/server.pid"
  for _ in $(seq 1 100); do [ -f "$dir/ready" ] && break; sleep 0.1; done
  if [ ! -f "$dir/ready" ]; then
    echo "$name: the server did not start" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    return 1
  fi
}

# peer_main CMD: runs the script's `stop` then its `start` for "start", its `stop` for "stop".
peer_main() {
  case "$1" in
  start) stop; start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
  esac
}
