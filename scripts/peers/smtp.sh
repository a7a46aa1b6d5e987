#!/usr/bin/env bash
# A private SMTP server for the mail tests (scripts/peers/smtp_server.py on aiosmtpd), on 127.0.0.1:
# a plain listener (logins allowed without TLS), a STARTTLS one with the test CA's certificate
# (ca.sh) and a STARTTLS one whose certificate nobody trusts; one user with a random password.
# Messages and per-session command transcripts are kept under STATE_DIR/smtp.
#   smtp.sh start STATE_DIR   appends the VELTRIX_SMTP_* exports to STATE_DIR/env
#   smtp.sh stop  STATE_DIR
# Without python3-aiosmtpd the tests that need it skip.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib/peer.bash"
dir="$state/smtp"

stop() {
  stop_pid "$dir/server.pid"
  rm -rf "$dir"
}

start() {
  has_python_module smtp aiosmtpd python3-aiosmtpd || exit 0
  [ -f "$state/ca/server.pem" ] || bash "$here/ca.sh" start "$state" >/dev/null
  new_peer_dir "$dir"
  ports=$(free_ports 3)
  random_password >"$dir/password"
  chmod 600 "$dir/password"
  start_python_peer smtp "$dir" "$here/smtp_server.py" --state "$dir" --ports "$ports" \
    --cert "$state/ca/server.pem" --key "$state/ca/server.key" \
    --untrusted-cert "$state/ca/untrusted.pem" --untrusted-key "$state/ca/untrusted.key" \
    --user veltrix --password-file "$dir/password" || exit 1
  IFS=, read -r plain starttls untrusted <<<"$ports"
  cat >>"$state/env" <<ENV
export VELTRIX_SMTP_PORT=$plain
export VELTRIX_SMTP_TLS_PORT=$starttls
export VELTRIX_SMTP_UNTRUSTED_PORT=$untrusted
export VELTRIX_SMTP_USER=veltrix
export VELTRIX_SMTP_PASSWORD=$(cat "$dir/password")
export VELTRIX_SMTP_DIR=$dir
ENV
  echo "smtp: listening on 127.0.0.1:$ports"
}

peer_main "$cmd"
