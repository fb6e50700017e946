#!/usr/bin/env bash
# Checks the shipped language files in DIR the way the module reads them: UTF-8
# without a byte-order mark, no line longer than the loader's 511-byte read, no line
# the loader would silently drop, every language with every key its tool uses (a
# missing key shows as ML_NOTFOUND; there is no fall-back per key to [en]), and every
# text within the message that carries it. Prints each problem with its file and line.
set -uo pipefail

dir=${1:?usage: check_lang_files.sh LANGUAGE_DIRECTORY}

# Languages every shipped file carries.
languages="en de ru es bp pl fr"

# Keys of each file and the message each is sent in:
#   chat    a SayText notice. The engine refuses (fatally) a user message over 192
#           bytes; the colour index byte and the terminating zero leave 190 for the
#           text. The notices are sent as they stand, with no format arguments, so
#           the text may use all 190. ^1 ^3 ^4 are one byte each once loaded.
#   centre  a TextMsg centre text: destination byte, text, zero; 190 as for chat.
#           Colour bytes mean nothing there and would show as garbage.
#   menu    a part of the ESP menu "%s\n\n1. %s\n2. %s\n3. %s\n4. %s\n\n0. %s\n",
#   mode    whose items 2-4 are "%s %s" of a switch name and ON or OFF (the states)
#   state   and whose item 1 is one of the four mode names. The whole menu is cut
#           at 507 bytes, so per language the longest possible menu, MENU_TITLE
#           + the longest mode name + MARKER + LINES + BOXES + EXIT + 3 x the longer
#           of ON and OFF + 3 blanks + 23 bytes of the format itself, must stay
#           within 507. No colour codes, as for centre texts.
chat_limit=190
centre_limit=190
menu_limit=507
menu_format_bytes=26 # the format's own 23 bytes and the blank in each of the three switch items
line_limit=511       # the loader reads a line into 512 bytes: at most 511 characters a read

file_keys() {
  case $1 in
  whdh.txt)
    echo "MENU_TITLE:menu TURN_OFF:mode OPPONENTS:mode TEAMMATES:mode OPP_TEAM:mode" \
      "MARKER:menu LINES:menu BOXES:menu ON:state OFF:state EXIT:menu NOT_READY:centre"
    ;;
  invisible_spectator.txt)
    echo "INVIS_ENABLED:chat INVIS_DISABLED:chat NOT_SPECTATOR:chat BE_QUIET:chat"
    ;;
  esac
}

status=0
for name in whdh.txt invisible_spectator.txt; do
  file=$dir/$name
  if [ ! -f "$file" ]; then
    echo "$file: missing"
    status=1
    continue
  fi
  if [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' \n')" = efbbbf ]; then
    echo "$file: begins with a UTF-8 byte-order mark; save it without one"
    status=1
  fi
  if ! err=$(iconv -f UTF-8 -t UTF-8 "$file" 2>&1 >/dev/null); then
    echo "$file: not valid UTF-8: $err"
    status=1
  fi
  LC_ALL=C awk -v file="$file" -v keys="$(file_keys "$name")" -v languages="$languages" \
    -v chat_limit=$chat_limit -v centre_limit=$centre_limit -v menu_limit=$menu_limit \
    -v menu_format_bytes=$menu_format_bytes -v line_limit=$line_limit '
    function trim(s) {
      sub(/^[[:space:]]+/, "", s)
      sub(/[[:space:]]+$/, "", s)
      return s
    }
    function fail(line, message) {
      if (line) printf "%s:%d: %s\n", file, line, message
      else printf "%s: %s\n", file, message
      bad = 1
    }
    BEGIN {
      nkeys = split(keys, list, " ")
      for (i = 1; i <= nkeys; i++) {
        split(list[i], pair, ":")
        key[i] = pair[1]
        kind[pair[1]] = pair[2]
      }
      nlangs = split(languages, required, " ")
      nsections = 0
      section = ""
    }
    {
      raw = $0
      if (length(raw) > line_limit)
        fail(NR, "line of " length(raw) " bytes; the loader reads at most " line_limit " at a time and would split it")
      line = trim(raw)
      if (line == "") next
      first = substr(line, 1, 1)
      if (first == "#" || first == "/" || first == ";") next
      if (length(line) < 3) { fail(NR, "ignored by the loader (shorter than 3 characters)"); next }
      if (length(line) == 4 && first == "[" && substr(line, 4, 1) == "]") {
        section = substr(line, 2, 2)
        if (section in seen_section) fail(NR, "second [" section "] header; its entries merge with the first")
        else { seen_section[section] = NR; order[++nsections] = section }
        next
      }
      if (section == "") { fail(NR, "ignored by the loader (before the first section header)"); next }
      eq = index(line, "=")
      if (eq == 0) { fail(NR, "ignored by the loader (no \"=\")"); next }
      k = trim(substr(line, 1, eq - 1))
      v = trim(substr(line, eq + 1))
      if (k == "") { fail(NR, "ignored by the loader (empty key)"); next }
      if (!(k in kind)) { fail(NR, "[" section "] " k ": not a key the tool uses"); next }
      if ((section SUBSEP k) in value) fail(NR, "[" section "] " k ": given twice; the later line wins")
      value[section, k] = v
      where[section, k] = NR
    }
    END {
      if (!("en" in seen_section)) fail(0, "no [en] section, which every other language falls back to")
      for (i = 1; i <= nlangs; i++)
        if (!(required[i] in seen_section)) fail(0, "no [" required[i] "] section")
      for (s = 1; s <= nsections; s++) {
        sec = order[s]
        for (i = 1; i <= nkeys; i++) {
          k = key[i]
          if (!((sec SUBSEP k) in value)) {
            fail(seen_section[sec], "[" sec "] lacks " k)
            continue
          }
          v = value[sec, k]
          n = where[sec, k]
          # The text as the loader stores it: each colour code becomes one byte.
          sent = v
          codes = gsub(/\^1/, "\001", sent) + gsub(/\^3/, "\003", sent) + gsub(/\^4/, "\004", sent)
          size[sec, k] = length(sent)
          if (v == "") fail(n, "[" sec "] " k ": empty text")
          if (index(sent, "^")) fail(n, "[" sec "] " k ": \"^\" that is no colour code (^1, ^3, ^4) shows as written")
          # The game client formats centre texts with printf and looks up texts that begin with "#".
          if (index(v, "%")) fail(n, "[" sec "] " k ": \"%\" would be read as a format sequence by the game client")
          if (substr(v, 1, 1) == "#") fail(n, "[" sec "] " k ": a text beginning with \"#\" is looked up by the game client")
          if (kind[k] != "chat" && codes > 0) fail(n, "[" sec "] " k ": colour codes belong to chat notices only")
          if (kind[k] == "chat" && size[sec, k] > chat_limit)
            fail(n, "[" sec "] " k ": " size[sec, k] " bytes; a chat notice holds at most " chat_limit)
          if (kind[k] == "centre" && size[sec, k] > centre_limit)
            fail(n, "[" sec "] " k ": " size[sec, k] " bytes; a centre text holds at most " centre_limit)
        }
        # The longest menu this language can produce.
        total = menu_format_bytes; longest_mode = 0; longest_state = 0; has_menu = 0
        for (i = 1; i <= nkeys; i++) {
          k = key[i]
          if (kind[k] != "menu" && kind[k] != "mode" && kind[k] != "state") continue
          has_menu = 1
          b = ((sec SUBSEP k) in size) ? size[sec, k] : length("ML_NOTFOUND")
          if (kind[k] == "menu") total += b
          else if (kind[k] == "mode") { if (b > longest_mode) longest_mode = b }
          else if (b > longest_state) longest_state = b
        }
        total += longest_mode + 3 * longest_state
        if (has_menu && total > menu_limit)
          fail(seen_section[sec], "[" sec "] the menu can reach " total " bytes; it is cut at " menu_limit)
      }
      if (bad) exit 1
      printf "%s: %d languages, %d keys each, every text within its message\n", file, nsections, nkeys
    }' "$file" || status=1
done
exit $status
