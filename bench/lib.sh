# Shared by the benchmarks: timing of one command, ratios.
# measure NAME CMD... prints "NAME  seconds  peak-MB" and sets LAST_SECONDS, LAST_KB
# and LAST_CPU (user + system seconds, all threads).
measure() {
  local name=$1; shift
  local record
  record=$(mktemp)
  if ! /usr/bin/time -f '%e %M %U %S' -o "$record" "$@" >/dev/null 2>"$record.err"; then
    echo "  $name failed:"; tail -n 5 "$record.err"; rm -f "$record" "$record.err"; return 1
  fi
  local user system
  read -r LAST_SECONDS LAST_KB user system <"$record"
  LAST_CPU=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
  rm -f "$record" "$record.err"
  awk -v n="$name" -v s="$LAST_SECONDS" -v k="$LAST_KB" \
    'BEGIN { printf "  %-36s %7.2f s %8.1f MB\n", n, s, k / 1024 }'
}

require() {  # require TOOL...: the benchmark stops when one is missing
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "  $tool not found"; exit 1; }
  done
}

ratio() {  # ratio A B: A / B with two decimals
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}

# Rounds of several commands: run NAME CMD... adds one timing to times[NAME];
# a failure ends the script. median reads numbers, one a line.
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
declare -A times cpu
run() {  # run NAME CMD...
  local name=$1; shift
  measure "$name" "$@" >/dev/null || { echo "  $name failed"; exit 1; }
  times[$name]+="$LAST_SECONDS "
  cpu[$name]+="$LAST_CPU "
}
