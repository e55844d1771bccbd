#!/usr/bin/env bash
# The command line as a script would use it: probe, convert into a folder and
# to a file name, never overwrite, failures as one sentence with exit 1,
# usage errors with exit 2.
source "$(dirname "$0")/check.sh" "$1"

ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 \
  -f lavfi -i sine=duration=1 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "my clip.mp4"
printf 'not media' > notes.mp4
mkdir out

check "probe reports the container" "MP4" "$("$corvelo" probe "my clip.mp4" | sed -n 's/.*"inputFormat": "\([^"]*\)".*/\1/p')"

out=$("$corvelo" convert "my clip.mp4" -o out/ --set format=webm --set resizeMode=width --set width=160 2>/dev/null)
check "converts into a folder under the source's name" "out/my clip-corvelo.webm" "$out"
check "the output is VP9 at the asked width" "vp9,160" "$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width -of csv=p=0 "$out")"
again=$("$corvelo" convert "my clip.mp4" -o out/ --set format=webm --set resizeMode=width --set width=160 2>/dev/null)
check "an existing name is kept and the new file numbered" "out/my clip-corvelo (2).webm" "$again"

check "converts to a named file" "sound.m4a" "$("$corvelo" convert "my clip.mp4" -o sound.m4a --set format=m4a 2>/dev/null)"
check "JSON settings are laid over the defaults" "mp3" \
  "$("$corvelo" convert "my clip.mp4" -o a.mp3 --settings '{"format":"mp3"}' >/dev/null 2>&1; ffprobe -v error -show_entries stream=codec_name -of csv=p=0 a.mp3)"

message=$("$corvelo" convert notes.mp4 -o out/ 2>&1 >/dev/null); status=$?
check "an unreadable file fails with its sentence, named" "notes.mp4: Input has an unsupported or unrecognizable format." "$message"
check "a failure exits 1" "1" "$status"
"$corvelo" convert "my clip.mp4" >/dev/null 2>"usage.txt"; status=$?
check "a missing -o is a usage error that shows the usage" "2|usage: corvelo convert FILE -o OUT [--settings JSON] [--set field=value]..." \
  "$status|$(grep -m1 '^usage:' usage.txt)"
for command in convert join ask probe; do
  for asked in "help $command" "$command --help"; do
    printed=$("$corvelo" $asked 2>/dev/null); status=$?
    check "corvelo $asked prints that usage with an example" "0|usage: corvelo $command|1" \
      "$status|$(printf '%s\n' "$printed" | head -n 1 | cut -d' ' -f1-3)|$(printf '%s\n' "$printed" | grep -c '^example: corvelo ')"
  done
done
message=$("$corvelo" convert "my clip.mp4" -o x.mp4 --set format=mp4 --set resizeMode=both --set width=161 --set height=120 2>&1 >/dev/null)
check "a setting the engine refuses is reported" "Video dimensions must be even numbers." "$message"
check "nothing is written for a failure" "no" "$([[ -e x.mp4 ]] && echo yes || echo no)"

# The output's extension chooses the format; the container and codecs are read back.
while read -r extension expected; do
  "$corvelo" convert "my clip.mp4" -o "named.$extension" >/dev/null 2>&1
  check ".$extension chooses its format" "$expected" \
    "$(ffprobe -v error -show_entries stream=codec_name:format=format_name -of csv=p=0 "named.$extension" 2>&1 | tr -d '"' | paste -sd' ')"
done <<'TABLE'
webm vp9 opus matroska,webm
mp4 h264 aac mov,mp4,m4a,3gp,3g2,mj2
jpg mjpeg image2
JPEG mjpeg image2
gif gif gif
mp3 mp3 mp3
m4a aac mov,mp4,m4a,3gp,3g2,mj2
ogg opus ogg
wav pcm_s16le wav
png png png_pipe
webp webp webp_pipe
avif av1 mov,mp4,m4a,3gp,3g2,mj2
ico png png png png ico
TABLE
check ".zip holds the clip's frames" "frame" \
  "$("$corvelo" convert "my clip.mp4" -o frames.zip >/dev/null 2>&1; python3 -c 'import sys,zipfile; n=zipfile.ZipFile(sys.argv[1]).namelist(); print("frame" if n and all(x.endswith(".png") for x in n) else n)' frames.zip)"
message=$("$corvelo" convert missing.mp4 --set format=webm -o fmt.mp4 2>&1 >/dev/null); status=$?
check "a format the name contradicts is refused before the source is read" \
  "The name fmt.mp4 asks for MP4 but --set format asks for WEBM; name the output .webm or leave out --set format.|1" \
  "$message|$status"
message=$("$corvelo" convert "my clip.mp4" -o x.xyz 2>&1 >/dev/null); status=$?
check "an unknown extension is refused" "Corvelo cannot tell a format from the name x.xyz; end it with .mp4, .webm, .gif, .mp3, .m4a, .ogg, .wav, .png, .jpg, .webp, .avif, .ico or .zip, or end -o with / to name a folder.|1" "$message|$status"
ffmpeg -nostdin -v error -f lavfi -i color=green:size=64x48 -frames:v 1 still.png
message=$("$corvelo" convert still.png -o still.zip 2>&1 >/dev/null)
check "a still picture cannot be a ZIP of frames" \
  "A .zip output holds the frames of a video or animated GIF; name this file's output .png, .jpg, .webp, .avif or .ico." "$message"
check "nothing is written for a refused name" "no" "$([[ -e fmt.mp4 || -e x.xyz || -e still.zip ]] && echo yes || echo no)"

"$corvelo" convert "my clip.mp4" -o q20.mp4 --set quality=20 >/dev/null 2>&1
"$corvelo" convert "my clip.mp4" -o q90.mp4 --set quality=90 >/dev/null 2>&1
check "a higher quality makes a larger clip, as the quality slider does" "yes" \
  "$([[ $(stat -c %s q90.mp4) -gt $(( $(stat -c %s q20.mp4) * 2 )) ]] && echo yes || echo no)"
"$corvelo" convert "my clip.mp4" -o o20.mp4 --set quality=20 --set videoBitrateMode=original >/dev/null 2>&1
"$corvelo" convert "my clip.mp4" -o o90.mp4 --set quality=90 --set videoBitrateMode=original >/dev/null 2>&1
# The encoder's threads vary the bytes slightly from run to run, so sizes are compared.
check "a bitrate mode of the same command keeps the source's bitrate" "yes" \
  "$(a=$(stat -c %s o20.mp4) b=$(stat -c %s o90.mp4); [[ $(( (b - a) * 100 / a )) -lt 5 && $(( (a - b) * 100 / a )) -lt 5 ]] && echo yes || echo no)"

for out in missing/out.mp4 missing/; do
  message=$("$corvelo" convert "my clip.mp4" -o "$out" 2>&1 >/dev/null); status=$?
  check "-o $out: a missing folder is named, not created" \
    "The folder missing does not exist; create it or choose another folder for the output.|1|no" \
    "$message|$status|$([[ -e missing ]] && echo yes || echo no)"
done

# --max-size: a picture through the quality search, a clip and a sound
# through their bitrates; each output within its limit, a clip close to it.
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=640x480,noise=alls=30:allf=t" -frames:v 1 photo.jpg
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2,noise=alls=20:allf=t" \
  -f lavfi -i sine=duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest grain.mp4
while read -r input output limit bytes floor; do
  "$corvelo" convert "$input" -o "$output" --max-size "$limit" >/dev/null 2>&1; status=$?
  size=$(stat -c %s "$output" 2>/dev/null || echo 0)
  check "--max-size $limit: $input as $output fits" "0|yes" \
    "$status|$( (( size <= bytes && size * 100 >= bytes * floor )) && echo yes || echo "no ($size B)")"
done <<'TABLE'
photo.jpg fit.webp 20KB 20000 0
photo.jpg fit.jpg 30KiB 30720 0
grain.mp4 fit.mp4 100KB 100000 85
grain.mp4 fit.webm 100KB 100000 85
grain.mp4 fit.m4a 12KB 12000 85
TABLE
message=$("$corvelo" convert grain.mp4 -o tiny.mp4 --max-size 3KB 2>&1 >/dev/null); status=$?
check "a limit below the lowest bitrates gives the smallest size reachable" \
  "The smallest MP4 these settings make of this file is about|1|no" \
  "$(printf '%s' "$message" | cut -d' ' -f1-11)|$status|$([[ -e tiny.mp4 ]] && echo yes || echo no)"
"$corvelo" convert grain.mp4 -o fit.mp4 --max-size 8XB >/dev/null 2>&1
check "a size without a known unit is a usage error" "2" "$?"

estimate=$("$corvelo" convert "my clip.mp4" --estimate --set format=webm 2>/dev/null)
check "--estimate prints both estimates with their sentences" \
  "Target bitrate · approximate; content and encoder affect size|Measured full short-clip preview · approximate until exported" \
  "$(printf '%s' "$estimate" | python3 -c 'import json,sys; e=json.load(sys.stdin); print(e["calculated"]["method"] + "|" + e["measured"]["method"])')"
check "--estimate writes nothing" "no" "$([[ -e "my clip-corvelo.webm" ]] && echo yes || echo no)"

# The media libraries' own lines stay out of what the user reads.
head -c 3000 "my clip.mp4" > cut.mp4
message=$("$corvelo" probe cut.mp4 2>&1 >/dev/null)
check "a cut file's probe prints one sentence and no library lines" "1" "$(printf '%s\n' "$message" | wc -l)"
check "the library's lines show with --verbose" "2" \
  "$("$corvelo" --verbose probe cut.mp4 2>&1 >/dev/null | grep -c 'moov atom not found')"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -bsf:v noise=amount=400 damaged.mp4
check "a damaged clip converts and prints nothing but its name" "fixed.mp4" \
  "$("$corvelo" convert damaged.mp4 -o fixed.mp4 --set format=mp4 2>&1)"
check "the damaged clip does make the decoder speak with --verbose" "yes" \
  "$("$corvelo" --verbose convert damaged.mp4 -o fixed.mp4 --set format=mp4 2>&1 | grep -c '^\[' | sed 's/^[1-9][0-9]*$/yes/')"

echo "$passes passed, $failures failed"
exit $((failures > 0))
