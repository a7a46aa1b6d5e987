#!/usr/bin/env bash
# A loopback SQL Server stand-in for the SQL Server paths of the suite (tds_server.py: TDS 7.4 as
# FreeTDS's ODBC driver speaks it, SQLite behind each database), on a free 127.0.0.1 port with
# its state in STATE_DIR/tds, reached through the real tdsodbc driver with a freetds.conf of its own.
#   tds.sh start STATE_DIR   appends the VELTRIX_TDS_* and FREETDSCONF exports to STATE_DIR/env
#                            (VELTRIX_TDS_SSRP_PORT: its SQL Server Browser, UDP on 127.0.0.1)
#   tds.sh stop  STATE_DIR
# Without it (or without tdsodbc) the SQL Server tests skip.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib/peer.bash"
cmd=${1:?start or stop}
state=${2:?state folder}
dir="$state/tds"

stop() {
  # What went wrong inside the server, before its folder goes: a client only hears "Internal error".
  if [ -f "$dir/server.log" ] && grep -q '^Traceback' "$dir/server.log"; then
    echo "tds: the test server's internal errors:" >&2
    cat "$dir/server.log" >&2
  fi
  if [ -f "$dir/ssrp.pid" ]; then
    kill "$(cat "$dir/ssrp.pid")" 2>/dev/null || true
  fi
  stop_pid "$dir/server.pid"
  rm -rf "$dir"
}

case "$cmd" in
start)
  stop
  mkdir -p "$dir"
  chmod 700 "$dir"
  random_password >"$dir/password"
  /usr/bin/python3 "$here/tds_server.py" "$dir/server" sa "$dir/password" >"$dir/port" 2>"$dir/server.log" &
  echo $! >"$dir/server.pid"
  for _ in $(seq 1 100); do [ -s "$dir/port" ] && break; sleep 0.05; done
  port=$(head -n 1 "$dir/port" 2>/dev/null || true)
  if [ -z "$port" ]; then
    echo "tds: the test server did not start; the SQL Server tests will skip" >&2
    cat "$dir/server.log" >&2 || true
    exit 1
  fi
  # Its browser (SSRP) on a UDP port of its own.
  /usr/bin/python3 "$here/tds_ssrp.py" "$port" >"$dir/ssrp.port" 2>"$dir/ssrp.log" &
  echo $! >"$dir/ssrp.pid"
  for _ in $(seq 1 100); do [ -s "$dir/ssrp.port" ] && break; sleep 0.05; done
  ssrp_port=$(head -n 1 "$dir/ssrp.port" 2>/dev/null || true)
  cat >"$dir/freetds.conf" <<CONF
[global]
	tds version = 7.4
	encryption = off
	client charset = UTF-8
	text size = 2147483647
CONF
  cat >>"$state/env" <<ENV
export VELTRIX_TDS_HOST=127.0.0.1
export VELTRIX_TDS_PORT=$port
export VELTRIX_TDS_USER=sa
export VELTRIX_TDS_PASSWORD=$(cat "$dir/password")
export VELTRIX_TDS_STATE=$dir/server
export FREETDSCONF=$dir/freetds.conf
ENV
  [ -n "$ssrp_port" ] && echo "export VELTRIX_TDS_SSRP_PORT=$ssrp_port" >>"$state/env"
  echo "tds: listening on 127.0.0.1:$port"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
