#!/usr/bin/env bash
# Audio conversion against the ffmpeg tool with the same encoders and options,
# on a 60 s stereo WAV made here. Prints wall time, peak memory, the real-time
# factor and our time as a multiple of ffmpeg's. (Video rows and MP3 are in
# speed_table.sh.)
set -euo pipefail
corvelo=$(realpath "${1:-build/corvelo}")
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=60" -ac 2 tone.wav
echo "input: tone.wav $(stat -c %s tone.wav) bytes"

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
compare "60 s WAV → AAC M4A" 60 \
  "$corvelo" convert tone.wav -o out/ --set format=m4a --set audioBitrate=128000 -- \
  ffmpeg -nostdin -v error -y -i tone.wav -c:a aac -b:a 128000 out/peer.m4a
compare "60 s WAV → Opus Ogg" 60 \
  "$corvelo" convert tone.wav -o out/ --set format=ogg --set audioBitrate=128000 -- \
  ffmpeg -nostdin -v error -y -i tone.wav -c:a libopus -b:a 128000 -ar 48000 out/peer.ogg
