#!/usr/bin/env bash
# Instructions per call of the module's pfnAddToFullPack for an entity that is no marker, and per
# server frame at 32 players with every tool on, counted by callgrind. Each figure is the
# difference of two runs of bench/instructions_driver.cpp that share their setup (N calls and 0
# calls), divided by N; the module's share of a frame is the frame with every tool on minus the
# same frame with every tool off. Also the heap allocations made during the measured calls.
# Needs valgrind and, for the i386 build, the i386 C library's debug symbols (libc6-dbg:i386).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

calls=${CALLS:-10000}
frames=${FRAMES:-200}

cmake --preset default >&2
cmake --build --preset default -j 4 --target vantorel_instructions >&2

driver=build/default/bench/vantorel_instructions
if ! command -v valgrind >/dev/null; then
  echo "bench-instructions: valgrind is not installed" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Self instructions of the objects whose path contains PATTERN, from a callgrind output file
# (the cost lines of an object; the line after calls= is the callee's inclusive cost).
self_awk=$(cat <<'AWK'
# Self instructions of the objects whose path contains PATTERN, from a callgrind output file.
function named(field,   id, rest) {
  if (match(field, /^\([0-9]+\)/)) {
    id = substr(field, 2, RLENGTH - 2); rest = substr(field, RLENGTH + 1); sub(/^ /, "", rest)
    if (rest != "") names[id] = rest
    return names[id]
  }
  return field
}
/^ob=/ { current = named(substr($0, 4)); next }
/^cob=/ { named(substr($0, 5)); next }
/^calls=/ { skip = 1; next }
/^[0-9+*-]/ { if (skip) { skip = 0; next } if (index(current, pattern) > 0) total += $2; next }
END { print total + 0 }
AWK
)

# One run: its total instructions, the module's own, and the driver's line (allocation counts).
run() {
  local out="$work/$1-$2"
  valgrind --tool=callgrind --callgrind-out-file="$out.cg" "$driver" "$1" "$2" >"$out.txt" 2>"$out.log" || {
    cat "$out.log" >&2
    exit 1
  }
  echo "$(sed -n 's/^summary: //p' "$out.cg") $(awk -v pattern=vantorel_amxx -f <(echo "$self_awk") "$out.cg")"
}

field() {  # field NAME FILE
  awk -v name="$1" '{ for (i = 1; i < NF; i++) if ($i == name) print $(i + 1) }' "$2"
}

per() {  # per MEASUREMENT COUNT: instructions per unit, all and the module's own
  local with without
  read -r -a with <<<"$(run "$1" "$2")"
  read -r -a without <<<"$(run "$1" 0)"
  echo "$(((with[0] - without[0]) / $2)) $(((with[1] - without[1]) / $2))"
}

read -r entity entity_module <<<"$(per full-pack-entity "$calls")"
read -r player player_module <<<"$(per full-pack-player "$calls")"
read -r frame_on frame_on_module <<<"$(per frame-tools-on "$frames")"
read -r frame_off frame_off_module <<<"$(per frame-tools-off "$frames")"

alloc() {  # alloc MEASUREMENT COUNT KIND
  awk -v n="$2" -v v="$(field "$3" "$work/$1-$2.txt")" 'BEGIN { printf "%.2f", v / n }'
}

row() {  # row LABEL ALL MODULE MEASUREMENT COUNT
  printf '%-46s %13s %13s %12s %12s\n' "$1" "$2" "$3" "$(alloc "$4" "$5" allocations)" \
    "$(alloc "$4" "$5" module_allocations)"
}

printf '%-46s %13s %13s %12s %12s\n' "per call or frame" "instructions" "in module" "allocations" "by module"
row "pfnAddToFullPack, map entity" "$entity" "$entity_module" full-pack-entity "$calls"
row "pfnAddToFullPack, living player" "$player" "$player_module" full-pack-player "$calls"
row "frame, 32 players, every tool on" "$frame_on" "$frame_on_module" frame-tools-on "$frames"
row "frame, 32 players, every tool off" "$frame_off" "$frame_off_module" frame-tools-off "$frames"
printf '%-46s %13s %13s\n' "the tools' work per frame (on - off)" "$((frame_on - frame_off))" \
  "$((frame_on_module - frame_off_module))"
echo "($calls calls, $frames frames at 100 frames per second; $(field beams_to_admins "$work/frame-tools-on-$frames.txt") beams reached the 4 admins)"
