#!/usr/bin/env bash
# The main job: builds the reference preset and runs the simulator, which boots
# the substitute server with the built module and tells what happened.
# Arguments are passed to the simulator.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh >&2
cmake --preset default >&2
cmake --build --preset default -j "$(nproc)" >&2

sim=build/default/sim/vantorel-sim
if [ ! -x "$sim" ]; then
  echo "run-sim: $sim was not built (the simulator is not part of this tree yet)" >&2
  exit 1
fi
exec "$sim" "$@"
