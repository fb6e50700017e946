#!/usr/bin/env bash
# The main job: builds the reference preset and runs the simulator, which plays a
# scenario (the built-in default one without arguments) on the substitute server
# with the built module and prints what each player saw and what the module did.
# Arguments are passed to the simulator (see vantorel-sim --help).
set -euo pipefail

# Scenario paths and the pictures are the caller's: the simulator runs where the script was started.
start=$(pwd)
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh >&2
cmake --preset default >&2
cmake --build --preset default -j "$(nproc)" >&2

sim=$(pwd)/build/default/sim/vantorel-sim
if [ ! -x "$sim" ]; then
  echo "run-sim: $sim was not built; see the build output above" >&2
  exit 1
fi
cd "$start"
exec "$sim" "$@"
