#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev ccache
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n
  unixodbc unixodbc-dev libsqlite3-dev sqlite3 libzip-dev zip unzip p7zip-full libssh-dev libssl-dev
  # ODBC drivers
  odbc-mariadb tdsodbc
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the start benchmark's desktop session (a session bus, the accessibility bus launcher)
  dbus-daemon at-spi2-core
  # real peers for tests
  mariadb-server mariadb-client cups cups-bsd cups-client printer-driver-cups-pdf poppler-utils
  python3 python3-xlrd python3-aiosmtpd python3-pyftpdlib dnsmasq-base openssh-server openssl msmtp
  xvfb xauth unrtf curl
  # fonts
  fonts-dejavu-core fonts-liberation2 fonts-symbola fonts-wine
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # Do not let package scripts start services: the tests start their own on loopback.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The MySQL driver name the suite's connection strings use is an alias of the MariaDB driver.
if [ -f /etc/odbcinst.ini ] && ! grep -q '^\[MySQL ODBC 5.1 Driver\]' /etc/odbcinst.ini; then
  drv=$(ls /usr/lib/*/odbc/libmaodbc.so 2>/dev/null | head -n1 || true)
  if [ -n "$drv" ]; then
    SUDO=""; if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    printf '\n[MySQL ODBC 5.1 Driver]\nDescription=MariaDB Connector/ODBC (alias)\nDriver=%s\n' "$drv" | $SUDO tee -a /etc/odbcinst.ini >/dev/null
  fi
fi
echo "install-deps: all packages present"
