#!/usr/bin/env bash
# Installs what building and testing Vantorel needs on Debian 12, as root.
# Safe to run again: when everything is present it does not touch apt at all.
set -euo pipefail

# Needed for the presets (Linux i386, sanitizers, fuzzing with clang and its i386 libFuzzer
# runtime, Windows i686 cross build). The Windows
# module is built with the win32 thread model; the Windows substitute server and tests with the
# posix one (GoogleTest, built from the googletest sources, needs std::mutex), and they run
# under the 32-bit Wine. valgrind (scripts/memcheck.sh, scripts/bench.sh) needs, on the i386 build,
# the i386 C library's debug symbols.
required=(
  cmake
  ninja-build
  g++
  g++-multilib
  g++-mingw-w64-i686-win32
  g++-mingw-w64-i686-posix
  binutils
  binutils-mingw-w64-i686
  googletest
  file
  clang-format
  clang
  libclang-rt-14-dev
  zip
  unzip
  xz-utils
  libbz2-dev:i386
  wine
  wine32:i386
  valgrind
  libc6-dbg:i386
)
# Wanted but not required: without them the benchmarks are skipped.
optional=(
  libbenchmark-dev:i386
)

export DEBIAN_FRONTEND=noninteractive
apt_install() {
  apt-get install -y -q --no-install-recommends "$@" </dev/null
}

# Wanted but not required: a comma-decimal and a Latin-1 locale, set by the tests that read and
# write console values whatever locale a plug-in sets; without them those tests are skipped.
locales_wanted=("de_DE.UTF-8 UTF-8" "de_DE ISO-8859-1")
locale_names=(de_DE.utf8 de_DE.iso88591)

locales_missing() {
  local present name
  present=$(locale -a 2>/dev/null || true)
  for name in "${locale_names[@]}"; do
    grep -qx "$name" <<<"$present" || return 0
  done
  return 1
}

# Generates the wanted locales; never fails the setup.
add_locales() {
  installed locales || apt_install locales || return 0
  local line
  for line in "${locales_wanted[@]}"; do
    grep -qx "$line" /etc/locale.gen 2>/dev/null || echo "$line" >>/etc/locale.gen
  done
  locale-gen >/dev/null || echo "setup: could not generate the test locales; their tests will be skipped" >&2
}

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = "installed" ]
}

missing_from() {
  local pkg
  for pkg in "$@"; do
    installed "$pkg" || printf '%s\n' "$pkg"
  done
}

mapfile -t missing_required < <(missing_from "${required[@]}")
mapfile -t missing_optional < <(missing_from "${optional[@]}")

if [ ${#missing_required[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ]; then
  if locales_missing && [ "$(id -u)" -eq 0 ]; then
    installed locales || apt-get update -q </dev/null || true
    add_locales
  fi
  echo "setup: all build and test packages are installed"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing_required[*]} ${missing_optional[*]}" >&2
  echo "setup: run this script as root (sudo bash scripts/setup.sh) to install them" >&2
  exit 1
fi

# The 32-bit Wine and the i386 benchmark library are multiarch packages.
if printf '%s\n' "${missing_required[@]}" "${missing_optional[@]}" | grep -q ':i386$' &&
  ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

echo "setup: installing ${missing_required[*]} ${missing_optional[*]}"
apt-get update -q </dev/null
if [ ${#missing_required[@]} -gt 0 ]; then
  apt_install "${missing_required[@]}"
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  apt_install "${missing_optional[@]}" ||
    echo "setup: could not install ${missing_optional[*]}; benchmarks will be skipped" >&2
fi

if locales_missing; then
  add_locales
fi

mapfile -t still_missing < <(missing_from "${required[@]}")
if [ ${#still_missing[@]} -gt 0 ]; then
  echo "setup: still missing after apt-get: ${still_missing[*]}" >&2
  exit 1
fi
echo "setup: done"
