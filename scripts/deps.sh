#!/usr/bin/env bash
# Installs the Debian packages both build trees and the test environment need.
# Idempotent: does nothing when every package and the zh_CN.UTF-8 locale are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config googletest
  # server
  libmariadb-dev mariadb-server mariadb-client liblog4cxx-dev libxml2-dev zlib1g-dev
  gsoap libgsoap-dev libssl-dev
  # windows cross tree and its test runner
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth imagemagick fonts-wqy-microhei
  locales procps psmisc
  # the installation test: the HTTP account port as the README shows it
  curl
  # hosted pages: headless browser, script runner and ES3 syntax check
  chromium nodejs node-acorn
  # fuzzing
  clang libclang-rt-14-dev
  # the benchmark's pub/sub yardstick
  redis-server libhiredis-dev
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# mariadb-server's package may start the system instance; the tests never use it.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  echo "deps: generating zh_CN.UTF-8"
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
echo "deps: ok"
