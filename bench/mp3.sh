#!/usr/bin/env bash
# MP3 encoding: a 60 s stereo 44.1 kHz WAV to 128 kb/s constant-bitrate MP3,
# by Corvelo and by the lame command-line encoder, in wall time and peak memory.
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
corvelo=${1:-build/corvelo}

for tool in ffmpeg lame "$corvelo"; do
  command -v "$tool" >/dev/null || { echo "  $tool not found"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
  -i 'aevalsrc=0.3*sin(2*PI*440*t)+0.05*random(0)|0.3*sin(2*PI*660*t)+0.05*random(1):s=44100:d=60' \
  -c:a pcm_s16le "$work/in.wav" || exit 1
mkdir -p "$work/out"

status=0
measure "corvelo convert (mp3, 128 kb/s)" "$corvelo" convert "$work/in.wav" -o "$work/out/" \
  --set format=mp3 --set audioBitrate=128000 || status=1
ours=${LAST_SECONDS:-0}; oursKb=${LAST_KB:-0}
measure "lame -b 128 --cbr" lame --quiet -b 128 --cbr "$work/in.wav" "$work/lame.mp3" || status=1
theirs=${LAST_SECONDS:-0}; theirsKb=${LAST_KB:-0}

if [ "$status" -eq 0 ]; then
  echo "  time ratio (corvelo / lame):   $(ratio "$ours" "$theirs")"
  echo "  memory ratio (corvelo / lame): $(ratio "$oursKb" "$theirsKb")"
fi
exit $status
