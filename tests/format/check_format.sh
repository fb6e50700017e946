#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it with the
# committed .clang-format; lists each such file. Fix with: clang-format -i FILE...
set -uo pipefail

root=${1:?usage: check_format.sh REPOSITORY_ROOT}
cd "$root" || exit 2
if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is not installed (scripts/setup.sh installs it)"
  exit 1
fi

mapfile -t files < <(find src sdk host sim tests tools bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format: ${#unformatted[@]} of ${#files[@]} files are not formatted:"
  printf '  %s\n' "${unformatted[@]}"
  echo "run: clang-format -i ${unformatted[*]}"
  exit 1
fi
echo "format: all ${#files[@]} files are formatted"
