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

# skips FILE STEP: "STEP<TAB>test<TAB>reason" for every skipped test of a ctest JUnit report or a
# GoogleTest XML report; the reason is the text the test gave GTEST_SKIP.
skips() {
  awk -v step="$2" '
    function out(reason) { print step "\t" name "\t" reason; skipped = 0; want = 0 }
    /<testcase / {
      name = ""; skipped = 0; want = 0
      if (match($0, / name="[^"]*"/)) name = substr($0, RSTART + 7, RLENGTH - 8)
      if (match($0, /classname="[^"]*"/) && index(name, ".") == 0) name = substr($0, RSTART + 11, RLENGTH - 12) "." name
      if ($0 ~ /status="notrun"/ || $0 ~ /result="skipped"/) skipped = 1
    }
    skipped && /<skipped message="/ && $0 !~ /SKIP_REGULAR_EXPRESSION_MATCHED/ {
      text = $0; sub(/.*<skipped message="/, "", text); sub(/".*/, "", text)
      n = split(text, parts, "&#x0A;")
      if (parts[n] != "") out(parts[n])
    }
    skipped && want { out($0); next }
    skipped && /: Skipped$/ { want = 1 }
    skipped && /<\/testcase>/ { out("(no reason given)") }
  ' "$1"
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
    skips "$report" "$preset" >>"$results/skips.tsv"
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
    skips "$report" windows-wine >>"$results/skips.tsv"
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
if [ -s "$results/skips.tsv" ]; then
  # Each reason once, with the steps and the number of tests it held back and one of them.
  echo "skipped, by reason:"
  awk -F '\t' '{ key = $3; if (!(key in count)) { order[++n] = key; first[key] = $2 }
                  count[key]++; if (index(steps[key], $1) == 0) steps[key] = steps[key] (steps[key] ? ", " : "") $1 }
                END { for (i = 1; i <= n; i++) { k = order[i]
                        printf "  %d in %s (%s%s): %s\n", count[k], steps[k], first[k], (count[k] > 1 ? ", ..." : ""), k } }' \
    "$results/skips.tsv"
fi
if [ "$skipped_total" -gt 0 ]; then
  echo "total: ${passed_total} passed, ${failed_total} failed, ${skipped_total} skipped"
else
  echo "total: ${passed_total} passed, ${failed_total} failed"
fi
exit $status
