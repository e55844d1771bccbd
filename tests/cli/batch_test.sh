#!/usr/bin/env bash
# Many files in one command: the same settings for each, a failure named and
# passed over, a summary, records for scripts, and Ctrl+C leaving no partial
# file.
source "$(dirname "$0")/check.sh" "$1"

mkdir photos web
for color in red green blue; do
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=320x240,drawbox=c=$color:t=fill:w=40:h=40" -frames:v 1 "photos/$color.jpg"
done
printf 'not a picture' > photos/bad.png
printf 'notes' > photos/readme.txt

"$corvelo" convert photos -o web/ --set format=webp >stdout 2>stderr; status=$?
check "a folder's media files convert, the damaged one fails the run" "1" "$status"
check "each good file is written in the format asked" "webp webp webp" \
  "$(for f in web/*; do ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$f"; done | paste -sd' ')"
check "each output's path is printed" "web/blue-corvelo.webp web/green-corvelo.webp web/red-corvelo.webp" \
  "$(sort stdout | paste -sd' ')"
check "the failure names its file and the summary counts" \
  "photos/bad.png: Choose a static PNG, JPEG, WebP, AVIF or HEIC image.|Converted 3 of 4 files, 1 failed" \
  "$(sed -n 1p stderr)|$(sed -n 2p stderr | cut -d: -f1)"
check "piped, there is no progress line" "0" "$(grep -c $'\r' stderr)"

"$corvelo" convert photos/red.jpg photos/bad.png photos/green.jpg -o web/ --set format=webp --jobs 2 --json >records 2>/dev/null
check "--json gives a record per file, existing outputs are numbered, a failure has no output" \
  "photos/bad.png||Choose a static PNG, JPEG, WebP, AVIF or HEIC image.;photos/green.jpg|web/green-corvelo (2).webp|;photos/red.jpg|web/red-corvelo (2).webp|" \
  "$(python3 -c '
import json
rs = sorted((json.loads(l) for l in open("records")), key=lambda r: r["input"])
print(";".join("|".join([r["input"], r["output"] or "", r["error"] or ""]) for r in rs))')"
check "a record's bytes are its file's size" "yes" \
  "$(python3 -c '
import json, os
rs = [json.loads(l) for l in open("records")]
print("yes" if all(r["bytes"] == os.path.getsize(r["output"]) and r["seconds"] >= 0 for r in rs if r["output"]) else rs)')"

"$corvelo" convert photos/red.jpg photos/green.jpg -o one.webp >/dev/null 2>&1
check "several files into one file name is a usage error" "2" "$?"
"$corvelo" convert photos/red.jpg -o web/ --jobs 0 >/dev/null 2>&1
check "--jobs must be at least 1" "2" "$?"

# Ctrl+C as the second of four clips converts, one at a time: the run stops
# at once, exits 130 and leaves only whole files.
mkdir clips stopped
for i in 1 2 3 4; do
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=480x360:rate=25:duration=3 -c:v libx264 -pix_fmt yuv420p "clips/$i.mp4"
done
mkfifo records.fifo
set -m  # a background command of a script ignores Ctrl+C unless it runs as a job
"$corvelo" convert clips/ -o stopped/ --set format=webm --jobs 1 --json >records.fifo 2>stop.err &
pid=$!
set +m
exec 3<records.fifo
read -r first <&3
kill -INT "$pid"
wait "$pid"; status=$?
cat <&3 >/dev/null; exec 3<&-
check "Ctrl+C stops the batch with exit 130" "130" "$status"
check "the files converted before it are whole and the rest are not written" "1 whole" \
  "$(ls stopped | wc -l) $(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 stopped/* | sed 's/^75$/whole/')"
check "and it says so" "Stopped by Ctrl+C after converting 1 file of 4; nothing partial was written." "$(tail -n 1 stop.err)"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
