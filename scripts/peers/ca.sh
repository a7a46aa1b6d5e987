#!/usr/bin/env bash
# A test certificate authority and server certificates for the TLS tests, made with openssl:
#   STATE_DIR/ca/ca.pem               the test CA (tests trust it through the CAFile mail setting)
#   STATE_DIR/ca/server.pem, .key     127.0.0.1 and localhost, signed by the test CA
#   STATE_DIR/ca/untrusted.pem, .key  the same names, signed by a CA nobody trusts
#   ca.sh start STATE_DIR   appends VELTRIX_CA_FILE and VELTRIX_TLS_* to STATE_DIR/env (once)
#   ca.sh stop  STATE_DIR
# Without openssl the TLS tests skip.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
dir="$state/ca"

make_ca() {   # name
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Veltrix test CA $1" \
    -keyout "$dir/$1-ca.key" -out "$dir/$1-ca.pem" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1
}
make_server() {   # ca-name out-name
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$dir/$2.key" -out "$dir/$2.csr" >/dev/null 2>&1
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$dir/$2.ext"
  openssl x509 -req -in "$dir/$2.csr" -CA "$dir/$1-ca.pem" -CAkey "$dir/$1-ca.key" -CAcreateserial -days 2 \
    -extfile "$dir/$2.ext" -out "$dir/$2.pem" >/dev/null 2>&1
}

case "$cmd" in
start)
  if [ -f "$dir/ca.pem" ] && [ -f "$dir/server.pem" ]; then exit 0; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 700 "$dir"
  make_ca test
  make_ca stranger
  make_server test server
  make_server stranger untrusted
  cp "$dir/test-ca.pem" "$dir/ca.pem"
  cat >>"$state/env" <<ENV
export VELTRIX_CA_FILE=$dir/ca.pem
export VELTRIX_TLS_CERT=$dir/server.pem
export VELTRIX_TLS_KEY=$dir/server.key
export VELTRIX_TLS_UNTRUSTED_CERT=$dir/untrusted.pem
export VELTRIX_TLS_UNTRUSTED_KEY=$dir/untrusted.key
ENV
  echo "ca: test CA in $dir"
  ;;
stop)
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
