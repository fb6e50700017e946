#!/usr/bin/env bash
# Runs the behaviour suite (the GoogleTest program that loads the built module into the substitute
# server) and the simulator's default scenario under valgrind's memcheck, 32-bit, from the
# reference build (preset `default`). Every memory error, every definite, indirect or possible
# leak, anything the module allocated that is still reachable once it is unloaded, and every
# failing test fail the run; the summary counts them and says whether a frame of the module
# (vantorel_amxx_i386.so, or its sources compiled into the test program) is in their stacks.
#
#   bash scripts/memcheck.sh [SHARDS]     SHARDS: parallel test processes (default: every core)
#
# The logs stay in build/default/memcheck/: one valgrind XML file per process and report.txt with
# the stack of each error. Too slow for the everyday test command: minutes instead of seconds.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

shards=${1:-$(nproc)}
if ! [[ $shards =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bash scripts/memcheck.sh [SHARDS]" >&2
  exit 2
fi

bash scripts/setup.sh || { echo "memcheck: setup failed" >&2; exit 1; }
cmake --preset default >/dev/null || { echo "memcheck: configure failed" >&2; exit 1; }
cmake --build --preset default -j "$shards" || { echo "memcheck: build failed" >&2; exit 1; }

build=$root/build/default
tests=$build/tests/vantorel_tests
sim=$build/sim/vantorel-sim
out=$build/memcheck
rm -rf "$out"
mkdir -p "$out/sim"

# The test program replaces operator new and delete to count allocations: memcheck must leave
# such replacements alone (nouserintercepts) and see the malloc and free beneath them, or it
# pairs its own delete with their malloc. Unloaded modules keep their symbols (keep-debuginfo), so
# a leak found at exit still names the module's frames. Death tests re-execute the program (threadsafe
# style) so that each child is a fresh valgrind process with its own report; the forked copy
# between fork and exec stays silent, since it only repeats the parent's counts. System programs
# a test starts (the release archive's test runs sh and unzip) run as they are.
valgrind_args=(
  --tool=memcheck
  --error-exitcode=99
  --leak-check=full
  --show-leak-kinds=all
  --errors-for-leak-kinds=definite,indirect,possible
  --track-origins=yes
  --num-callers=40
  --keep-debuginfo=yes
  --soname-synonyms=somalloc=nouserintercepts
  --suppressions="$root/tests/valgrind.supp"
  --trace-children=yes
  --child-silent-after-fork=yes
  --trace-children-skip='/bin/*,/sbin/*,/usr/bin/*,/usr/sbin/*,/usr/local/bin/*'
  --xml=yes
  --log-file=/dev/null
)

started=$(date +%s)
# Each valgrind leads its own process group, its death-test children in it, so that an interrupt
# ends them all.
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null; done
  exit 130
}
trap stop INT TERM
echo "memcheck: the behaviour suite in $shards shards, the simulator beside them"
for ((i = 0; i < shards; i++)); do
  (
    cd "$build/tests" &&
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
        exec setsid valgrind "${valgrind_args[@]}" --xml-file="$out/shard-$i.%p.xml" \
        "$tests" --gtest_death_test_style=threadsafe --gtest_output="xml:$out/shard-$i.gtest.xml"
  ) >"$out/shard-$i.out" 2>&1 &
  pids+=($!)
done
# The simulator plays the built-in scenario, its pictures written into its own directory.
(
  cd "$out/sim" && exec setsid valgrind "${valgrind_args[@]}" --xml-file="$out/sim.%p.xml" "$sim"
) >"$out/sim.out" 2>&1 &
sim_pid=$!
pids+=("$sim_pid")

declare -A exit_of
for ((i = 0; i < shards; i++)); do
  wait "${pids[$i]}"
  exit_of[shard-$i]=$?
done
wait "$sim_pid"
exit_of[sim]=$?
elapsed=$(($(date +%s) - started))

# One line per reported error: file, kind, bytes leaked, whether the module is in a stack, what
# it is, and the first frame outside valgrind's own allocator. The stacks go to report.txt.
parse() {
  awk -v src="$root/src" -v report="$out/report.txt" '
    FNR == 1 { death_child = 0 }
    /<arg>--gtest_internal_run_death_test=/ { death_child = 1 }
    function flush() {
      if (!in_error) return
      in_error = 0
      # Still reachable at exit is only a fault for what the module allocated, in a process that
      # ended normally: by then every module is detached and unloaded, so the host holds it.
      if (kind == "Leak_StillReachable" && (!module_object || death_child)) return
      printf "%s\t%s\t%d\t%s\t%s\t%s\n", FILENAME, kind, bytes, module ? "module" : "other", what, place
      printf "== %s (%s, %s)\n%s\n%s\n", FILENAME, kind, module ? "module" : "not the module", what, frames >> report
    }
    function text(line) {
      sub(/^[^>]*>/, "", line); sub(/<\/[a-z_]+>[ \t]*$/, "", line)
      gsub(/&lt;/, "<", line); gsub(/&gt;/, ">", line); gsub(/&quot;/, "\"", line); gsub(/&apos;/, "'\''", line)
      gsub(/&amp;/, "\\&", line)
      return line
    }
    /<error>/ { in_error = 1; kind = ""; bytes = 0; module = 0; module_object = 0; what = ""; place = ""; frames = ""; obj = ""; fn = ""; dir = ""; file = ""; ln = "" }
    in_error && /<kind>/ { kind = text($0) }
    in_error && /<what>|<text>/ && what == "" { what = text($0) }
    in_error && /<auxwhat>/ { frames = frames "  " text($0) "\n" }
    in_error && /<leakedbytes>/ { bytes = text($0) + 0 }
    in_error && /<frame>/ { obj = ""; fn = ""; dir = ""; file = ""; ln = "" }
    in_error && /<obj>/ { obj = text($0) }
    in_error && /<fn>/ { fn = text($0) }
    in_error && /<dir>/ { dir = text($0) }
    in_error && /<file>/ { file = text($0) }
    in_error && /<line>/ { ln = text($0) }
    in_error && /<\/frame>/ {
      at = fn " (" (file != "" ? file ":" ln : obj) ")"
      frames = frames "    " at "\n"
      # Code without a known object could only be a module unloaded without its symbols: counted
      # as the module. The module sources compiled into the test program count for errors.
      if (obj ~ /\/vantorel_amxx_i386\.so$/ || obj == "") module_object = 1
      if (module_object || index(dir, src) == 1) module = 1
      if (place == "" && obj !~ /vgpreload_memcheck/) place = at
    }
    /<\/error>/ { flush() }
  ' "$@"
}

: >"$out/report.txt"
mapfile -t xml_files < <(find "$out" -maxdepth 1 -name '*.xml' ! -name '*.gtest.xml' | sort)
errors_file=$out/errors.tsv
if [ ${#xml_files[@]} -gt 0 ]; then
  parse "${xml_files[@]}" >"$errors_file"
else
  : >"$errors_file"
fi

# GoogleTest's own counts, from the shards' reports.
count() {
  tr '\n' ' ' <"$1" | grep -oE "<testsuites [^>]*" | grep -oE "\b$2=\"[0-9]+\"" | grep -oE '[0-9]+'
}
ran=0 failed=0 skipped=0 status=0
for ((i = 0; i < shards; i++)); do
  report=$out/shard-$i.gtest.xml
  if [ ! -s "$report" ]; then
    echo "memcheck: shard $i did not finish (exit ${exit_of[shard-$i]}); see $out/shard-$i.out" >&2
    status=1
    continue
  fi
  ran=$((ran + $(count "$report" tests)))
  failed=$((failed + $(count "$report" failures) + $(count "$report" errors)))
  skipped=$((skipped + $(grep -c 'result="skipped"' "$report")))
  # 99 is valgrind's word for "errors found", counted below; anything else is the program's.
  case ${exit_of[shard-$i]} in
    0 | 99) ;;
    *) echo "memcheck: shard $i exited with ${exit_of[shard-$i]}; see $out/shard-$i.out" >&2; status=1 ;;
  esac
done
[ "$failed" -gt 0 ] && status=1
case ${exit_of[sim]} in
  0 | 99) sim_line="played the default scenario" ;;
  *) sim_line="exited with ${exit_of[sim]} (see $out/sim.out)"; status=1 ;;
esac

# tally WHO KINDS: the errors of the module or of the rest ("other"), of kinds matching KINDS.
tally() {
  awk -F'\t' -v who="$1" -v kinds="$2" '$4 == who && $2 ~ kinds { n++; b += $3 } END { printf "%d %d\n", n, b }' "$errors_file"
}
read -r module_errors _ < <(tally module '^[^L]|^$')
read -r other_errors _ < <(tally other '^[^L]|^$')
read -r module_leaks module_bytes < <(tally module '^Leak_')
read -r other_leaks other_bytes < <(tally other '^Leak_')
processes=${#xml_files[@]}
# What tests/valgrind.supp hid, by the names of its entries.
suppressed=$(awk '/<suppcounts>/ { on = 1 } on && /<count>/ { c = $0; gsub(/[^0-9]/, "", c) }
  on && /<name>/ { n = $0; sub(/^[^>]*>/, "", n); sub(/<.*/, "", n); seen[n] += c }
  /<\/suppcounts>/ { on = 0 }
  END { for (n in seen) printf "%s%s x%d", sep, n, seen[n]; sep = ", " }' "${xml_files[@]}" /dev/null)
unfinished=0
for f in "${xml_files[@]}"; do
  grep -q '<state>FINISHED</state>' "$f" || unfinished=$((unfinished + 1))
done

echo
echo "=== memcheck summary ($(date -u +%Y-%m-%dT%H:%MZ), $shards shards, ${elapsed} s)"
echo "  tests run:        $ran ($failed failed, $skipped skipped) in $shards shards"
echo "  simulator:        $sim_line"
echo "  valgrind runs:    $processes processes (death-test children included), $unfinished unfinished"
echo "  memory errors:    $module_errors with a module frame, $other_errors elsewhere"
echo "  suppressed:       ${suppressed:-none}"
echo "  leaks:            $module_leaks with a module frame ($module_bytes bytes), $other_leaks elsewhere ($other_bytes bytes)"
if [ -s "$errors_file" ]; then
  # The same fault is a new report in every process and for every load of the module.
  echo "  each error, with the number of its reports (stacks in $out/report.txt):"
  awk -F'\t' '{ what = $5; gsub(/[0-9,]+ bytes in [0-9,]+ blocks/, "N bytes", what); sub(/ in loss record.*/, "", what)
      key = $2 " [" $4 "] " what ", at " $6; if (!(key in n)) order[++k] = key; n[key]++ }
    END { for (i = 1; i <= k; i++) printf "    %dx %s\n", n[order[i]], order[i] }' "$errors_file"
  status=1
fi
[ "$unfinished" -gt 0 ] && status=1
if [ "$status" -eq 0 ]; then
  echo "memcheck: clean"
else
  echo "memcheck: FAILED"
fi
exit $status
