# Shared by the benchmarks: timing of one command, ratios.
# measure NAME CMD... prints "NAME  seconds  peak-MB" and sets LAST_SECONDS, LAST_KB.
measure() {
  local name=$1; shift
  local record
  record=$(mktemp)
  if ! /usr/bin/time -f '%e %M' -o "$record" "$@" >/dev/null 2>"$record.err"; then
    echo "  $name failed:"; tail -n 5 "$record.err"; rm -f "$record" "$record.err"; return 1
  fi
  read -r LAST_SECONDS LAST_KB <"$record"
  rm -f "$record" "$record.err"
  awk -v n="$name" -v s="$LAST_SECONDS" -v k="$LAST_KB" \
    'BEGIN { printf "  %-36s %7.2f s %8.1f MB\n", n, s, k / 1024 }'
}

ratio() {  # ratio A B: A / B with two decimals
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}
