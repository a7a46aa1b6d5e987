#!/usr/bin/env bash
# A private MariaDB server for the data-access tests: 127.0.0.1 at a free port, data in
# STATE_DIR/mariadb, reached through the MariaDB ODBC driver (also registered under the name
# "MySQL ODBC 5.1 Driver") with an odbcinst.ini of its own.
#   mariadb.sh start STATE_DIR   appends the VELTRIX_MARIADB_* and ODBCSYSINI exports to STATE_DIR/env
#   mariadb.sh stop  STATE_DIR
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/peer.bash"
cmd=${1:?start or stop}
state=${2:?state folder}
dir="$state/mariadb"

odbc_driver() {
  for d in /usr/lib/*/odbc/"$1" /usr/lib/odbc/"$1" /usr/lib64/odbc/"$1"; do
    [ -e "$d" ] && { echo "$d"; return; }
  done
  echo "$1"
}

stop() {
  stop_pid "$dir/mariadbd.pid" 150
  rm -rf "$dir"
}

case "$cmd" in
start)
  stop
  mkdir -p "$dir/odbc"
  port=$(free_ports 1)
  password=$(random_password)
  runas=()
  [ "$(id -u)" -eq 0 ] && runas=(--user=root)
  mariadb-install-db --no-defaults "${runas[@]}" --datadir="$dir/data" --auth-root-authentication-method=normal \
    --skip-test-db --skip-name-resolve >"$dir/install.log" 2>&1
  mariadbd --no-defaults "${runas[@]}" --datadir="$dir/data" --socket="$dir/mariadbd.sock" \
    --pid-file="$dir/mariadbd.pid" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
    --log-error="$dir/error.log" --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --max-connections=200 \
    >/dev/null 2>&1 &
  for _ in $(seq 1 150); do
    mariadb-admin --no-defaults --socket="$dir/mariadbd.sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! mariadb-admin --no-defaults --socket="$dir/mariadbd.sock" -uroot ping >/dev/null 2>&1; then
    echo "mariadb: the server did not start" >&2
    tail -n 20 "$dir/error.log" >&2 || true
    exit 1
  fi
  mariadb --no-defaults --socket="$dir/mariadbd.sock" -uroot <<SQL
CREATE DATABASE veltrix_test CHARACTER SET utf8mb4;
CREATE USER 'veltrix'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON veltrix_test.* TO 'veltrix'@'127.0.0.1';
-- And every veltrix_test_p..., where a test program keeps tables that other programs make too.
GRANT ALL PRIVILEGES ON \`veltrix\\_test\\_p%\`.* TO 'veltrix'@'127.0.0.1';
-- Every database named veltrix_erp_..., so that each test program makes an ERP database of its own.
GRANT ALL PRIVILEGES ON \`veltrix\\_erp\\_%\`.* TO 'veltrix'@'127.0.0.1';
SQL
  # A database, user and password whose names hold the separators and quotes of both
  # connection-string syntaxes, so that tests open them for real.
  odd_db='vx;Initial Catalog=master;"db'"'"'}{='
  odd_user='vx;UID=root;"u'"'"'}'
  odd_password="p;PWD=x;\"w'}{=$(random_password 6)"
  sql_text() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/''/g")"; }
  mariadb --no-defaults --socket="$dir/mariadbd.sock" -uroot <<SQL
CREATE DATABASE \`$odd_db\` CHARACTER SET utf8mb4;
CREATE USER $(sql_text "$odd_user")@'127.0.0.1' IDENTIFIED BY $(sql_text "$odd_password");
GRANT ALL PRIVILEGES ON \`$odd_db\`.* TO $(sql_text "$odd_user")@'127.0.0.1';
SQL
  maodbc=$(odbc_driver libmaodbc.so)
  cat >"$dir/odbc/odbcinst.ini" <<INI
[MySQL ODBC 5.1 Driver]
Description=MariaDB Connector/ODBC under the MySQL driver name
Driver=$maodbc

[MariaDB]
Description=MariaDB Connector/ODBC
Driver=$maodbc

[FreeTDS]
Description=FreeTDS (SQL Server)
Driver=$(odbc_driver libtdsodbc.so)
INI
  : >"$dir/odbc/odbc.ini"
  cat >>"$state/env" <<ENV
export VELTRIX_MARIADB_HOST=127.0.0.1
export VELTRIX_MARIADB_PORT=$port
export VELTRIX_MARIADB_USER=veltrix
export VELTRIX_MARIADB_PASSWORD=$password
export VELTRIX_MARIADB_DATABASE=veltrix_test
export VELTRIX_MARIADB_ERP_PREFIX=veltrix_erp_
export VELTRIX_MARIADB_SOCKET=$dir/mariadbd.sock
export ODBCSYSINI=$dir/odbc
ENV
  {
    printf 'export VELTRIX_MARIADB_ODD_DATABASE=%q\n' "$odd_db"
    printf 'export VELTRIX_MARIADB_ODD_USER=%q\n' "$odd_user"
    printf 'export VELTRIX_MARIADB_ODD_PASSWORD=%q\n' "$odd_password"
  } >>"$state/env"
  echo "mariadb: listening on 127.0.0.1:$port"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
