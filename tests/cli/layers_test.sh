#!/usr/bin/env bash
# Layers on the command line: files named by path are read (subtitles become
# cues, pictures are drawn), new layers take their kind's defaults, and bad
# layer files fail with one sentence.
source "$(dirname "$0")/check.sh" "$1"
# Mean brightness (0–255) of a crop of the frame at a time.
brightness() {  # FILE SECONDS CROP
  ffmpeg -nostdin -v error -ss "$2" -i "$1" -frames:v 1 -vf "crop=$3" -f rawvideo -pix_fmt gray - |
    od -An -v -tu1 | awk '{for (i = 1; i <= NF; i++) {s += $i; n++}} END {printf "%d", s / n}'
}

ffmpeg -nostdin -v error -f lavfi -i color=black:size=320x240:rate=30:duration=2 \
  -f lavfi -i anullsrc=r=48000:cl=stereo -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4
ffmpeg -nostdin -v error -f lavfi -i color=red:size=64x64 -frames:v 1 logo.png
printf '1\r\n00:00:00,500 --> 00:00:01,500\r\nHELLO\r\n' > talk.srt

out=$("$corvelo" convert clip.mp4 -o out.mp4 \
  --set layers='[{"kind":"subtitles","file":"talk.srt","size":20,"shadow":false},{"kind":"image","file":"logo.png"}]' 2>&1)
check "a layered export writes its file" "out.mp4" "$out"
check "the subtitle shows while its cue does" "yes" "$([[ $(brightness out.mp4 1.0 200:60:60:170) -gt 20 ]] && echo yes || echo no)"
check "and not after it" "yes" "$([[ $(brightness out.mp4 1.8 200:60:60:170) -lt 5 ]] && echo yes || echo no)"
# The logo: 25 % of 320 = 80 px square, 16 px from the right and 12 px from the top.
check "the picture sits in the top-right corner" "yes" \
  "$(ffmpeg -nostdin -v error -ss 0.5 -i out.mp4 -frames:v 1 -vf crop=60:60:234:22 -f rawvideo -pix_fmt rgb24 - |
     od -An -v -tu1 -w3 | awk '{for (i = 1; i <= NF; i += 3) {r += $i; g += $(i+1); n++}} END {print (r/n > 200 && g/n < 40) ? "yes" : "no"}')"
check "the output keeps both tracks" "h264,aac" \
  "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 out.mp4 | paste -sd,)"

printf 'WEBVTT\n\nSTYLE\n::cue { color: red }\n\n00:01.000 --> 00:02.000\nHi\n' > styled.vtt
check "a styled subtitle file is refused, named" "styled.vtt: Only plain SRT or WebVTT cues are supported (no styles or regions)." \
  "$("$corvelo" convert clip.mp4 -o x.mp4 --set layers='[{"kind":"subtitles","file":"styled.vtt"}]' 2>&1)"
head -c 16000001 /dev/zero > big.png
check "a layer file over 16 MB is refused" "big.png is too large; layer files must be smaller than 16 MB." \
  "$("$corvelo" convert clip.mp4 -o x.mp4 --set layers='[{"kind":"image","file":"big.png"}]' 2>&1)"
check "a missing layer file is named" "gone.wav does not exist; check the file's name and folder." \
  "$("$corvelo" convert clip.mp4 -o x.mp4 --set layers='[{"kind":"audio","file":"gone.wav"}]' 2>&1)"
thirteen=$(printf '{"kind":"text"},%.0s' $(seq 13)); thirteen="[${thirteen%,}]"
check "a thirteenth layer is refused" "Use at most 12 layers." \
  "$("$corvelo" convert clip.mp4 -o x.mp4 --set layers="$thirteen" 2>&1)"
check "nothing is written for a failure" "no" "$([[ -e x.mp4 ]] && echo yes || echo no)"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
