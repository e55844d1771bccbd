#!/usr/bin/env bash
# Joining from the command line: clips and a picture into one file, never
# replacing an existing output, failures as one sentence with exit 1.
source "$(dirname "$0")/check.sh" "$1"

ffmpeg -nostdin -v error -f lavfi -i color=red:size=320x240:rate=30:duration=1 \
  -f lavfi -i sine=duration=1 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest a.mp4
ffmpeg -nostdin -v error -f lavfi -i color=blue:size=640x360:rate=24:duration=1 -c:v libx264 -pix_fmt yuv420p b.mov
ffmpeg -nostdin -v error -f lavfi -i color=green:size=400x300 -frames:v 1 c.jpg
printf 'not media' > notes.mp4
# A photo whose headers are whole and whose pixel data is overwritten halfway.
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x480 -frames:v 1 bad.png
printf '%.0sU' {1..64} | dd of=bad.png bs=1 seek=$(( $(stat -c %s bad.png) / 2 )) conv=notrunc status=none
# A phone photo's brands (mif1, heic, hevc) and nothing after them: its image is gone.
printf '\x00\x00\x00\x1cftypmif1\x00\x00\x00\x00mif1heichevc' > cut.heic

out=$("$corvelo" join a.mp4 b.mov c.jpg -o joined.mp4 --seconds 0.5 2>/dev/null)
check "joins into the named file" "joined.mp4" "$out"
check "the joined clip has both tracks at the first clip's size" "h264,320,240|aac" \
  "$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 joined.mp4 | paste -sd'|')"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 joined.mp4)
check "the joined clip lasts every part together" "2.5" "$(printf '%.1f' "$duration")"

again=$("$corvelo" join a.mp4 b.mov -o joined.mp4 2>/dev/null)
check "an existing output is kept and the new one numbered" "joined (2).mp4" "$again"

check "sound-only output from clips" "pcm_s16le" \
  "$("$corvelo" join a.mp4 a.mp4 -o sound.wav >/dev/null 2>&1; ffprobe -v error -show_entries stream=codec_name -of csv=p=0 sound.wav)"

message=$("$corvelo" join a.mp4 notes.mp4 -o x.mp4 2>&1 >/dev/null); status=$?
check "an unreadable file fails with its sentence, named" "notes.mp4: Input has an unsupported or unrecognizable format." "$message"
check "a failure exits 1" "1" "$status"
message=$("$corvelo" join a.mp4 -o x.mp4 2>&1 >/dev/null)
check "one file is not a join" "Select 2–30 video, audio, or image files." "$message"
message=$("$corvelo" join a.mp4 b.mov -o x.png 2>&1 >/dev/null)
check "the output name must say a joinable format" "Name the output with .mp4, .webm, .gif, .wav, .mp3, .m4a or .ogg." "$message"
message=$("$corvelo" join c.jpg bad.png c.jpg -o photos.mp4 2>&1 >/dev/null); status=$?
check "a damaged photo among good ones is named" "The source image bad.png could not be decoded." "$message"
check "and fails the join" "1" "$status"
message=$("$corvelo" join c.jpg cut.heic -o photos.mp4 2>&1 >/dev/null)
check "a HEIC photo cut short is named as damaged, not called animated" \
  "The source image cut.heic could not be decoded." "$message"
check "nothing is written for a failure" "no" "$([[ -e x.mp4 || -e x.png || -e photos.mp4 ]] && echo yes || echo no)"
"$corvelo" join a.mp4 b.mov >/dev/null 2>&1; check "a missing -o is a usage error" "2" "$?"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
