#!/usr/bin/env bash
# A folder of photos to WebP: 100 photo-like 12 MP JPEGs converted at quality 75
# by one `corvelo convert DIR/ -o OUT/ --jobs 2`, against cwebp run two at a
# time by `xargs -P 2` over the same files with the encoder settings Corvelo
# uses. Rounds alternate which program goes first; the times are medians, the
# ratio is Corvelo ÷ cwebp, and the outputs are compared byte for byte.
# BENCH_ROUNDS sets the number of rounds (default 3), BENCH_PHOTOS the number of
# photos (default 100).
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
corvelo=$(realpath "${1:-build/corvelo}")
rounds=${BENCH_ROUNDS:-3}
count=${BENCH_PHOTOS:-100}
distinct=10

require ffmpeg cwebp xargs "$corvelo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir photos
# Ten distinct photos (detail, soft gradients, sensor grain: successive frames
# of a moving pattern), each copied to several names.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=4000x3000:r=5:d=$((distinct / 5))" \
  -vf "gblur=sigma=2,noise=alls=14:allf=u+t" -frames:v $distinct -q:v 3 distinct%02d.jpg || exit 1
for ((i = 0; i < count; i++)); do
  cp "$(printf 'distinct%02d.jpg' $((i % distinct + 1)))" "$(printf 'photos/photo%03d.jpg' "$i")"
done
echo "  $count photos, 4000 × 3000 JPEG, $(du -sm photos | cut -f1) MB"

# The flags Corvelo's WebP encoder sets, so that the outputs can match.
cwebp_flags=(-quiet -q 75 -m 4 -sns 50 -f 60 -sharpness 0 -strong -segments 4 -pass 1
             -partition_limit 0 -alpha_method 1 -alpha_filter fast -alpha_q 100 -exact)
ours() {
  rm -rf out; mkdir out
  run corvelo "$corvelo" convert photos/ -o out/ --set format=webp --set quality=75 --jobs 2
}
peer() {
  rm -rf peer; mkdir peer
  run cwebp bash -c 'cd photos && ls | xargs -P 2 -I{} cwebp "$@" {} -o ../peer/{}.webp' _ "${cwebp_flags[@]}"
}
last() { local list=${1% }; echo "${list##* }"; }
for ((round = 1; round <= rounds; round++)); do
  if ((round % 2)); then ours; peer; else peer; ours; fi
  echo "  round $round of $rounds: corvelo $(last "${times[corvelo]}") s, cwebp $(last "${times[cwebp]}") s"
done

med() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | median; }
ours_s=$(med "${times[corvelo]}"); peer_s=$(med "${times[cwebp]}")
same=0 outputs=0 ours_bytes=0 peer_bytes=0
for photo in photos/*.jpg; do
  name=$(basename "$photo" .jpg)
  mine=out/$name-corvelo.webp theirs=peer/$name.jpg.webp
  [[ -f $mine ]] && outputs=$((outputs + 1)) && ours_bytes=$((ours_bytes + $(stat -c %s "$mine")))
  [[ -f $theirs ]] && peer_bytes=$((peer_bytes + $(stat -c %s "$theirs")))
  cmp -s "$mine" "$theirs" && same=$((same + 1))
done

echo
echo "$count × 12 MP JPEG → WebP q75, two at a time (median of $rounds rounds)"
printf '  %-40s %7.2f s\n' "corvelo convert photos/ --jobs 2" "$ours_s" "cwebp -q 75, xargs -P 2" "$peer_s"
echo "  ratio corvelo ÷ cwebp: $(ratio "$ours_s" "$peer_s") (goal ≤ 1.05)"
echo "  outputs written: $outputs of $count"
echo "  same bytes as cwebp: $same of $count files; total $ours_bytes / $peer_bytes bytes"
