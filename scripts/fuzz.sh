#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in a tree of
# their own and runs each for a bounded time, several at once when there are
# cores for them. A crash, leak or time-out fails the run; the input that
# caused it is left in <build>/fuzz/artifacts. Fixed crashes go into
# fuzz/corpus-regressions/<target>, which every run replays first.
#   fuzz.sh [seconds]        default KESTRO_FUZZ_SECONDS, else 60 per target
#   fuzz.sh --build-only
# KESTRO_BUILD_ROOT moves build/ elsewhere; KESTRO_FUZZ_JOBS caps the targets
# run at once (default: the number of cores).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRO_BUILD_ROOT:-$root/build}
tree=$build/fuzz
seconds=${1:-${KESTRO_FUZZ_SECONDS:-60}}
jobs=${KESTRO_FUZZ_JOBS:-$(nproc)}
targets=(packet query_filter http_request config gm_command)

cmake -S "$root" -B "$tree" -G Ninja -DKESTRO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null || { echo "fuzz: configure failed"; exit 1; }
cmake --build "$tree" --target fuzz_all -j "${KESTRO_JOBS:-$(nproc)}" || { echo "fuzz: build failed"; exit 1; }
[ "$seconds" = "--build-only" ] && exit 0

# Per-target options: the packet target needs inputs beyond one 64 KiB packet.
max_len() { case $1 in packet) echo 70000 ;; http_request) echo 8192 ;; *) echo 4096 ;; esac; }

mkdir -p "$tree/artifacts" "$tree/logs"
run_one() { # target
  local t=$1 work=$tree/corpus/$1
  mkdir -p "$work" "$root/fuzz/corpus-regressions/$t"
  "$tree/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -print_final_stats=1 \
    -artifact_prefix="$tree/artifacts/$t-" \
    "$work" "$root/fuzz/corpus/$t" "$root/fuzz/corpus-regressions/$t" \
    >"$tree/logs/$t.log" 2>&1
}

echo "fuzz: ${#targets[@]} targets, $seconds s each, $jobs at once"
declare -A pids
rc=0
running=0
finish() { # target
  if wait "${pids[$1]}"; then
    echo "fuzz: $1 ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$tree/logs/$1.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $1 FAILED, see $tree/logs/$1.log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$tree/logs/$1.log" | head -5
    rc=1
  fi
}
order=()
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    finish "${order[0]}"; order=("${order[@]:1}"); running=$((running - 1))
  fi
  run_one "$t" &
  pids[$t]=$!
  order+=("$t")
  running=$((running + 1))
done
for t in "${order[@]}"; do finish "$t"; done
exit $rc
