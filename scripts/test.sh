#!/usr/bin/env bash
# Builds and tests every preset: the Linux i386 module with the substitute
# server and the tests, the same under AddressSanitizer/UBSan, and the Windows
# cross build with the check of its export table; then runs the Windows test
# program (the same behaviour tests against the DLL) under Wine. Exits non-zero
# on any failure.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh || { echo "test: setup failed"; exit 1; }

jobs=$(nproc)
presets=(default asan windows-i686)
steps=("${presets[@]}" windows-wine)
declare -A outcome
passed_total=0
failed_total=0
skipped_total=0
status=0

for preset in "${presets[@]}"; do
  echo
  echo "=== ${preset}: configure"
  if ! cmake --preset "$preset"; then
    outcome[$preset]="configure failed"; status=1; continue
  fi
  echo "=== ${preset}: build"
  if ! cmake --build --preset "$preset" -j "$jobs"; then
    outcome[$preset]="build failed"; status=1; continue
  fi
  echo "=== ${preset}: test"
  # The Windows test program runs on its own below, so that its tests are counted one by one.
  exclude=()
  [ "$preset" = windows-i686 ] && exclude=(-LE wine)
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" "${exclude[@]}" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  rm -f "$log"
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    passed_total=$((passed_total + total - failed))
    failed_total=$((failed_total + failed))
  fi
  if [ "$rc" -ne 0 ]; then
    outcome[$preset]="tests failed (${line:-no test ran})"; status=1
  else
    outcome[$preset]="ok (${line})"
  fi
done

# The behaviour tests as a Windows program under Wine, counted from GoogleTest's summary.
echo
echo "=== windows-wine: test"
if [ -z "${outcome[windows-i686]:-}" ] || [[ ${outcome[windows-i686]} != ok* && ${outcome[windows-i686]} != "tests failed"* ]]; then
  outcome[windows-wine]="not run (the Windows build failed)"; status=1
else
  log=$(mktemp)
  ctest --preset windows-i686 -L wine --verbose 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  ran=$(grep -oE '\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran' "$log" | grep -oE '[0-9]+' | head -n 1)
  passed=$(grep -oE '\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$' | tail -n 1)
  skipped=$(grep -oE '\[  SKIPPED \] [0-9]+ tests?,' "$log" | grep -oE '[0-9]+' | tail -n 1)
  rm -f "$log"
  if [ -z "$ran" ]; then
    failed_total=$((failed_total + 1))
    outcome[windows-wine]="the test program did not finish"; status=1
  else
    passed=${passed:-0}
    skipped=${skipped:-0}
    failed=$((ran - passed - skipped))
    passed_total=$((passed_total + passed))
    failed_total=$((failed_total + failed))
    skipped_total=$((skipped_total + skipped))
    summary="${passed} passed, ${failed} failed, ${skipped} skipped of ${ran} under Wine"
    if [ "$rc" -ne 0 ] || [ "$failed" -ne 0 ]; then
      outcome[windows-wine]="tests failed (${summary})"; status=1
    else
      outcome[windows-wine]="ok (${summary})"
    fi
  fi
fi

echo
echo "=== summary"
for step in "${steps[@]}"; do
  printf '  %-14s %s\n' "$step" "${outcome[$step]}"
done
if [ "$skipped_total" -gt 0 ]; then
  echo "total: ${passed_total} passed, ${failed_total} failed, ${skipped_total} skipped"
else
  echo "total: ${passed_total} passed, ${failed_total} failed"
fi
exit $status
