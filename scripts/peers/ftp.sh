#!/usr/bin/env bash
# A private FTP server for the transfer tests (scripts/peers/ftp_server.py on pyftpdlib), on
# 127.0.0.1: a listener whose FEAT lists MLST and one without MLSD/MLST (LIST only), passive and
# active; one user with a random password; the root folder is STATE_DIR/ftp/root.
#   ftp.sh start STATE_DIR   appends the VELTRIX_FTP_* exports to STATE_DIR/env
#   ftp.sh stop  STATE_DIR
# Without python3-pyftpdlib the tests that need it skip.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib/peer.bash"
dir="$state/ftp"

stop() {
  stop_pid "$dir/server.pid"
  rm -rf "$dir"
}

case "$cmd" in
start)
  stop
  if ! /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
    echo "ftp: python3-pyftpdlib is not installed; the FTP tests will skip" >&2
    exit 0
  fi
  mkdir -p "$dir/root"
  chmod 700 "$dir"
  ports=$(free_ports 2)
  random_password >"$dir/password"
  chmod 600 "$dir/password"
  /usr/bin/python3 "$here/ftp_server.py" --state "$dir" --root "$dir/root" --ports "$ports" \
    --user veltrix --password-file "$dir/password" >"$dir/server.log" 2>&1 &
  echo $! >"$dir/server.pid"
  for _ in $(seq 1 100); do [ -f "$dir/ready" ] && break; sleep 0.1; done
  if [ ! -f "$dir/ready" ]; then
    echo "ftp: the server did not start" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    exit 1
  fi
  IFS=, read -r full plain <<<"$ports"
  cat >>"$state/env" <<ENV
export VELTRIX_FTP_PORT=$full
export VELTRIX_FTP_LIST_PORT=$plain
export VELTRIX_FTP_USER=veltrix
export VELTRIX_FTP_PASSWORD=$(cat "$dir/password")
export VELTRIX_FTP_ROOT=$dir/root
ENV
  echo "ftp: listening on 127.0.0.1:$ports"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
