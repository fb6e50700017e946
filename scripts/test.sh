#!/usr/bin/env bash
# Builds and tests every preset: the Linux i386 module with the substitute
# server and the tests, the same under AddressSanitizer/UBSan, a short run of each fuzz target, and the Windows
# cross build with the check of its export table; then runs the Windows test
# program (the same behaviour tests against the DLL) under Wine. Exits non-zero
# on any failure.
#
# It does not stop at the first failure on purpose: one run shows every preset's result (a
# sanitizer report beside a Windows-only failure, say), and the summary names each of them.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Result files of ctest and GoogleTest; gone however the script ends, an interrupt included.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
trap 'exit 130' INT TERM

# count FILE ATTRIBUTE: the number an XML report gives its first element for ATTRIBUTE.
count() {
  tr '\n' ' ' <"$1" | grep -oE "<testsuites? [^>]*" | head -n 1 | grep -oE "\b$2=\"[0-9]+\"" | grep -oE '[0-9]+'
}

bash scripts/setup.sh || { echo "test: setup failed"; exit 1; }

jobs=$(nproc)
presets=(default asan fuzz windows-i686)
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
  report="$results/$preset.xml"
  ctest --preset "$preset" -j "$jobs" "${exclude[@]}" --output-junit "$report"
  rc=$?
  line="no test ran"
  if [ -s "$report" ]; then
    total=$(count "$report" tests)
    failed=$(count "$report" failures)
    skipped=$(count "$report" skipped)
    total=${total:-0} failed=${failed:-0} skipped=${skipped:-0}
    passed=$((total - failed - skipped))
    passed_total=$((passed_total + passed))
    failed_total=$((failed_total + failed))
    skipped_total=$((skipped_total + skipped))
    line="$((total > 0 ? passed * 100 / total : 0))% tests passed, ${failed} tests failed out of ${total}"
    [ "$skipped" -gt 0 ] && line="$line, ${skipped} skipped"
  fi
  if [ "$rc" -ne 0 ]; then
    outcome[$preset]="tests failed (${line})"; status=1
  else
    outcome[$preset]="ok (${line})"
  fi
done

# The behaviour tests as a Windows program under Wine, counted from GoogleTest's own report.
echo
echo "=== windows-wine: test"
if [ -z "${outcome[windows-i686]:-}" ] || [[ ${outcome[windows-i686]} != ok* && ${outcome[windows-i686]} != "tests failed"* ]]; then
  outcome[windows-wine]="not run (the Windows build failed)"; status=1
else
  # GoogleTest writes its own report; Wine's drive Z: is the Unix root.
  report="$results/windows-wine.xml"
  GTEST_OUTPUT="xml:Z:${report}" ctest --preset windows-i686 -L wine --verbose
  rc=$?
  if [ ! -s "$report" ]; then
    failed_total=$((failed_total + 1))
    outcome[windows-wine]="the test program did not finish"; status=1
  else
    ran=$(count "$report" tests)
    failures=$(count "$report" failures)
    errors=$(count "$report" errors)
    failed=$((${failures:-0} + ${errors:-0}))
    skipped=$(grep -c 'result="skipped"' "$report")
    passed=$((ran - failed - skipped))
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
  printf '  %-14s %s\n' "$step" "${outcome[$step]:-not run}"
done
if [ "$skipped_total" -gt 0 ]; then
  echo "total: ${passed_total} passed, ${failed_total} failed, ${skipped_total} skipped"
else
  echo "total: ${passed_total} passed, ${failed_total} failed"
fi
exit $status
