#!/usr/bin/env bash
# Animated GIF to GIF: a 640-wide 25 fps GIF source re-encoded at 25 fps, where
# only GIF reading, drawing and writing are timed, by Corvelo and by ffmpeg's
# GIF encoder. Wall time and peak memory; the ratio is Corvelo ÷ ffmpeg.
# (Video to GIF is a row of speed_table.sh.)
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
corvelo=${1:-build/corvelo}

require ffmpeg "$corvelo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Moving detail and grain, like filmed footage rather than flat test colours.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=30:d=10" \
  -vf "noise=alls=4:allf=t" -c:v libx264 -preset veryfast -crf 26 -pix_fmt yuv420p "$work/clip.mp4" || exit 1
echo "  clip: $(stat -c %s "$work/clip.mp4") B"

status=0
echo "GIF source to GIF, 640 × 360, 25 fps, 10 s"
ffmpeg -nostdin -hide_banner -loglevel error -i "$work/clip.mp4" -vf "fps=25,scale=640:-1" "$work/source.gif" || exit 1
ours=0 theirs=0
mkdir -p "$work/regif"
if measure "corvelo" "$corvelo" convert "$work/source.gif" -o "$work/regif/" --set gifFps=25
then ours=$LAST_SECONDS; else status=1; fi
if measure "ffmpeg gif encoder" ffmpeg -nostdin -loglevel error -y -i "$work/source.gif" -vf "fps=25" "$work/regif.gif"
then theirs=$LAST_SECONDS; else status=1; fi
echo "  time ratio (corvelo / ffmpeg): $(ratio "$ours" "$theirs")"

exit $status
