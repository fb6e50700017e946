#!/usr/bin/env bash
# The long randomised soak: the module on the substitute server through a seeded random game of
# at least 100,000 frames (tests/soak/soak_test.cpp), in one preset's build.
#
#   bash scripts/soak.sh [frames] [seed]     (default 100000 frames, seed 20261218)
#   VANTOREL_SOAK_PRESET=asan bash scripts/soak.sh
#
# A failure prints the seed, the step and the action; the same two numbers replay it.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

frames=${1:-100000}
seed=${2:-20261218}
preset=${VANTOREL_SOAK_PRESET:-default}
case "$preset" in
  default | asan) ;;
  *) echo "soak: the preset is default or asan, not $preset" >&2; exit 2 ;;
esac

bash scripts/setup.sh >/dev/null || { echo "soak: setup failed" >&2; exit 1; }
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "soak: preset $preset, $frames frames, seed $seed"
start=$(date +%s)
status=0
VANTOREL_SOAK_SEED=$seed VANTOREL_SOAK_FRAMES=$frames \
  "build/$preset/tests/vantorel_tests" --gtest_filter='Soak.*' --gtest_brief=1 || status=$?
echo "soak: $(( $(date +%s) - start )) s in all"
exit $status
