#!/usr/bin/env bash
# corvelo convert --max-size on a 60 s 1080p clip with sound: 8 MB and 25 MB
# limits, to MP4 and WebM. Each output must be no larger than its limit and
# at least 85 % of it; prints the time, the size and its share of the limit.
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
corvelo=${1:-build/corvelo}

require ffmpeg "$corvelo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Moving detail and grain, so the encoder has to spend its bits.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=30:d=60" \
  -f lavfi -i "sine=frequency=440:duration=60" -vf "noise=alls=6:allf=t" \
  -c:v libx264 -preset veryfast -b:v 10M -maxrate 10M -bufsize 20M -pix_fmt yuv420p -c:a aac -b:a 192k -shortest "$work/clip.mp4" || exit 1
echo "60 s 1080p clip with sound ($(stat -c %s "$work/clip.mp4") B)"

status=0
for limit in 8MB 25MB; do
  bytes=$(( ${limit%MB} * 1000000 ))
  for format in mp4 webm; do
    mkdir -p "$work/out"
    out="$work/out/$limit.$format"
    measure "$format under $limit" "$corvelo" convert "$work/clip.mp4" -o "$out" --max-size "$limit" || { status=1; continue; }
    size=$(stat -c %s "$out")
    share=$(awk -v s="$size" -v b="$bytes" 'BEGIN { printf "%.1f", 100 * s / b }')
    verdict=ok
    if (( size > bytes || size * 100 < bytes * 85 )); then verdict="MISSED"; status=1; fi
    echo "    $size B, $share % of the limit: $verdict"
  done
done
exit $status
