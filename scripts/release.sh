#!/usr/bin/env bash
# Builds the module for Linux and Windows and writes dist/out/vantorel-<version>.zip, whose root
# is the game directory as an operator copies it; then checks the archive on the substitute
# server (its test unpacks it into a fresh server root and starts it as an operator would).
#
#   bash scripts/release.sh      (JOBS=n limits the parallel build jobs)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

fail() {
  echo "release: $*" >&2
  exit 1
}

bash scripts/setup.sh >&2
cmake --preset default >&2
cmake --build --preset default -j "${JOBS:-$(nproc)}" >&2
cmake --preset windows-i686 >&2
# The nested Windows build makes the configuration check for Windows.
cmake --build --preset windows-i686 --target vantorel vantorel_windows_host -j "${JOBS:-$(nproc)}" >&2

# The one version: the CMake project's, which the module reports too.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/default/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build/default/CMakeCache.txt"

# Source of each file of the archive, by its place in the game directory.
files=(
  "addons/amxmodx/modules/vantorel_amxx_i386.so=build/default/src/vantorel_amxx_i386.so"
  "addons/amxmodx/modules/vantorel_amxx.dll=build/windows-i686/src/vantorel_amxx.dll"
  "addons/amxmodx/configs/vantorel.cfg=dist/configs/vantorel.cfg"
  "addons/amxmodx/data/lang/whdh.txt=dist/data/lang/whdh.txt"
  "addons/amxmodx/data/lang/invisible_spectator.txt=dist/data/lang/invisible_spectator.txt"
  "sprites/whdh.spr=dist/sprites/whdh.spr"
  "vantorel-check=build/default/sim/vantorel-check"
  "vantorel-check.exe=build/windows-i686/windows-host/sim/vantorel-check.exe"
  "vantorel-check-lib/vantorel_shim.so=build/default/host/shims/vantorel_shim.so"
  "vantorel-check-lib/vantorel_shim_nofactory.so=build/default/host/shims/vantorel_shim_nofactory.so"
  "vantorel-check-lib/vantorel_shim.dll=build/windows-i686/windows-host/host/shims/vantorel_shim.dll"
  "vantorel-check-lib/vantorel_shim_nofactory.dll=build/windows-i686/windows-host/host/shims/vantorel_shim_nofactory.dll"
  "addons/amxmodx/scripting/include/vantorel.inc=dist/scripting/include/vantorel.inc"
)
for entry in "${files[@]}"; do
  source=${entry#*=}
  [ -f "$source" ] || fail "$source is missing; the archive needs it as ${entry%%=*}"
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for entry in "${files[@]}"; do
  place=${entry%%=*}
  mkdir -p "$stage/$(dirname "$place")"
  cp "${entry#*=}" "$stage/$place"
done
# Debugging information stays in the build directories; the server needs none of it.
strip --strip-debug "$stage/addons/amxmodx/modules/vantorel_amxx_i386.so"
i686-w64-mingw32-strip --strip-debug "$stage/addons/amxmodx/modules/vantorel_amxx.dll"
strip --strip-debug "$stage/vantorel-check" "$stage"/vantorel-check-lib/*.so
i686-w64-mingw32-strip --strip-debug "$stage/vantorel-check.exe" "$stage"/vantorel-check-lib/*.dll
sed "s/@VERSION@/$version/" dist/INSTALL.txt >"$stage/vantorel-install.txt"

mkdir -p dist/out
zip_path=$root/dist/out/vantorel-$version.zip
rm -f "$zip_path"
# Sorted names and no extra file attributes, so the same sources give the same archive listing.
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | zip -q -X "$zip_path" -@)

echo "release: checking the archive on the substitute server" >&2
VANTOREL_RELEASE_ZIP=$zip_path build/default/tests/vantorel_tests --gtest_filter='ReleasePackage*:*ReleaseCheck*' \
  --gtest_brief=1 >&2 || fail "the archive's test failed"
echo "release: wrote $zip_path"
unzip -l "$zip_path"
