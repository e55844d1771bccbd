#!/usr/bin/env bash
# Files that are not what they seem and names that cannot be written: every
# command refuses at once with a sentence naming the file (a named pipe never
# blocks the open), output names say what is wrong and what is allowed, and a
# write killed part-way leaves nothing under the output's name.
source "$(dirname "$0")/check.sh" "$1"

ffmpeg -nostdin -v error -f lavfi -i color=black:size=160x120:rate=30:duration=1 \
  -f lavfi -i anullsrc=r=48000:cl=stereo -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=64x48 -frames:v 1 photo.png
mkfifo pipe.png pipe.srt
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("socket.png")'
mkdir album
head -c 3000 /dev/zero > damaged.mp4
printf 'not a picture' > words.png

# A command that would wait on a pipe is stopped after 10 s: a timeout is a
# failure of the row, not a hang of the test.
run() { timeout -s KILL 10 "$corvelo" "$@" 2>&1 >/dev/null | head -1; }

pipe="pipe.png is not a regular file (it is a pipe, socket or device); name a regular file."
while IFS='#' read -r description expected args; do
  eval "set -- $args"
  check "$description" "$expected" "$(run "$@")"
done <<EOF
probe: a named pipe#$pipe#probe pipe.png
convert: a named pipe#$pipe#convert pipe.png -o out.png
join: a named pipe among files#$pipe#join photo.png pipe.png -o out.mp4
image layer: a named pipe#$pipe#convert clip.mp4 -o out.mp4 --set 'layers=[{"kind":"image","file":"pipe.png"}]'
subtitle layer: a named pipe#pipe.srt is not a regular file (it is a pipe, socket or device); name a regular file.#convert clip.mp4 -o out.mp4 --set 'layers=[{"kind":"subtitles","file":"pipe.srt"}]'
probe: a socket#socket.png is not a regular file (it is a pipe, socket or device); name a regular file.#probe socket.png
probe: an empty name#An empty name names no file; name a file.#probe ''
probe: two files#probe takes one file; probe the others one at a time.#probe photo.png clip.mp4
convert: a damaged file alone#damaged.mp4: Input has an unsupported or unrecognizable format.#convert damaged.mp4 -o out.mp4
estimate: a damaged file#damaged.mp4: Input has an unsupported or unrecognizable format.#convert damaged.mp4 --estimate
ask: a damaged file#damaged.mp4: Input has an unsupported or unrecognizable format.#ask damaged.mp4 "export as png" -o out.png
ask: a request no rule reads, on standard error#Try “under 250 KB”, “enhance lighting”, or “replace the sky with a sunset”.#ask photo.png "make it dance" -o out.png
image layer: a file that is no picture#words.png: The picture of an image layer could not be decoded.#convert clip.mp4 -o out.mp4 --set 'layers=[{"kind":"image","file":"words.png"}]'
audio layer: a file without sound#photo.png: Audio layers require exactly one decodable audio track.#convert clip.mp4 -o out.mp4 --set 'layers=[{"kind":"audio","file":"photo.png"}]'
resize mode of no known name#"sideways" is not a value of resizeMode; choose original, width, height or both.#convert photo.png -o out.png --set resizeMode=sideways
a width of 0 px#width 0 is not a size in pixels; give a whole number of at least 1, such as width=1280.#convert photo.png -o out.png --set resizeMode=width --set width=0
a height of half a pixel#height 0.5 is not a size in pixels; give a whole number of at least 1, such as height=1280.#convert photo.png -o out.png --set resizeMode=both --set height=0.5
fit of no known name#"crop" is not a value of fit; choose contain, cover or fill.#convert photo.png -o out.png --set fit=crop
an estimate before the start#The --at value must be a number of seconds, 0 or more.#convert clip.mp4 --estimate --at -3
convert: an option it does not have#--port is not an option of convert; the options are below.#convert photo.png -o out.png --port 3
convert: an option without its value#-o needs a value after it.#convert photo.png -o
join: an option it does not have#--nope is not an option of join; the options are below.#join photo.png photo.png --nope -o out.mp4
join: no output#Name the output with -o, such as -o joined.mp4.#join photo.png photo.png
probe: a device#/dev/zero is not a regular file (it is a pipe, socket or device); name a regular file.#probe /dev/zero
probe: a folder#album is a folder; name a file.#probe album
probe: a missing file#missing.mp4 does not exist; check the file's name and folder.#probe missing.mp4
probe: a damaged file#damaged.mp4: Input has an unsupported or unrecognizable format.#probe damaged.mp4
join: a damaged clip in the middle#damaged.mp4: Input has an unsupported or unrecognizable format.#join clip.mp4 damaged.mp4 photo.png -o out.mp4
join: a missing clip#missing.mp4 does not exist; check the file's name and folder.#join clip.mp4 missing.mp4 -o out.mp4
image layer: a missing file#nope.png does not exist; check the file's name and folder.#convert clip.mp4 -o out.mp4 --set 'layers=[{"kind":"image","file":"nope.png"}]'
layer of no known kind#There is no "sparkles" layer; choose a layer kind: text, image, subtitles or audio.#convert clip.mp4 -o out.mp4 --set 'layers=[{"kind":"sparkles"}]'
layer without a kind#Give each layer a kind: text, image, subtitles or audio.#convert clip.mp4 -o out.mp4 --set 'layers=[{"text":"hi"}]'
output name of 254 bytes#The output name is 254 bytes long; use up to 240 bytes without control characters or any of < > : " \\ | ? *.#convert photo.png -o $(printf 'a%.0s' {1..250}).png
output name with a line break#The output name holds a line break; use up to 240 bytes without control characters or any of < > : " \\ | ? *.#convert photo.png -o \$'a\nb.png'
join output name with a line break#The output name holds a line break; use up to 240 bytes without control characters or any of < > : " \\ | ? *.#join photo.png photo.png -o \$'a\nb.mp4'
join with pictures shown 0 seconds#--seconds 0 is outside 0.1 to 10; give each picture 0.1 to 10 seconds.#join photo.png photo.png -o out.mp4 --seconds 0
ask for 0 px wide#An output cannot be 0 px wide; ask for a width of at least 1 px, such as "800 px wide".#ask photo.png "export as png at 0 px wide" -o out.png
ask for a limit too large to hold#That size limit is too large to use; ask for one such as "under 250 KB" or "under 8 MB".#ask photo.png "under $(printf '9%.0s' {1..400}) KB" -o out.png
output name of a device#The output name CON is a reserved device name; choose another name, such as CON-1.png.#convert photo.png -o CON.png
EOF
check "no row wrote anything" "no" "$(compgen -G 'out.*' >/dev/null || [[ -e CON.png ]] && echo yes || echo no)"

# A HEIC photo the decoder refuses (its image cut short, or in a codec it
# cannot decode): the command line says what the user can do from here; the
# page's sentence about browsers is the page's.
python3 - <<'PY'
import struct
def box(kind, body): return struct.pack('>I', 8 + len(body)) + kind + body
def full(kind, body): return box(kind, b'\0\0\0\0' + body)
def heic(name, codec, stored, declared):
    ftyp = box(b'ftyp', b'heic\0\0\0\0mif1heic')
    def meta(offset):
        infe = box(b'infe', b'\2\0\0\0' + struct.pack('>HH', 1, 0) + codec + b'\0')
        iloc = full(b'iloc', bytes([0x44, 0]) + struct.pack('>HHHHII', 1, 1, 0, 1, offset, declared))
        ipco = box(b'ipco', full(b'ispe', struct.pack('>II', 64, 48)))
        ipma = full(b'ipma', struct.pack('>IHBB', 1, 1, 1, 0x81))
        return full(b'meta', full(b'hdlr', b'\0\0\0\0pict' + b'\0' * 13) + full(b'pitm', struct.pack('>H', 1))
                    + full(b'iinf', struct.pack('>H', 1) + infe) + iloc + box(b'iprp', ipco + ipma))
    offset = len(ftyp) + len(meta(0)) + 8
    open(name, 'wb').write(ftyp + meta(offset) + box(b'mdat', bytes(range(stored))))
heic('cut.heic', b'hvc1', 16, 4000)
heic('other.heic', b'vvc1', 64, 64)
PY
for photo in cut.heic other.heic; do
  expected="Corvelo cannot decode the HEIC photo $photo; convert it to JPEG with another program first."
  check "probe: $photo" "$expected" "$(run probe "$photo")"
  check "convert: $photo" "$expected" "$(run convert "$photo" -o out.png)"
  check "estimate: $photo" "$expected" "$(run convert "$photo" --estimate)"
  check "ask: $photo" "$expected" "$(run ask "$photo" "export as png" -o out.png)"
  check "batch: $photo" "$expected" "$(run convert "$photo" photo.png -o ./ --set format=webp)"
done
rm -f photo-corvelo*.webp

# Names made from the source: a bidirectional override would show
# "photo<U+202E>gnp.exe" as "photoexe.png"; it is removed and the rest kept.
cp photo.png $'photo\u202egnp.exe.png'
check "a derived name loses the override" "./photognp.exe-corvelo.png" \
  "$("$corvelo" convert $'photo\u202egnp.exe.png' -o ./ 2>&1)"
check "a typed name loses it too" "typedgnp.exe.png" "$("$corvelo" convert photo.png -o $'typed\u202egnp.exe.png' 2>&1)"
# A source whose name is longer than an output name may be still converts.
long=$(printf 'b%.0s' {1..240}).png
cp photo.png "$long"
check "a long source name is shortened for the output" "yes" \
  "$(out=$("$corvelo" convert "$long" -o ./ 2>/dev/null) && [[ -f "$out" ]] && echo yes || echo "no: $out")"

# The file size limit's signal ends the process in the middle of its write.
killed=$(ulimit -f 16; "$corvelo" convert clip.mp4 -o killed.wav >/dev/null 2>&1; echo $?)
check "a write killed by the size limit ends the process" "153" "$killed"
check "and leaves nothing under the output's name" "no" "$([[ -e killed.wav ]] && echo yes || echo no)"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
