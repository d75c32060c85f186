#!/usr/bin/env bash
# Configures and builds both trees: build/native (server, Linux tools) and
# build/win (client, plug-in, launcher, stand-ins; mingw-w64 x86_64).
#   build.sh [native|win|all]     KESTRO_WERROR=1 turns warnings into errors,
#                                 KESTRO_BUILD_ROOT moves build/ elsewhere
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
werror=${KESTRO_WERROR:-0}
build=${KESTRO_BUILD_ROOT:-$root/build}
jobs=${KESTRO_JOBS:-$(nproc)}
werror_flag=OFF; [ "$werror" = 1 ] && werror_flag=ON

configure() { # dir, extra args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DKESTRO_WERROR=$werror_flag "$@" >/dev/null
}

if [ "$which" = native ] || [ "$which" = all ]; then
  configure "$build/native"
  cmake --build "$build/native" -j "$jobs"
fi
if [ "$which" = win ] || [ "$which" = all ]; then
  configure "$build/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
  cmake --build "$build/win" -j "$jobs"
fi
