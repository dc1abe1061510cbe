# Waits for the scripts that end on an event, or at a time limit, never after
# a fixed time. Sourced, never run.

# wait_line FILE PATTERN SECONDS: waits until a line of FILE, which a program
# is writing, matches PATTERN (extended regular expression); false when the
# time runs out first. (tail follows the file as it grows and is stopped at
# the time limit, or by the next line it writes after the match.)
wait_line() {
  grep -q -m 1 -E -- "$2" < <(timeout "$3" tail -n +1 -F "$1" 2>/dev/null)
}

# wait_window SECONDS XDOTOOL-SEARCH-ARGUMENTS...: prints the id of the first
# visible window that the search finds, once it shows; false at the time limit.
wait_window() {
  local seconds=$1 ids
  shift
  ids=$(timeout "$seconds" xdotool search --sync --onlyvisible "$@" 2>/dev/null) && [[ -n "$ids" ]] ||
    return 1
  echo "${ids%%$'\n'*}"
}

# wait_window_gone SECONDS XDOTOOL-SEARCH-ARGUMENTS...: waits until no visible
# window matches the search; false at the time limit.
wait_window_gone() {
  local deadline=$((SECONDS + $1))
  shift
  while xdotool search --onlyvisible "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05  # the next look, not a wait for something
  done
}

# wait_screen_still [SECONDS]: waits until the screen stops changing (two
# captures in a row alike: the windows have drawn what they were asked to),
# at most SECONDS (default 10); false at the time limit.
wait_screen_still() {
  local deadline=$((SECONDS + ${1:-10})) before="" now
  while ((SECONDS < deadline)); do
    now=$(import -window root rgb:- 2>/dev/null | md5sum)
    [[ "$now" == "$before" ]] && return 0
    before=$now
  done
  return 1
}
