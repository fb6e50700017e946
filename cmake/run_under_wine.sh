#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, quietly: the Wine prefix lives in the build
# tree (made once, by wineboot), Wine's own diagnostics are off, and the program's output goes
# whole to wine/<program>.log in the build tree and, without GoogleTest's lines for each test
# started and passed, to standard output.
# Usage: run_under_wine.sh BUILD_DIR PROGRAM [ARGUMENTS...]
set -uo pipefail

build_dir=$(cd "$1" && pwd)
program=$2
shift 2

export WINEPREFIX="$build_dir/wine/prefix"
export WINEDEBUG=-all
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=

mkdir -p "$build_dir/wine"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >"$build_dir/wine/wineboot.log" 2>&1 ||
    { echo "run_under_wine: wineboot failed, see $build_dir/wine/wineboot.log"; exit 1; }
  wineserver --wait
fi

log="$build_dir/wine/$(basename "$program" .exe).log"
wine "$program" "$@" 2>&1 | tee "$log" | grep -v -E '^\[ +(RUN|OK) +\]'
status=${PIPESTATUS[0]}
wineserver --wait
exit "$status"
