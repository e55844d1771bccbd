#!/usr/bin/env bash
# The assistant's "optimize these images for under 250 KB each" over three
# 12-megapixel photos: on the channel against cwebp by hand, then in the page
# (long tasks while it runs).
set -euo pipefail
corvelo=$(realpath "${1:-build/corvelo}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in 1 2 3; do
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=4000x3000,noise=alls=$((10 * i)):allf=t" -frames:v 1 -q:v 3 \
    "$work/photo$i.jpg"
done
cd "$(dirname "$0")"
python3 composer.py "$corvelo" "$work"/photo{1,2,3}.jpg
node composer_view.mjs "$corvelo" "$work"/photo{1,2,3}.jpg
