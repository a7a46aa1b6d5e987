# What the peer scripts share: stopping a server by its pid file, free loopback ports and
# random passwords. Sourced, not run.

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
