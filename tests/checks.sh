# Shared by the shell tests: a fresh working folder to run in, and the check
# that counts and prints each result.
#   source "$(dirname "$0")/../checks.sh"
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passes=0
failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then
    echo "ok - $1"; passes=$((passes + 1))
  else
    echo "not ok - $1: expected [$2], got [$3]"; failures=$((failures + 1))
  fi
}
