#!/usr/bin/env bash
# A private name server for the look-up tests: dnsmasq on 127.0.0.1 at a free port, no upstream,
# answering only for the test domain veltrix.test (MX, host and reverse records):
#   veltrix.test       MX 10 mx1.veltrix.test, MX 5 mx0.veltrix.test
#   mx0.veltrix.test   127.0.0.1 (and its PTR);  mx1.veltrix.test 127.0.0.2;  smtp.veltrix.test 127.0.0.1
#   dns.sh start STATE_DIR   appends VELTRIX_DNS_PORT and VELTRIX_DNS_DOMAIN to STATE_DIR/env
#   dns.sh stop  STATE_DIR
# Without dnsmasq the tests that need it skip.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/peer.bash"
cmd=${1:?start or stop}
state=${2:?state folder}
dir="$state/dns"

stop() {
  stop_pid "$dir/dnsmasq.pid"
  rm -rf "$dir"
}

case "$cmd" in
start)
  stop
  mkdir -p "$dir"
  dnsmasq=$(command -v dnsmasq || echo /usr/sbin/dnsmasq)
  if [ ! -x "$dnsmasq" ]; then
    echo "dns: dnsmasq is not installed; the name-server tests will skip" >&2
    exit 0
  fi
  port=$(free_ports 1 udp)
  runas=()
  [ "$(id -u)" -eq 0 ] && runas=(--user=root)
  "$dnsmasq" --conf-file=/dev/null --no-resolv --no-hosts --bind-interfaces --listen-address=127.0.0.1 --port="$port" \
    --keep-in-foreground --pid-file="$dir/dnsmasq.pid" "${runas[@]}" --local=/veltrix.test/ \
    --mx-host=veltrix.test,mx1.veltrix.test,10 --mx-host=veltrix.test,mx0.veltrix.test,5 \
    --host-record=mx0.veltrix.test,127.0.0.1 --host-record=mx1.veltrix.test,127.0.0.2 \
    --address=/smtp.veltrix.test/127.0.0.1 --log-facility="$dir/dnsmasq.log" >/dev/null 2>&1 &
  for _ in $(seq 1 50); do [ -s "$dir/dnsmasq.pid" ] && break; sleep 0.1; done
  if [ ! -s "$dir/dnsmasq.pid" ]; then
    echo "dns: dnsmasq did not start" >&2
    exit 1
  fi
  cat >>"$state/env" <<ENV
export VELTRIX_DNS_PORT=$port
export VELTRIX_DNS_DOMAIN=veltrix.test
ENV
  echo "dns: listening on 127.0.0.1:$port"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
