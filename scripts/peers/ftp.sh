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

start() {
  has_python_module ftp pyftpdlib python3-pyftpdlib || exit 0
  new_peer_dir "$dir"
  mkdir -p "$dir/root"
  ports=$(free_ports 2)
  random_password >"$dir/password"
  chmod 600 "$dir/password"
  start_python_peer ftp "$dir" "$here/ftp_server.py" --state "$dir" --root "$dir/root" --ports "$ports" \
    --user veltrix --password-file "$dir/password" || exit 1
  IFS=, read -r full plain <<<"$ports"
  cat >>"$state/env" <<ENV
export VELTRIX_FTP_PORT=$full
export VELTRIX_FTP_LIST_PORT=$plain
export VELTRIX_FTP_USER=veltrix
export VELTRIX_FTP_PASSWORD=$(cat "$dir/password")
export VELTRIX_FTP_ROOT=$dir/root
ENV
  echo "ftp: listening on 127.0.0.1:$ports"
}

peer_main "$cmd"
