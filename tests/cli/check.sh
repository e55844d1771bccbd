# Shared by the command line tests: a fresh working folder and the check
# that counts and prints each result.
#   source "$(dirname "$0")/check.sh" "$1"
set -uo pipefail
corvelo=$(realpath "$1")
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
