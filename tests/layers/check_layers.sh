#!/usr/bin/env bash
# Checks that the module's rooms only include downwards, and that every include of
# our platform declarations names them as "sdk/...". Prints each offending line.
set -uo pipefail

root=${1:?usage: check_layers.sh REPOSITORY_ROOT}
cd "$root" || exit 2
status=0

# forbid DIR REGEX WHY: no include line under DIR may match REGEX.
forbid() {
  local dir=$1 pattern=$2 why=$3 hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" "$dir")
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

# A bare "amxx/amxx.h" or "metamod/metamod.h" could be a declaration or a host file.
for dir in src sdk host sim tests bench fuzz; do
  [ -d "$dir" ] || continue
  forbid "$dir" 'abi\.h|amxx/amxx\.h|hlsdk/|hookchains/|metamod/metamod\.h|regamedll/|rehlds/' \
    "declarations are included as \"sdk/...\" in $dir"
done

[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
