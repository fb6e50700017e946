#!/usr/bin/env bash
# The module's hot paths against their budgets, as instruction counts (callgrind) and as ratios to
# a bare indirect call counted in the same way. Builds the default preset's driver
# (bench/instructions_driver.cpp), counts each path alone (the driver zeroes callgrind's counters
# right before the measured calls and dumps them right after; every frame in a dump of its own),
# prints one table and writes it to BENCHMARKS.md. When the i386 Google Benchmark library is
# present, the timed benchmarks (vantorel_bench) run too and their output goes beside the table.
#
#   bash scripts/bench.sh            CALLS=10000 FRAMES=1000 MOVING_FRAMES=1000 by default
#   CALLS=2000 FRAMES=100 MOVING_FRAMES=200 bash scripts/bench.sh
#
# Needs valgrind and, for the i386 build, the i386 C library's debug symbols (libc6-dbg:i386);
# scripts/setup.sh installs both.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

calls=${CALLS:-10000}
frames=${FRAMES:-1000}
moving_frames=${MOVING_FRAMES:-1000}
output=${BENCHMARKS_FILE:-BENCHMARKS.md}

if ! command -v valgrind >/dev/null; then
  echo "bench: valgrind is not installed (sudo bash scripts/setup.sh)" >&2
  exit 1
fi

cmake --preset default >&2
cmake --build --preset default -j 4 --target vantorel vantorel_instructions >&2
driver=build/default/bench/vantorel_instructions
timed=build/default/bench/vantorel_bench
# Configured only when the i386 Google Benchmark library was found.
if grep -q 'vantorel_bench' build/default/build.ninja; then
  cmake --build --preset default -j 4 --target vantorel_bench >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# From one callgrind dump: "TOTAL MODULE CALLS_A CALLS_B": all instructions, those of the module's
# own code (its object's self cost), and the calls made to functions whose names contain the
# texts A and B (callers' records; the name table is shared by fn= and cfn=).
read -r -d '' dump_awk <<'AWK' || true
function named(field, table,   id, rest) {
  if (match(field, /^\([0-9]+\)/)) {
    id = substr(field, 2, RLENGTH - 2); rest = substr(field, RLENGTH + 1); sub(/^ /, "", rest)
    if (rest != "") table[id] = rest
    return table[id]
  }
  return field
}
function wanted(name, text1, text2) { return text1 != "" && index(name, text1) > 0 && index(name, text2) > 0 }
/^ob=/ { object = named(substr($0, 4), objects); next }
/^cob=/ { named(substr($0, 5), objects); next }
/^fn=/ { named(substr($0, 4), functions); next }
/^cfn=/ { callee = named(substr($0, 5), functions); next }
/^calls=/ {
  split(substr($0, 7), c, " ")
  if (wanted(callee, a1, a2)) calls_a += c[1]
  if (wanted(callee, b1, b2)) calls_b += c[1]
  skip = 1; next
}
/^[0-9+*-]/ { if (skip) { skip = 0; next } if (index(object, module) > 0) own += $2; next }
/^summary:/ { total = $2 }
END { printf "%d %d %d %d\n", total, own, calls_a, calls_b }
AWK

# dump FILE [A1 A2 [B1 B2]]
dump() {
  awk -v module=vantorel_amxx -v a1="${2:-}" -v a2="${3:-}" -v b1="${4:-}" -v b2="${5:-}" "$dump_awk" "$1"
}

# grind NAME MEASUREMENT COUNT [valgrind options...]: runs the driver; its line goes to NAME.txt.
grind() {
  local name=$1 measurement=$2 count=$3
  shift 3
  valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$work/$name.cg" "$@" \
    "$driver" "$measurement" "$count" >"$work/$name.txt" 2>"$work/$name.log" || {
    cat "$work/$name.log" >&2
    exit 1
  }
}

# What the driver reported: field NAME KEY.
field() {
  awk -v key="$2" '{ for (i = 1; i < NF; i++) if ($i == key) print $(i + 1) }' "$work/$1.txt"
}

# Per call of a measurement: "TOTAL MODULE" (integer division).
per_call() {
  local total own
  read -r total own _ _ <<<"$(dump "$work/$1.cg.1")"
  echo "$((total / calls)) $((own / calls))"
}

# The handler's own instructions per call: counted only inside the handler (named by PATTERN for
# callgrind), not inside the outside chain it continues to (callNext, the game's function).
handler() {  # handler NAME MEASUREMENT PATTERN
  grind "$1-handler" "$2" "$calls" --collect-atstart=no "--toggle-collect=$3" '--toggle-collect=*callNext*'
  per_call "$1-handler"
}

echo "bench: counting $calls calls and $frames frames per row under callgrind" >&2

grind bare bare-call "$calls"
read -r bare _ <<<"$(per_call bare)"

# The scenes' runs are long: they go four at a time, beside the call rows.
jobs_running=0
background() {  # background COMMAND...: runs it with at most four at once
  "$@" &
  jobs_running=$((jobs_running + 1))
  if ((jobs_running >= 4)); then
    wait -n || { wait; exit 1; }
    jobs_running=$((jobs_running - 1))
  fi
}
finish() {
  while ((jobs_running > 0)); do
    wait -n || { wait; exit 1; }
    jobs_running=$((jobs_running - 1))
  done
}

for m in full-pack-entity full-pack-player full-pack-marker packet-start-living packet-start-esp-admin metamod regamedll user-message \
  user-message-bare cvar; do
  background grind "$m" "$m" "$calls"
done
finish
read -r _ entity <<<"$(per_call full-pack-entity)"
read -r _ player <<<"$(per_call full-pack-player)"
read -r _ marker <<<"$(per_call full-pack-marker)"
read -r _ packet_start <<<"$(per_call packet-start-living)"
read -r _ packet_start_admin <<<"$(per_call packet-start-esp-admin)"

read -r _ metamod <<<"$(per_call metamod)"
read -r _ metamod_handler <<<"$(handler metamod metamod '*OnPreThink(void*, Chain<void, edict_t*>*, edict_t*)')"
read -r _ camera <<<"$(per_call regamedll)"
read -r _ camera_handler <<<"$(handler regamedll regamedll '*OnGetForceCamera*')"
read -r message_all message_own <<<"$(per_call user-message)"
read -r message_bare _ <<<"$(per_call user-message-bare)"
read -r message_handler _ <<<"$(handler user-message user-message '*OnTeamInfo*')"
read -r _ cvar <<<"$(per_call cvar)"
read -r _ cvar_handler <<<"$(handler cvar cvar '*OnAflAccessChanged*')"

# Frames: one dump each. The module's work other than the calls of pfnAddToFullPack that the
# dispatcher lets through before the chain (entities that are no marker, at the cost measured
# above) is the module's instructions minus those calls.
for tools in on off; do
  background grind "frame-$tools" "frame-tools-$tools" "$frames"
  background grind "moving-$tools" "moving-tools-$tools" "$moving_frames"
done
background grind frame-none frame-no-module "$frames"
background grind moving-none moving-no-module "$moving_frames"
# One part of a scene's frames at a time (every tool on): collection off at the start, switched on
# and off by the driver around the packets.
for scene in still moving; do
  count=$frames
  [ "$scene" = moving ] && count=$moving_frames
  for part in esp-admin living outside; do
    background grind "part-$scene-$part" "packets-$scene-$part" "$count" --collect-atstart=no
  done
done
finish

# part_mean NAME: the module's instructions of the part per packet (per frame for "outside").
part_mean() {
  local own unit
  read -r _ own _ _ <<<"$(dump "$work/$1.cg.1")"
  if [[ "$1" == *-outside ]]; then unit=$(field "$1" frames); else unit=$(field "$1" packets); fi
  ((unit > 0)) || { echo "bench: no packets in $1" >&2; exit 1; }
  echo "$((own / unit)) $unit"
}

# frame_stats NAME [COUNT]: "MEAN_ALL WORST_ALL MEAN_MODULE WORST_MODULE MEAN_OTHER WORST_OTHER" per frame.
frame_stats() {
  local i file sum_all=0 most_all=0 sum_own=0 most_own=0 sum_other=0 most_other=0 total own offered gated other
  local frames=${2:-$frames}
  for ((i = 1; i <= frames; i++)); do
    file="$work/$1.cg.$i"
    [ -f "$file" ] || { echo "bench: missing frame dump $file" >&2; exit 1; }
    read -r total own offered gated <<<"$(dump "$file" pfnAddToFullPack 'dispatcher<false>' pfnAddToFullPack '::run<false>')"
    other=$((own - (offered - gated) * entity))
    ((sum_all += total, sum_own += own, sum_other += other)) || true
    ((total > most_all)) && most_all=$total
    ((own > most_own)) && most_own=$own
    ((other > most_other)) && most_other=$other
  done
  echo "$((sum_all / frames)) $most_all $((sum_own / frames)) $most_own $((sum_other / frames)) $most_other"
}

read -r on_all on_all_worst on_own on_own_worst on_other on_other_worst <<<"$(frame_stats frame-on)"
read -r off_all off_all_worst off_own off_own_worst _ _ <<<"$(frame_stats frame-off)"
read -r none_all none_all_worst _ _ _ _ <<<"$(frame_stats frame-none)"
read -r mon_all mon_all_worst mon_own mon_own_worst _ _ <<<"$(frame_stats moving-on "$moving_frames")"
read -r moff_all moff_all_worst moff_own moff_own_worst _ _ <<<"$(frame_stats moving-off "$moving_frames")"
read -r mnone_all mnone_all_worst _ _ _ _ <<<"$(frame_stats moving-none "$moving_frames")"
for scene in still moving; do
  for part in esp-admin living outside; do
    read -r mean unit <<<"$(part_mean "part-$scene-$part")"
    declare "part_${scene}_${part//-/_}=$mean" "units_${scene}_${part//-/_}=$unit"
  done
done
# Beside it: the same hooked calls made as forwards into Pawn handlers (see the table's notes).
amxx_forward=300
moving_offered=$(field part-moving-outside offered)
moving_calls_per_frame=$(((moving_offered + 2 * 32 * moving_frames) / moving_frames))
moving_allocations_on=$(field moving-on module_allocations)
moving_allocations_on_most=$(field moving-on most_module_allocations)
moving_allocations_off=$(field moving-off module_allocations)
moving_markers=$(field moving-on markers_in_admins_last_packets)
moving_beams=$(field moving-on beams_to_admins)
message_allocations=$(field user-message module_allocations)

allocations_on=$(field frame-on module_allocations)
allocations_on_most=$(field frame-on most_module_allocations)
allocations_off=$(field frame-off module_allocations)
beams=$(field frame-on beams_to_admins)

# The table.
ratio() { awk -v n="$1" -v d="$bare" 'BEGIN { printf "%.1f", (d > 0 ? n / d : 0) }'; }
mean() { awk -v n="$1" -v d="${2:-$frames}" 'BEGIN { printf "%.2f", n / d }'; }
verdict() {  # verdict VALUE LIMIT REASON
  if (($1 <= $2)); then echo "met"; elif [ -n "$3" ]; then echo "NOT MET: $3"; else echo "NOT MET"; fi
}

rows=()
row() {  # row FIGURE INSTRUCTIONS RATIO BUDGET VERDICT
  rows+=("| $1 | $2 | $3 | $4 | $5 |")
}

row "bare indirect call (the ratios' base; the driver's loop included)" "$bare" "1.0" "—" "—"
fw_metamod=$((metamod - metamod_handler))
row "framework per handler, Metamod table entry (pfnPlayerPreThink, the ESP menu's handler)" "$fw_metamod" \
  "$(ratio "$fw_metamod")" "≤ 20" "$(verdict "$fw_metamod" 20 "the result code for Metamod and the handler's direct call, i386 PIC")"
fw_camera=$((camera - camera_handler))
row "framework per handler, ReGameDLL hook chain (GetForceCamera, free look's handler)" "$fw_camera" \
  "$(ratio "$fw_camera")" "≤ 20" "$(verdict "$fw_camera" 20 "the level function calls its only handler directly, but keeps the outside chain of the call for the handler's continuation and gives the one of an enclosing call back afterwards (nested calls), with the i386 PIC base and the stack alignment around the call: about 24")"
fw_message=$((message_all - message_bare - message_handler))
row "framework per handler, user message (TeamInfo, the invisible spectator's handler), beyond the message without the module" \
  "$fw_message" "$(ratio "$fw_message")" "—" "—"
row "a watched user message (TeamInfo), the module's own instructions; heap allocations by the module per message" \
  "$message_own; $(awk -v n="$message_allocations" -v d="$calls" 'BEGIN { printf "%.1f", n / d }')" "$(ratio "$message_own")" "≤ 400; 0" \
  "$(if ((message_own <= 400 && message_allocations == 0)); then echo met; elif ((message_allocations == 0)); then echo "NOT MET (the allocations met): the floor measured: five entries of the module's Metamod tables per message (its begin, two writes, its end before and after the engine's; some 75 with their result codes), the capture into the module's fixed record of that level (some 120), the copy written straight to the engine (some 75), the handler's call without a dispatch (some 40 besides its own 57) and the i386 PIC base of each function called (some 90); below 400 only by not withholding the message, which would send the handlers' own messages after it"; else echo "NOT MET: the module allocates while it captures the message"; fi)"
fw_cvar=$((cvar - cvar_handler))
row "framework per handler, console variable watch (afl_access, free look's handler)" "$fw_cvar" \
  "$(ratio "$fw_cvar")" "≤ 80" "$(verdict "$fw_cvar" 80 "the floor measured: the old value and the new one copied for the handlers (texts with room inside, no heap; their lengths, the copies and the reads back, some 75), the variable's entry looked up and its watches walked, each copied before its call (some 55), ReHLDS's chain with the level function and its continuation to the engine (some 30), the entry's checks and frame and the i386 PIC base of each function called (the rest); below 80 only without the copies the handlers rely on")"
row "GetForceCamera with free look, the module's instructions per call" "$camera" "$(ratio "$camera")" "—" "—"
row "pfnAddToFullPack through Metamod, whdh on, a map entity (no marker), the module's instructions (its entry stays empty in every packet)" "$entity" "$(ratio "$entity")" \
  "≤ 25" "$(verdict "$entity" 25 "")"
row "pfnAddToFullPack through Metamod, whdh on, a living player (no marker), the module's instructions" "$player" "$(ratio "$player")" \
  "≤ 25" "$(verdict "$player" 25 "")"
row "pfnAddToFullPack through Metamod, a dead admin offered the marker placed for his packet (the game packs it), the module's instructions" "$marker" \
  "$(ratio "$marker")" "—" "—"
row "pfnSetupVisibility, a living player's packet begins (the ESP's handler: the markers stay hidden)" "$packet_start" "$(ratio "$packet_start")" "—" "—"
row "pfnSetupVisibility, a dead admin's packet begins: the ESP places the marker he sees on a wall (4 traces in the engine) and hides the others" "$packet_start_admin" \
  "$(ratio "$packet_start_admin")" "—" "—"
# The two scenes' parts: the moving scene first, the still one as the second row of each.
for scene in moving still; do
  if [ "$scene" = moving ]; then label="moving scene"; else label="still scene"; fi
  v_admin=part_${scene}_esp_admin v_living=part_${scene}_living v_outside=part_${scene}_outside
  n_admin=units_${scene}_esp_admin n_living=units_${scene}_living
  row "$label: a packet built for a dead ESP admin, all of the module's work in it, mean of ${!n_admin}" "${!v_admin}" \
    "$(ratio "${!v_admin}")" "≤ 8,000 mean" "$(verdict "${!v_admin}" 8000 "the floor measured: no entity of his packet enters the module any more; its start places every living player's marker anew for this packet's positions, which in the moving scene change between any two packets: the owner's checks, the direction and the engine's angles, up to four traces and the plane, some 330 of the module's own for each of the 25 markers a packet, and the host resolved once (some 250); fewer only by placing fewer markers than he would see, or by keeping poses across packets, which would not be placed anew")"
  row "$label: a packet built for a living player, all of the module's work in it, mean of ${!n_living}" "${!v_living}" \
    "$(ratio "${!v_living}")" "≤ 300 mean" "$(verdict "${!v_living}" 300 "the start of the packet enters the module (pfnSetupVisibility, the ESP's check), and the first packet after a dead admin's hides the markers again")"
  row "$label: a server frame without its packets (thinks, statistics, drawing, everything else), mean" "${!v_outside}" \
    "$(ratio "${!v_outside}")" "≤ 1,000 mean" "$(verdict "${!v_outside}" 1000 "the floor measured: the thinks are hooked only while they have work, and here both have: the ESP's PreThink (its drawing and menu key in one handler) while anyone is not alive, so for all 32 players while the dead admins are, some 65 a player with its entry and the game's continuation, about 2,100; the key menus' pfnPlayerPreThink while someone has a menu open, as the scene's admins keep the ESP menu after their choices, some 38 a player, about 1,200; and the boxes and lines for each dead admin every 0.1 s; below 1,000 only by not hooking the players' think while a dead admin is drawn for, and drawing anywhere else in the frame would see other positions than each admin's own think does")"
done
row "moving scene, every tool on: all of the module's work per frame, mean (worst frame)" "$mon_own ($mon_own_worst)" \
  "$(ratio "$mon_own")" "—" "—"
row "moving scene, every tool on: all instructions per frame, mean (worst frame)" "$mon_all ($mon_all_worst)" "$(ratio "$mon_all")" "—" "—"
row "moving scene, every tool off: the module's instructions (calls into the module), mean (worst frame)" \
  "$moff_own ($moff_own_worst)" "$(ratio "$moff_own")" "0" "$(verdict "$moff_own_worst" 0 "a per-frame entry of the module is set")"
row "moving scene, every tool off: all instructions per frame, mean (worst frame)" "$moff_all ($moff_all_worst)" "$(ratio "$moff_all")" "—" "—"
row "moving scene, no module: all instructions per frame, mean (worst frame)" "$mnone_all ($mnone_all_worst)" "$(ratio "$mnone_all")" "—" "—"
row "moving scene: heap allocations by the module per frame, every tool on, mean (most in one frame)" \
  "$(mean "$moving_allocations_on" "$moving_frames") ($moving_allocations_on_most)" "—" "0" \
  "$(verdict "$moving_allocations_on" 0 "")"
row "moving scene: heap allocations by the module per frame, every tool off, mean" "$(mean "$moving_allocations_off" "$moving_frames")" "—" "0" \
  "$(verdict "$moving_allocations_off" 0 "")"
row "still scene, every tool on: the module's work other than the calls of pfnAddToFullPack for entities that are no marker, mean (worst frame)" \
  "$on_other ($on_other_worst)" "$(ratio "$on_other")" "≤ 20,000 mean" \
  "$(verdict "$on_other" 20000 "the floor measured: no entity enters the module any more, so this is all of its work: the markers placed anew at the start of each dead admin's packet (4 admins, each a packet every frame at 100 frames a second, some 6,400 each) and the thinks hooked for 32 players with the drawing every 0.1 s (the frame without its packets above); below 20,000 only by placing fewer markers than the admins see or by keeping poses across packets")"
row "still scene, every tool on: all of the module's work per frame, mean (worst frame)" "$on_own ($on_own_worst)" \
  "$(ratio "$on_own")" "—" "—"
row "still scene, every tool on: all instructions per frame, mean (worst frame)" "$on_all ($on_all_worst)" "$(ratio "$on_all")" "—" "—"
row "still scene, every tool off: the module's instructions (calls into the module), mean (worst frame)" \
  "$off_own ($off_own_worst)" "$(ratio "$off_own")" "0" "$(verdict "$off_own_worst" 0 "a per-frame entry of the module is set")"
row "still scene, every tool off: all instructions per frame, mean (worst frame)" "$off_all ($off_all_worst)" "$(ratio "$off_all")" "—" "—"
row "still scene, no module: all instructions per frame, mean (worst frame)" "$none_all ($none_all_worst)" "$(ratio "$none_all")" "—" "—"
row "still scene: heap allocations by the module per frame, every tool on, mean (most in one frame)" \
  "$(mean "$allocations_on") ($allocations_on_most)" "—" "0" \
  "$(verdict "$allocations_on" 0 "the statistics line is built with heap text at each of its updates (once a second)")"
row "still scene: heap allocations by the module per frame, every tool off, mean" "$(mean "$allocations_off")" "—" "0" \
  "$(verdict "$allocations_off" 0 "")"

date_now=$(date -u +%Y-%m-%d)
valgrind_version=$(valgrind --version)
compiler=$(c++ --version | head -n 1)
# The operator's summary: the busy scene's figures in a server's terms (1000 frames a second; one
# instruction a cycle on a 3 GHz core is the rough scale).
share() { awk -v n="$1" 'BEGIN { printf "%.1f", n * 1000 / 3e9 * 100 }'; }
{
  echo "# Benchmarks"
  echo
  echo "**In short.** On a busy 32-player server (the moving scene below: 1000 frames a second, 5 dead"
  echo "admins with every ESP feature, 2 statistics lines, an invisible spectator, free look), the"
  echo "module's own work with every tool on is $mon_own instructions a frame on average, about"
  echo "$(share "$mon_own") % of one 3 GHz processor core; with every tool off it does nothing per frame ($moff_own)."
  echo "The whole substitute server took $mon_all instructions a frame with the tools on, $moff_all with"
  echo "them off and $mnone_all without the module; the rest with the tools on is the substitute"
  echo "engine working for what the tools ask of it (the traces that place markers, the beams and"
  echo "markers sent), which the real engine does its own way. What an AMX Mod X plug-in doing the"
  echo "same costs was not measured: the platform package's AMX Mod X has no fakemeta, through which"
  echo "such a plug-in hooks these calls, and the real server was not run under callgrind; an estimate from its code path"
  echo "stands at the end."
  echo
  echo "The module's hot paths against their budgets, counted in instructions by callgrind (stable on a"
  echo "shared machine) and as a ratio to a bare indirect call counted the same way. Written by"
  echo "\`scripts/bench.sh\`; measured $date_now on the default preset (Linux i386, RelWithDebInfo), $compiler,"
  echo "$valgrind_version, $calls calls per call row, $moving_frames frames of the moving scene (1000 frames a"
  echo "second) and $frames of the still scene (100 frames a second) per frame row."
  echo
  echo "| figure | instructions | ratio | budget | verdict |"
  echo "|---|--:|--:|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "How each figure is counted (bench/README.md tells more):"
  echo
  echo "- Only the measured calls (or frames) are counted: the driver zeroes callgrind's counters right"
  echo "  before them and dumps them right after. \"The module's instructions\" are those executed in the"
  echo "  module's own code; the rest is the substitute server and the C library."
  echo "- Framework per handler: the module's instructions of one dispatched call minus those counted"
  echo "  inside the handler (callgrind's collection toggled on at its entry, off inside the outside"
  echo "  chain's callNext it continues to). For the user message: all instructions of one TeamInfo with"
  echo "  the module, minus the same message without the module, minus the handler's own."
  echo "- The moving scene: 32 players on a map of walls, crates and glass panes (52 solids) with about"
  echo "  200 entities with a model; 23 living players move, turn and duck along paths in every frame, 5"
  echo "  dead admins watch living players in first person with every ESP feature (two of them the same"
  echo "  player), 2 living players view the statistics line, an admin spectates invisibly, a dead player"
  echo "  watches freely; 1000 frames a second, every client at cl_updaterate 100 and cl_lw 1, so each"
  echo "  gets a packet every tenth frame. $moving_beams beams reached the 5 admins, whose last packets held"
  echo "  $moving_markers markers."
  echo "- The still scene: 32 players; 4 dead admins watch living players in first person with every ESP"
  echo "  feature, 2 players view the statistics line, an admin spectates invisibly, 25 players live on"
  echo "  both teams and nobody moves; 100 frames a second, a packet for every client in every frame."
  echo "  $beams beams reached the 4 admins. Its frame row leaves out the calls of pfnAddToFullPack that the"
  echo "  dispatcher returns before the chain (offered minus let through), at the cost of the entity row."
  echo "- A packet's work: the module's instructions between the start of a client's packet and its end"
  echo "  (the substitute server reports both; callgrind counts only in between), over the number of such"
  echo "  packets; the frame without its packets is the rest of the module's work, over the frames. Each"
  echo "  scene runs every tool on, then every tool off, then without the module."
  echo
  echo "## Beside it: the same work as an AMX Mod X plug-in"
  echo
  echo "Estimated from AMX Mod X 1.10's code path, not measured: a plug-in doing this work hooks the"
  echo "same calls through fakemeta and the core (pfnAddToFullPack for every entity of every packet, the"
  echo "players' thinks), and each hooked call is a forward into a Pawn handler: the module's hook"
  echo "function, ENTINDEX for the entities, MF_ExecuteForward (the arguments unpacked from a va_list),"
  echo "the forward's parameter loop, seven amx_Push, amx_Exec entering the compiled handler and leaving"
  echo "it, the results merged. That is about $amxx_forward instructions per call into a handler that returns at"
  echo "once, before any of the work, and each native the handler calls (get_es, set_es, the players'"
  echo "team and state) adds its own round trip. In the moving scene such a plug-in receives about"
  echo "$moving_calls_per_frame calls per frame (about $((moving_offered / moving_frames)) offers of an entity to a packet, 64 thinks), so about"
  echo "$((moving_calls_per_frame * amxx_forward)) instructions a frame before its handlers do anything, against all of the module's work above"
  echo "($mon_own a frame, mean). To measure it, the platform package's server would need fakemeta (its"
  echo "modules folder is empty; the core's own client_PreThink forward would measure one forward a player"
  echo "a frame) and a run of the real server under callgrind; neither was done."
  echo
  echo "Reproduce: \`sudo bash scripts/setup.sh\` once, then \`bash scripts/bench.sh\` (\`CALLS=... FRAMES=...\`"
  echo "\`MOVING_FRAMES=...\` to change the counts)."
} >"$work/table.md"

if [ -x "$timed" ]; then
  echo "bench: timed benchmarks (vantorel_bench)" >&2
  {
    echo
    echo "## Timed (Google Benchmark, wall time on this machine; for orientation only)"
    echo
    echo '```'
    "$timed" --benchmark_min_time=0.05 2>&1 | grep -vE '^\*\*\*|^$' || true
    echo '```'
    echo
    cat <<'KEY'
The timed rows:

| row | what one iteration is |
|---|---|
| `BM_Dispatch/N` | one call through a hook chain of N enabled handlers |
| `BM_EnableDisable` | a handler disabled and enabled again (tool switches, never per frame) |
| `BM_BareIndirectCall` | a bare indirect call, the base of the instruction table's ratios |
| `BM_MetamodEntry_EspMenuThink` | pfnPlayerPreThink through the module's Metamod entry to the ESP menu's handler |
| `BM_ReGameDllChain_FreeLookCamera` | GetForceCamera through ReGameDLL's chain to free look's handler |
| `BM_UserMessage_TeamInfo/module:1`, `module:0` | one TeamInfo message with the invisible spectator watching it, and the same without the module |
| `BM_CvarWatch_AflAccess` | a change of afl_access through the module's console variable watch |
| `BM_AddToFullPack/offered:0`, `1`, `2` | pfnAddToFullPack through Metamod with the ESP on, for a map entity, a living player, the marker placed for a dead admin |
| `BM_PacketStartLiving` | the start of a living player's packet |
| `BM_PacketStartEspAdmin` | the start of a dead admin's packet: his marker placed |
| `BM_Frame32Players/tools:0`, `1`, `2` | a server frame of the 32-player scene with every tool on, every tool off, without the module |
| `BM_FrameWhileNobodyViews` | a frame while no admin views the statistics line |
| `BM_FrameBetweenUpdates` | a frame with a viewer between two updates of the line |
| `BM_FrameWithUpdate` | a frame that builds and sends the statistics line |
KEY
  } >>"$work/table.md"
fi

cp "$work/table.md" "$output"
cat "$output"
