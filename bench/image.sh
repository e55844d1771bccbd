#!/usr/bin/env bash
# Still images: a 4000 × 3000 photo-like picture encoded to WebP and AVIF by
# Corvelo and by cwebp and avifenc with the same encoder settings, and a
# 24-megapixel JPEG resized to 1920 wide JPEG by Corvelo, by vips
# thumbnail and by ImageMagick. Wall time and peak memory; ratios are Corvelo ÷ peer.
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
# bench/run passes the program; the image bench tool is built beside it.
bench=$(dirname "${1:-build/corvelo}")/image_bench

for tool in ffmpeg cwebp avifenc vips "$bench"; do
  command -v "$tool" >/dev/null || { echo "  $tool not found"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Detail, gradients and grain, like a photo rather than flat test colours.
photo() {  # photo WIDTH HEIGHT OUT [ffmpeg output options]
  local size=$1x$2 out=$3; shift 3
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=$size:d=1" \
    -vf "gblur=sigma=2,noise=alls=14:allf=u" -frames:v 1 "$@" "$out"
}
photo 4000 3000 "$work/photo.png" || exit 1
photo 6000 4000 "$work/photo24.jpg" -q:v 3 || exit 1

status=0
report() {  # report LABEL OURS THEIRS
  echo "  $1 time ratio: $(ratio "$2" "$3")"
}

quality=75
quantizer=$(( ((100 - quality) * 63 + 50) / 100 ))

echo "WebP, quality $quality, 4000 × 3000"
measure "corvelo" "$bench" encode "$work/photo.png" "$work/ours.webp" webp $quality || status=1
ours=${LAST_SECONDS:-0}
measure "cwebp" cwebp -quiet -q $quality -m 4 -sns 50 -f 60 -sharpness 0 -strong -segments 4 -pass 1 \
  -partition_limit 0 -alpha_method 1 -alpha_filter fast -alpha_q 100 -exact \
  "$work/photo.png" -o "$work/cwebp.webp" || status=1
report "WebP (corvelo / cwebp)" "$ours" "${LAST_SECONDS:-0}"
echo "  sizes: corvelo $(stat -c %s "$work/ours.webp") B, cwebp $(stat -c %s "$work/cwebp.webp") B"

echo "AVIF, quality $quality (quantizer $quantizer), speed 8, one thread, 4000 × 3000"
measure "corvelo" "$bench" encode "$work/photo.png" "$work/ours.avif" avif $quality || status=1
ours=${LAST_SECONDS:-0}
measure "avifenc" avifenc -s 8 -j 1 -d 8 -y 420 -r full --cicp 2/2/6 --min 0 --max 63 --minalpha 0 --maxalpha 0 \
  --tilerowslog2 0 --tilecolslog2 0 -a color:cq-level=$quantizer -a sharpness=0 -a color:denoise-noise-level=0 \
  -a tune=ssim "$work/photo.png" "$work/avifenc.avif" || status=1
report "AVIF (corvelo / avifenc)" "$ours" "${LAST_SECONDS:-0}"
echo "  sizes: corvelo $(stat -c %s "$work/ours.avif") B, avifenc $(stat -c %s "$work/avifenc.avif") B"

# Settings quality 81.25 is JPEG quality 85 (20 + 0.8 × quality).
echo "JPEG 6000 × 4000 to 1920 wide JPEG, quality 85"
measure "corvelo" "$bench" export "$work/photo24.jpg" 6000 4000 "$work/ours.jpg" jpg 81.25 1920 || status=1
ours=${LAST_SECONDS:-0}
measure "vips thumbnail" vips thumbnail "$work/photo24.jpg" "$work/vips.jpg[Q=85]" 1920 || status=1
report "resize (corvelo / vips)" "$ours" "${LAST_SECONDS:-0}"
if command -v convert >/dev/null; then
  measure "ImageMagick convert" convert "$work/photo24.jpg" -resize 1920x -quality 85 "$work/magick.jpg" || status=1
  report "resize (corvelo / ImageMagick)" "$ours" "${LAST_SECONDS:-0}"
fi

exit $status
