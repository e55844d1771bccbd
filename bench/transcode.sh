#!/usr/bin/env bash
# Audio and video conversion against the ffmpeg tool with the same encoders
# and options, on inputs made here: a 10 s 1920 × 1080 30 fps clip with
# stereo sound, and a 60 s stereo WAV. Prints wall time, peak memory, the
# real-time factor and our time as a multiple of ffmpeg's.
set -euo pipefail
corvelo=$(realpath "${1:-build/corvelo}")
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -ac 2 \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest clip.mp4
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=60" -ac 2 tone.wav
echo "inputs: clip.mp4 $(stat -c %s clip.mp4) bytes, tone.wav $(stat -c %s tone.wav) bytes"

video_bitrate=3000000
ours=(--set resizeMode=width --set width=1280 --set videoBitrateMode=custom
      --set videoBitrate=$video_bitrate --set audioBitrate=128000)
keys=(-force_key_frames "expr:gte(t,n_forced*2)")

compare() {  # compare LABEL SECONDS_OF_MEDIA OURS_CMD... -- PEER_CMD...
  local label=$1 media=$2; shift 2
  local ours_cmd=() peer_cmd=()
  while [[ $1 != -- ]]; do ours_cmd+=("$1"); shift; done; shift
  peer_cmd=("$@")
  echo "$label"
  measure "corvelo" "${ours_cmd[@]}" || return 0
  local our_s=$LAST_SECONDS our_kb=$LAST_KB
  measure "ffmpeg" "${peer_cmd[@]}" || return 0
  echo "  real time ×$(ratio "$media" "$our_s"), time ratio $(ratio "$our_s" "$LAST_SECONDS")," \
       "memory ratio $(ratio "$our_kb" "$LAST_KB")"
}

rm -rf out && mkdir out
compare "H.264 1080p → 720p MP4" 10 \
  "$corvelo" convert clip.mp4 -o out/ --set format=mp4 "${ours[@]}" -- \
  ffmpeg -nostdin -v error -y -i clip.mp4 -vf scale=1280:720:flags=bicubic -c:v libx264 \
    -preset veryfast -profile:v high -x264-params scenecut=0:force-cfr=1 -b:v $video_bitrate \
    "${keys[@]}" -c:a aac -b:a 128000 -movflags +faststart out/peer.mp4
compare "VP9 1080p → 720p WebM" 10 \
  "$corvelo" convert clip.mp4 -o out/ --set format=webm "${ours[@]}" -- \
  ffmpeg -nostdin -v error -y -i clip.mp4 -vf scale=1280:720:flags=bicubic -c:v libvpx-vp9 \
    -deadline realtime -cpu-used 6 -row-mt 1 -tile-columns 2 -b:v $video_bitrate "${keys[@]}" \
    -c:a libopus -b:a 128000 -ar 48000 out/peer.webm
compare "60 s WAV → AAC M4A" 60 \
  "$corvelo" convert tone.wav -o out/ --set format=m4a --set audioBitrate=128000 -- \
  ffmpeg -nostdin -v error -y -i tone.wav -c:a aac -b:a 128000 out/peer.m4a
compare "60 s WAV → Opus Ogg" 60 \
  "$corvelo" convert tone.wav -o out/ --set format=ogg --set audioBitrate=128000 -- \
  ffmpeg -nostdin -v error -y -i tone.wav -c:a libopus -b:a 128000 -ar 48000 out/peer.ogg
