#!/usr/bin/env bash
# The manual page keeps up with the usage texts: every command that
# "corvelo help" lists has a section of its own, and every option that a usage
# text names has an entry of its own.
#   man_test.sh CORVELO MANUAL_PAGE
manual=$(realpath "$2")
source "$(dirname "$0")/check.sh" "$1"

program=$("$corvelo" help)
commands=$(grep -oE 'corvelo [a-z]+' <<<"$program" | cut -d' ' -f2 | sort -u)
usages=$program
for command in $commands; do usages+=$'\n'$("$corvelo" help "$command" 2>/dev/null); done
options=$(grep -oE '(^|[][ ])--?[a-z][a-z-]*' <<<"$usages" | tr -d '[] ' | sort -u)
check "the usage texts name commands and options" "yes|yes" \
  "$([[ -n $commands ]] && echo yes || echo no)|$([[ $options == *--jobs* ]] && echo yes || echo no)"

# The page's source with roff's "\-" read as "-", as the rendered page shows it.
page=$(sed 's/\\-/-/g' "$manual")
sections=$(grep -E '^\.SS ' <<<"$page" | cut -d' ' -f2)
for command in $commands; do
  check "the manual page has a section for $command" "$command" "$(grep -xF -- "$command" <<<"$sections")"
done
# An entry is the line after .TP; its first word is the option.
entries=$(awk '/^\.TP/ { getline; print $2 }' <<<"$page" | sort -u)
for option in $options; do
  check "the manual page has an entry for $option" "$option" "$(grep -xF -- "$option" <<<"$entries")"
done

echo "$passes passed, $failures failed"
exit $((failures > 0))
