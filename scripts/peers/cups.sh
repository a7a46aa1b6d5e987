#!/usr/bin/env bash
# A private CUPS server with two cups-pdf queues ("Veltrix_PDF" and "Escritorio-PDF"), reached
# only through a socket in STATE_DIR. Exports CUPS_SERVER (the socket) and VELTRIX_CUPSPDF_OUT
# (one folder per queue below it receives the printed PDF files).
#
# cups-pdf reads its settings only from /etc/cups: each queue gets its own device URI
# "cups-pdf:/<id>", and with it its own file /etc/cups/cups-pdf-<id>.conf, written here with the
# output folder of this run and removed again by "stop".
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/peer.bash"
cmd=${1:-}
state=${2:-}
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
fi
dir="$state/cups"
queues=(Veltrix_PDF Escritorio-PDF)

# The per-run id keeps parallel runs (and their /etc/cups files) apart.
run_id() { local b; b=$(basename "$state"); printf 'veltrix%s' "${b//[^A-Za-z0-9]/_}"; }
conf_of() { printf '/etc/cups/cups-pdf-%s-%s.conf' "$(run_id)" "$1"; }

stop() {
  stop_pid "$dir/cupsd.pid"
  rm -f "$dir/cupsd.pid"
  for q in "${queues[@]}"; do rm -f "$(conf_of "$q")"; done
  return 0
}

start() {
  if ! command -v cupsd >/dev/null || [ ! -x /usr/lib/cups/backend/cups-pdf ]; then
    echo "cups peer: cupsd or cups-pdf missing; printing tests will skip" >&2
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "cups peer: cups-pdf needs root (its backend runs as root); printing tests will skip" >&2
    return 0
  fi
  mkdir -p "$dir"/{etc/ppd,etc/ssl,spool/tmp,cache,state,log,out}
  # Filters run as the unprivileged user "lp": it must reach the spool and the PPD files.
  chmod 711 "$state" "$dir"
  chmod 755 "$dir"/etc "$dir"/etc/ppd "$dir"/cache "$dir"/state
  chmod 710 "$dir"/spool
  chown root:lp "$dir"/spool 2>/dev/null || true
  chmod 1777 "$dir"/spool/tmp
  sock="$dir/cups.sock"
  cat >"$dir/etc/cupsd.conf" <<EOF
Listen $sock
LogLevel warn
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultAuthType Basic
WebInterface No
JobRetryLimit 0
PreserveJobHistory No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/state/printcap
User lp
Group lp
SystemGroup root
EOF
  : >"$dir/etc/printers.conf"
  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  for _ in $(seq 1 100); do [ -S "$sock" ] && break; sleep 0.1; done
  if [ ! -S "$sock" ]; then
    echo "cups peer: cupsd did not start; printing tests will skip:" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    stop
    return 0
  fi
  export CUPS_SERVER="$sock"
  for q in "${queues[@]}"; do
    out="$dir/out/$q"
    mkdir -p "$out"
    cat >"$(conf_of "$q")" <<EOF
Out $out
AnonDirName $out
Grp root
AnonUMask 0022
UserUMask 0022
TitlePref 1
DecodeHexStrings 1
EOF
    lpadmin -p "$q" -E -v "cups-pdf:/$(run_id)-$q" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
      -o printer-error-policy=abort-job 2>&1 | grep -v 'drivers are deprecated' >&2 || true
  done
  lpadmin -d "${queues[0]}"
  {
    echo "export CUPS_SERVER='$sock'"
    echo "export VELTRIX_CUPSPDF_OUT='$dir/out'"
  } >>"$state/env"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
