#!/usr/bin/env bash
# Keeps the manual pages in step with the programs' help texts:
#   - every usage line of a help text is a line of the page's synopsis;
#   - every option a help text lists (a line that begins with it) is described
#     by the page (a .TP entry in that command's part), and every option the
#     page describes is in the help text;
#   - morvel-cli: the commands of 'morvel-cli --help' are the page's COMMANDS
#     subsections, each held to 'morvel-cli COMMAND --help' as above;
#   - man finds nothing to warn about in either page (lintian's check).
#
#   man_pages_test.sh MAN_DIR MORVEL_CLI [MORVEL]
#
# MORVEL (the window) is left out when not given. The last line reads
# "man pages: N passed, N failed"; the status is non-zero when anything failed.
set -uo pipefail
(($# >= 2)) || { echo "usage: man_pages_test.sh MAN_DIR MORVEL_CLI [MORVEL]" >&2; exit 2; }
man_dir=$1
cli=$2
window=${3:-}
# shellcheck source=../../scripts/lib/checks.sh
source "$(dirname "$0")/../../scripts/lib/checks.sh"
export LC_ALL=C.UTF-8

# The page as text, one synopsis or paragraph line per line (no wrapping), with
# the headings as man prints them: sections at column 0, subsections at 3.
render() {
  MANWIDTH=1000 man -l "$1" 2>/dev/null | col -bx | sed 's/[[:space:]]*$//'
}
# The roff source of one subsection (.SS NAME) of a section (.SH NAME); the
# whole section without a subsection name.
source_part() {
  awk -v sh="$2" -v ss="$3" '
    function unescape(s) { gsub(/\\-/, "-", s); gsub(/"/, "", s); return s }
    /^\.SH / { in_sh = (unescape(substr($0, 5)) == sh); in_ss = (ss == ""); next }
    /^\.SS / { in_ss = in_sh && (unescape(substr($0, 5)) == ss); next }
    in_sh && in_ss { print }
  ' "$1"
}
# The options a page part describes: the option words of each .TP entry's tag.
page_options() {
  awk '
    prev == ".TP" { line = $0; gsub(/\\-/, "-", line); gsub(/\\f[BIRP]/, "", line)
                    n = split(line, words, /[ ",]+/)
                    for (i = 1; i <= n; i++) if (words[i] ~ /^--?[A-Za-z]/) {
                      sub(/[^A-Za-z-].*$/, "", words[i]); print words[i] } }
    { prev = $0 }
  ' | sort -u
}
# The options a help text lists: the option words a line begins with
# ("  --port N ...", "  -h, --help ...").
help_options() {
  grep -E '^  +-' | sed -E 's/^ +//; s/(--?[A-Za-z][A-Za-z-]*(, )?)+/&\n/; s/\n.*//' |
    tr ',' '\n' | sed -E 's/^ +//; s/[^A-Za-z-].*$//' | grep -E '^--?[A-Za-z]' | sort -u
}
# The usage lines of a help text: "usage: X" and the lines under it up to the
# first empty one, without the word and the indentation.
help_usage() {
  awk 'NR == 1 && sub(/^usage: /, "") { print; more = 1; next }
       more && /^ *$/ { exit }
       more { sub(/^ +/, ""); print }'
}
squeeze() { tr -s ' '; }

# check_part TITLE HELP_TEXT SYNOPSIS_TEXT PAGE_PART_SOURCE
check_part() {
  local title=$1 help=$2 synopsis=$3 part=$4 usage missing=() line absent extra
  usage=$(help_usage <<<"$help")
  synopsis=$(sed 's/^ *//' <<<"$synopsis" | squeeze)
  if [[ -z "$usage" ]]; then
    fail "$title: the help text begins with a usage line" "$(head -n 3 <<<"$help")"
  else
    while IFS= read -r line; do
      grep -qxF -- "$(squeeze <<<"$line")" <<<"$synopsis" || missing+=("$line")
    done <<<"$usage"
    if ((${#missing[@]} == 0)); then
      pass "$title: the synopsis holds the usage ($(paste -sd ';' <<<"$usage"))"
    else
      fail "$title: the synopsis holds every usage line" "missing: ${missing[*]}"
    fi
  fi
  local from_help from_page
  from_help=$(help_options <<<"$help")
  from_page=$(page_options <<<"$part")
  absent=$(comm -23 <(echo "$from_help") <(echo "$from_page") | paste -sd ' ')
  extra=$(comm -13 <(echo "$from_help") <(echo "$from_page") | paste -sd ' ')
  if [[ -z "$absent$extra" ]]; then
    pass "$title: the page describes the options of the help ($(paste -sd ' ' <<<"$from_help"))"
  else
    fail "$title: the page describes the options of the help, no more" \
      "in the help, not on the page: ${absent:-none}" "on the page, not in the help: ${extra:-none}"
  fi
}

check_warnings() {
  local page=$1 warnings
  warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  if [[ -z "$warnings" ]]; then
    pass "$(basename "$page"): man --warnings reports nothing"
  else
    fail "$(basename "$page"): man --warnings reports nothing" "$warnings"
  fi
}

echo "-- morvel-cli.1"
page=$man_dir/morvel-cli.1
check_warnings "$page"
rendered=$(render "$page")
synopsis=$(awk '/^SYNOPSIS$/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$rendered")
overview=$("$cli" --help)
commands=$(awk '/^commands:/ { on = 1; next } on && /^  [^ ]/ { print $1 }' <<<"$overview" | sort)
subsections=$(sed -n 's/^\.SS //p' "$page" | sed 's/\\-/-/g; s/"//g' | sort)
if [[ -n "$commands" && "$commands" == "$subsections" ]]; then
  pass "the commands of morvel-cli --help are the page's subsections ($(paste -sd ' ' <<<"$commands"))"
else
  fail "the commands of morvel-cli --help are the page's subsections" \
    "help: $(paste -sd ' ' <<<"$commands")" "page: $(paste -sd ' ' <<<"$subsections")"
fi
while read -r command; do
  [[ -n "$command" ]] || continue
  help=$("$cli" "$command" --help 2>&1)
  check_part "morvel-cli $command" "$help" "$synopsis" "$(source_part "$page" COMMANDS "$command")"
done <<<"$commands"

if [[ -n "$window" ]]; then
  echo "-- morvel.1"
  page=$man_dir/morvel.1
  check_warnings "$page"
  synopsis=$(render "$page" | awk '/^SYNOPSIS$/ { on = 1; next } /^[A-Z]/ { on = 0 } on')
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --help 2>&1)
  check_part "morvel" "$help" "$synopsis" "$(source_part "$page" OPTIONS "")"
fi

echo
echo "man pages: $passed passed, $failed failed"
((failed == 0))
