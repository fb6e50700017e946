#!/usr/bin/env bash
# fuzz.sh [SECONDS] [RUNS]: builds the fuzz preset and runs every libFuzzer target for SECONDS
# each (default 60), or until RUNS executions when RUNS is given and reached first, several at once when cores
# allow (FUZZ_JOBS, default half the cores, at most 4). Each target starts from its seed corpus
# (fuzz/corpus/<target>) and keeps what it finds in build/fuzz/fuzz/work/<target>; a crash, leak
# or sanitizer report is written there and named. Prints per target the executions reached and
# the result; exits non-zero on any finding. FUZZ_TARGETS="a b" runs only those, in that order.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
seconds=${1:-60}
runs=${2:-}

cmake --preset fuzz >/dev/null || { echo "fuzz: configure failed"; exit 1; }
cmake --build --preset fuzz -j "$(nproc)" || { echo "fuzz: build failed"; exit 1; }

cores=$(nproc)
jobs=${FUZZ_JOBS:-$(((cores / 2) > 4 ? 4 : (cores / 2 > 0 ? cores / 2 : 1)))}
bin="$root/build/fuzz/fuzz"
work="$bin/work"
mkdir -p "$work"

# FUZZ_TARGETS="a b" runs only those, in that order.
targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for source in fuzz/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

# Paths are absolute: the targets that load the module run a substitute server, which changes
# the working directory to its own server root.
run_one() {
  local name=$1
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
  [ -n "$runs" ] && options+=(-runs="$runs")
  [ -f "$root/fuzz/dict/$name.dict" ] && options+=(-dict="$root/fuzz/dict/$name.dict")
  "$bin/fuzz_$name" "${options[@]}" "$dir/corpus" "$root/fuzz/corpus/$name" >"$dir/log.txt" 2>&1
  echo $? >"$dir/rc"
}

running=0
for name in "${targets[@]}"; do
  rm -f "$work/$name/rc"
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
echo
printf '%-16s %14s  %s\n' target executions result
for name in "${targets[@]}"; do
  dir="$work/$name"
  rc=$(cat "$dir/rc" 2>/dev/null || echo "?")
  executions=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$dir/log.txt" | grep -oE '[0-9]+$' | tail -n 1)
  [ -z "$executions" ] && executions=$(grep -oE '^Done [0-9]+ runs' "$dir/log.txt" | grep -oE '[0-9]+' | tail -n 1)
  if [ "$rc" = 0 ]; then
    result="ok"
  else
    status=1
    finding=$(grep -oE 'SUMMARY: [^(]*|ERROR: libFuzzer: [a-z -]+|invariant broken: .*' "$dir/log.txt" | head -n 1)
    artifact=$(ls "$dir/artifacts" 2>/dev/null | head -n 1)
    result="FAILED (${finding:-exit $rc}) ${artifact:+$dir/artifacts/$artifact}"
  fi
  printf '%-16s %14s  %s\n' "$name" "${executions:-?}" "$result"
done
exit $status
