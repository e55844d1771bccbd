#!/usr/bin/env bash
# The page while a batch converts: three 4 s 1080p clips exported from the
# browser; reports long tasks (over 50 ms) in the page and the frames it drew.
set -euo pipefail
corvelo=$(realpath "${1:-build/corvelo}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in 1 2 3; do
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=4 \
    -f lavfi -i sine=duration=4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/clip$i.mp4"
done
node "$(dirname "$0")/view_longtasks.mjs" "$corvelo" "$work"/clip{1,2,3}.mp4
