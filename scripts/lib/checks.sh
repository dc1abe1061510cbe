# The reporting of the test scripts (windows-tests.sh, package-tests.sh):
# each check passes or fails with a line, and the counts are kept for the
# summary. Sourced, never run.
passed=0
failed=0
# pass TITLE
pass() {
  passed=$((passed + 1))
  echo "  ok    $1"
}
# fail TITLE [DETAIL...]: each detail on a line of its own under the title.
fail() {
  failed=$((failed + 1))
  echo "  FAIL  $1"
  shift
  local line
  for line in "$@"; do echo "        $line"; done
}
