#!/usr/bin/env bash
# A private SSH server for the SFTP tests: /usr/sbin/sshd with its own configuration on 127.0.0.1
# at a free port, its own ed25519 host key, password logins only, for one throw-away account
# (nologin shell, home in STATE_DIR/sshd/home, random password) that may only use internal-sftp.
# The account is made at start and deleted at stop; accounts left by a crashed run (home gone)
# are removed at start. Needs root (useradd, chpasswd, sshd).
#   sshd.sh start STATE_DIR   appends the VELTRIX_SSHD_* exports to STATE_DIR/env
#   sshd.sh stop  STATE_DIR
# Without root or openssh-server the SFTP tests skip.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/peer.bash"
cmd=${1:?start or stop}
state=${2:?state folder}
dir="$state/sshd"
prefix=vxsftp

remove_user() {
  local u=$1
  if id "$u" >/dev/null 2>&1; then
    pkill -KILL -u "$u" 2>/dev/null || true
    userdel "$u" >/dev/null 2>&1 || true
  fi
}

stop() {
  stop_pid "$dir/server.pid"
  if [ -f "$dir/user" ] && [ "$(id -u)" = 0 ]; then remove_user "$(cat "$dir/user")"; fi
  rm -rf "$dir"
}

case "$cmd" in
start)
  stop
  if [ "$(id -u)" != 0 ] || [ ! -x /usr/sbin/sshd ] || ! command -v useradd >/dev/null; then
    echo "sshd: needs root and openssh-server; the SFTP tests will skip" >&2
    exit 0
  fi
  # Accounts of runs that crashed: their home folder is gone.
  while IFS=: read -r name _ _ _ _ home _; do
    case "$name" in
    "$prefix"[0-9a-f]*) [ -d "$home" ] || remove_user "$name" ;;
    esac
  done </etc/passwd
  user="$prefix$(printf '%s' "$state" | md5sum | cut -c1-8)"
  remove_user "$user"
  mkdir -p "$dir/home"
  chmod 0711 "$state" "$dir"
  echo "$user" >"$dir/user"
  useradd -M -d "$dir/home" -s /usr/sbin/nologin "$user"
  chown "$user" "$dir/home"
  chmod 0700 "$dir/home"
  password=$(random_password)
  echo "$user:$password" | chpasswd
  ssh-keygen -q -t ed25519 -N '' -C veltrix-test -f "$dir/host_ed25519"
  port=$(free_ports 1)
  cat >"$dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_ed25519
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
AuthorizedKeysFile none
PermitRootLogin no
AllowUsers $user
AllowTcpForwarding no
X11Forwarding no
PermitTTY no
Subsystem sftp internal-sftp
ForceCommand internal-sftp
LogLevel ERROR
CONF
  mkdir -p /run/sshd
  chmod 0755 /run/sshd
  /usr/sbin/sshd -D -e -f "$dir/sshd_config" >"$dir/server.log" 2>&1 &
  echo $! >"$dir/server.pid"
  up=""
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then up=1; break; fi
    sleep 0.1
  done
  if [ -z "$up" ]; then
    echo "sshd: the server did not start" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    stop
    exit 1
  fi
  cat >>"$state/env" <<ENV
export VELTRIX_SSHD_PORT=$port
export VELTRIX_SSHD_USER=$user
export VELTRIX_SSHD_PASSWORD=$password
export VELTRIX_SSHD_HOME=$dir/home
export VELTRIX_SSHD_HOST_KEY=$dir/host_ed25519.pub
ENV
  echo "sshd: listening on 127.0.0.1:$port for $user"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
