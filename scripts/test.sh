#!/usr/bin/env bash
# Builds and tests every preset: the Linux i386 module with the substitute
# server and the tests, the same under AddressSanitizer/UBSan, and the Windows
# cross build with the check of its export table. Exits non-zero on any failure.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh || { echo "test: setup failed"; exit 1; }

jobs=$(nproc)
presets=(default asan windows-i686)
declare -A outcome
passed_total=0
failed_total=0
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
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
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

echo
echo "=== summary"
for preset in "${presets[@]}"; do
  printf '  %-14s %s\n' "$preset" "${outcome[$preset]}"
done
echo "total: ${passed_total} passed, ${failed_total} failed"
exit $status
