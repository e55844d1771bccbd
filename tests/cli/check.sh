# Shared by the command line tests: the program under test, a fresh working
# folder and the check that counts and prints each result.
#   source "$(dirname "$0")/check.sh" "$1"
corvelo=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
