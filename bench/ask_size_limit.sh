#!/usr/bin/env bash
# The assistant's size-limit search on the path a user takes: `corvelo ask`
# fits a 12-megapixel photo "under 250 KB" as WebP, rendering it once and
# encoding at falling qualities until one fits. Compared with seven cwebp
# runs of the same picture at the ladder's qualities (95 85 75 60 45 25 1),
# which is what a search without the shared render would cost at most.
# Ratio is Corvelo ÷ cwebp.
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
corvelo=${1:-build/corvelo}

require ffmpeg cwebp "$corvelo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Detail, gradients and grain, like a photo rather than flat test colours.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=4000x3000:d=1" \
  -vf "gblur=sigma=2,noise=alls=14:allf=u" -frames:v 1 -q:v 3 "$work/photo.jpg" || exit 1

status=0
echo "12-megapixel JPEG ($(stat -c %s "$work/photo.jpg") B) to WebP under 250 KB"
mkdir -p "$work/out"
record=$(mktemp)
measure "corvelo ask" sh -c "\"$corvelo\" ask \"$work/photo.jpg\" 'under 250 KB as webp' -o \"$work/out/\" >\"$record\" 2>&1" \
  || { cat "$record"; status=1; }
ours=${LAST_SECONDS:-0}
encodes=$(sed -n 's/.*(\([0-9]*\) test encodes\{0,1\}).*/\1/p' "$record")
written=$(tail -n 1 "$record")
rm -f "$record"

# The same encoder settings as Corvelo's WebP encoder (see speed_table.sh).
encode_at='cwebp -quiet -q $quality -m 4 -sns 50 -f 60 -sharpness 0 -strong -segments 4 -pass 1 \
  -partition_limit 0 -alpha_method 1 -alpha_filter fast -alpha_q 100 -exact "$0" -o "$1-$quality.webp" || exit 1'
measure "cwebp, seven qualities" bash -c "for quality in 95 85 75 60 45 25 1; do $encode_at; done" \
  "$work/photo.jpg" "$work/cwebp" || status=1
theirs=${LAST_SECONDS:-0}

# The qualities the search tried, one cwebp run each: the same work done
# by a search built on separate encoder runs.
tried=$(echo 95 85 75 60 45 25 1 | cut -d' ' -f1-"${encodes:-7}")
measure "cwebp, the $(wc -w <<<"$tried") qualities tried" bash -c \
  "for quality in $tried; do $encode_at; done" "$work/photo.jpg" "$work/tried" || status=1
same=${LAST_SECONDS:-0}

echo "  encodes by corvelo: ${encodes:-?} (at most 7)"
echo "  time ratio (corvelo ask / seven cwebp runs): $(ratio "$ours" "$theirs")"
echo "  time ratio (corvelo ask / cwebp at the qualities tried): $(ratio "$ours" "$same")"
[[ -f "$written" ]] && echo "  corvelo output: $(stat -c %s "$written") B"
for quality in 95 85 75 60 45 25 1; do
  printf '  cwebp q%-3s %s B\n' "$quality" "$(stat -c %s "$work/cwebp-$quality.webp" 2>/dev/null || echo '?')"
done
exit $status
