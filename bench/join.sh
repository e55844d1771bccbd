#!/usr/bin/env bash
# Joining against the ffmpeg tool with the same scaling and x264 settings:
# three 10 s 1080p clips at 24, 30 and 60 fps joined to one 720p MP4 (goal
# ≤ 1.10 × ffmpeg's concat filter); ten 12-megapixel photos, 1 s each, to a
# 1080p MP4 (goal ≤ 1.00 × ffmpeg's image sequence input); a 300-frame
# animated GIF to MP4 (goal ≤ 1.05 ×). Rounds alternate the two tools;
# medians and ratios (Corvelo ÷ ffmpeg) of wall and CPU time are printed.
# CASES chooses among "clips photos gif" (default all three).
set -uo pipefail
corvelo=$(realpath "${1:-build/corvelo}")
rounds=${ROUNDS:-3}
cases=" ${CASES:-clips photos gif} "
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for fps in 24 30 60; do
  [[ $cases == *" clips "* ]] || break
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=$fps:duration=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -ac 2 \
    -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "clip$fps.mp4"
done
for i in 0 1 2 3 4 5 6 7 8 9; do
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=4000x3000:rate=1" -vf "hue=h=$((i * 36))" \
    -frames:v 1 -q:v 3 "photo$i.jpg"
done
[[ $cases == *" gif "* ]] && ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=640x360:rate=25:duration=12" "anim.gif"
echo "inputs: 3 clips $(du -cb clip*.mp4 2>/dev/null | tail -n1 | cut -f1) B," \
     "10 photos $(du -cb photo*.jpg | tail -n1 | cut -f1) B, GIF $(stat -c %s anim.gif 2>/dev/null) B"

x264=(-c:v libx264 -preset veryfast -profile:v high -x264-params scenecut=0:force-cfr=1
      -force_key_frames "expr:gte(t,n_forced*2)" -pix_fmt yuv420p -movflags +faststart)
scaled="fps=30,scale=1280:720:flags=bicubic,setsar=1"
concat=(ffmpeg -nostdin -v error -y -i clip24.mp4 -i clip30.mp4 -i clip60.mp4 -filter_complex
        "[0:v]$scaled[v0];[1:v]$scaled[v1];[2:v]$scaled[v2];[0:a]aresample=48000[a0];[1:a]aresample=48000[a1];[2:a]aresample=48000[a2];[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[v][a]"
        -map "[v]" -map "[a]" "${x264[@]}" -b:v 3000000 -r 30 -c:a aac -b:a 128000 -ar 48000)
photos=(ffmpeg -nostdin -v error -y -framerate 1 -i photo%d.jpg -vf
        "scale=1920:1080:force_original_aspect_ratio=decrease:flags=bicubic,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,fps=30,setsar=1"
        "${x264[@]}" -b:v 3000000 -r 30)
gif=(ffmpeg -nostdin -v error -y -i anim.gif -vf "fps=30,setsar=1" "${x264[@]}" -b:v 921600 -r 30)

medianOf() { tr ' ' '\n' <<<"$1" | grep . | median; }
report() {  # report OURS PEER GOAL
  for name in "$1" "$2"; do
    printf '  %-24s median %6.2f s wall (%s), %6.2f s CPU (%s)\n' "$name" "$(medianOf "${times[$name]}")" \
      "${times[$name]}" "$(medianOf "${cpu[$name]}")" "${cpu[$name]}"
  done
  echo "  wall time ratio $(ratio "$(medianOf "${times[$1]}")" "$(medianOf "${times[$2]}")") (goal ≤ $3)," \
       "CPU time ratio $(ratio "$(medianOf "${cpu[$1]}")" "$(medianOf "${cpu[$2]}")")"
}

if [[ $cases == *" clips "* ]]; then
echo "Three 10 s 1080p clips (24, 30, 60 fps) joined to 720p MP4 ($rounds rounds, alternating)"
for round in $(seq "$rounds"); do
  rm -rf out && mkdir out
  run join "$corvelo" join clip24.mp4 clip30.mp4 clip60.mp4 -o out/joined.mp4 --set resizeMode=width --set width=1280
  run ffmpeg-concat "${concat[@]}" out/peer.mp4
done
report join ffmpeg-concat 1.10
fi

if [[ $cases == *" photos "* ]]; then
echo "Ten 12-megapixel photos, 1 s each, to 1080p MP4 ($rounds rounds, alternating)"
for round in $(seq "$rounds"); do
  rm -rf out && mkdir out
  run photos "$corvelo" join photo{0..9}.jpg -o out/photos.mp4 --seconds 1 \
    --set resizeMode=both --set width=1920 --set height=1080
  run ffmpeg-images "${photos[@]}" out/peer.mp4
done
report photos ffmpeg-images 1.00
fi

if [[ $cases == *" gif "* ]]; then
echo "300-frame animated GIF (640 × 360) to MP4 ($rounds rounds, alternating)"
for round in $(seq "$rounds"); do
  rm -rf out && mkdir out
  run gif-clip "$corvelo" convert anim.gif -o out/ --set format=mp4
  run ffmpeg-gif "${gif[@]}" out/peer.mp4
done
report gif-clip ffmpeg-gif 1.05
fi
