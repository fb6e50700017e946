#!/usr/bin/env bash
# smoke.sh WORK_DIR TARGET OPTIONS... SEEDS: one bounded run of a fuzz target over its seed corpus.
# New inputs and any crash file go to WORK_DIR (emptied first), so the seeds in the tree stay as
# they are and every run starts from them alone.
set -euo pipefail
work=$1
target=$2
shift 2
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$target" -artifact_prefix="$work/" "$work/corpus" "$@"
