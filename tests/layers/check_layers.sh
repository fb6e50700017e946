#!/usr/bin/env bash
# Checks that the module's rooms and the substitute server's only include downwards, and that
# every include of our platform declarations names them as "sdk/...". Prints each offending line.
set -uo pipefail

root=${1:?usage: check_layers.sh REPOSITORY_ROOT}
cd "$root" || exit 2
status=0

# forbid PATHS REGEX WHY: no include line in the files under PATHS (separated by spaces) may
# match REGEX.
forbid() {
  local paths=$1 pattern=$2 why=$3 hits
  # shellcheck disable=SC2086 # the paths are meant to be split
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" $paths)
  if [ -n "$hits" ]; then
    printf '%s\n%s\n' "$why:" "$hits"
    status=1
  fi
}

forbid src/support 'hooks/|services/|tools/|module/|bindings/|platform/' "support/ stands on nothing of the module"
forbid src/platform 'hooks/|services/|tools/|module/|bindings/' "platform/ stands beside the rooms, below them"
forbid src/bindings 'hooks/|services/|tools/|module/' "bindings/ is the lowest room"
forbid src/hooks 'services/|tools/|module/' "hooks/ may use bindings/ and support/ only"
forbid src/services 'tools/|module/' "services/ may not reach up into tools/ or module/"
forbid src 'host/|sim/|tests/' "the module knows nothing of the substitute server"
for tool in src/tools/*/; do
  name=$(basename "$tool")
  hits=$(grep -rnE --include='*.h' --include='*.cpp' '#[[:space:]]*include[[:space:]]*"(module/|tools/)' "$tool" |
    grep -vE "\"tools/$name/")
  if [ -n "$hits" ]; then
    printf '%s\n%s\n' "tools/$name uses no other tool and not module/:" "$hits"
    status=1
  fi
done

# The substitute server's rooms, from the top: the scene (server.h, which only server.cpp of
# host/ includes), loader/, amxx/, metamod/ and game/, rehlds/ and regamedll/, engine/, and
# beneath them all hookchain/, platform/ and the loose support files. Siblings do not know each
# other; what a room needs from above it is handed to it when the scene builds it.
forbid host/loader 'host/server\.h' "host/loader/ is handed its rooms by the scene"
forbid host/amxx 'host/(server\.h|loader/|game/)' "host/amxx/ stands on Metamod and the engine"
forbid host/metamod 'host/(server\.h|loader/|amxx/|game/|regamedll/)' \
  "host/metamod/ stands on ReHLDS and the engine; it knows the game only by its tables"
forbid host/game 'host/(server\.h|loader/|amxx/|metamod/)' \
  "host/game/ stands on ReGameDLL, ReHLDS and the engine; it knows Metamod only by its table"
forbid host/rehlds 'host/(server\.h|loader/|amxx/|metamod/|game/|regamedll/)' "host/rehlds/ stands on the engine"
forbid host/regamedll 'host/(server\.h|loader/|amxx/|metamod/|game/|rehlds/)' \
  "host/regamedll/ stands on the engine; the game hands it what it serves"
forbid host/engine 'host/(server\.h|loader/|amxx/|metamod/|game/|rehlds/|regamedll/|hookchain/)' \
  "host/engine/ is the lowest room; it calls the game through the tables it is given"
forbid "host/hookchain host/platform host/shim" \
  'host/(server\.h|loader/|amxx/|metamod/|game/|rehlds/|regamedll/|engine/)' \
  "host/hookchain/, host/platform/ and host/shim/ stand beneath the rooms"
support=$(find host -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) ! -name 'server.*' | sort | tr '\n' ' ')
forbid "$support" 'host/(server\.h|loader/|amxx/|metamod/|game/|rehlds/|regamedll/|engine/|hookchain/)' \
  "host/'s loose support files stand beneath the rooms"
forbid host/platform 'host/(hookchain/|current\.h|format\.h|stub\.h|table_entries\.h)' \
  "host/platform/ stands beneath the hook chains and the rooms' support"

# Module code is global (file-local parts in an unnamed namespace) but in three rooms; platform/
# also defines the C++ runtime's own functions in std.
hits=$(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*(inline[[:space:]]+)?namespace[[:space:]]+[A-Za-z_]' src |
  grep -vE '^src/platform/[^:]*:[0-9]+:namespace (platform|std) \{' |
  grep -vE '^src/tools/whdh/[^:]*:[0-9]+:namespace esp \{' |
  grep -vE '^src/hooks/server_hooks\.h:[0-9]+:namespace server_hooks \{')
if [ -n "$hits" ]; then
  printf '%s\n%s\n' "a namespace outside platform/ (platform), tools/whdh/ (esp) and hooks/server_hooks.h (server_hooks):" "$hits"
  status=1
fi

# A tool keeps its handles in HookSet members, one set for each group switched together: no
# handle pointers beside them.
hits=$(grep -rnE --include='*.h' --include='*.cpp' 'HookHandle[[:space:]]*\*[[:space:]]*[A-Za-z_]+_[[:space:]]*(=|;|\[)|unique_ptr<HookHandle>' src/tools)
if [ -n "$hits" ]; then
  printf '%s\n%s\n' "a tool keeps its handles in HookSet members only:" "$hits"
  status=1
fi

# A bare "amxx/amxx.h" or "metamod/metamod.h" could be a declaration or a host file.
for dir in src sdk host sim tests bench fuzz; do
  [ -d "$dir" ] || continue
  forbid "$dir" 'abi\.h|amxx/amxx\.h|hlsdk/|hookchains/|metamod/metamod\.h|regamedll/|rehlds/' \
    "declarations are included as \"sdk/...\" in $dir"
done

[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
