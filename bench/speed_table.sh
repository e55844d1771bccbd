#!/usr/bin/env bash
# The speed table: each row is a conversion a user runs with `corvelo convert`,
# timed against the single-purpose tool they would otherwise use, with the same
# encoder settings, on inputs that look like real media (grain, motion, a
# photo-like picture, music). Rounds alternate which program goes first; the
# table shows median wall times, the ratio Corvelo ÷ peer and peak memory.
# BENCH_ROUNDS sets the number of rounds (default 3).
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
corvelo=$(realpath "${1:-build/corvelo}")
rounds=${BENCH_ROUNDS:-3}

require ffmpeg cwebp avifenc vips convert lame "$corvelo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p out peer

# A photo: detail, soft gradients and sensor grain rather than flat test colours.
photo() {  # photo WIDTH HEIGHT OUT [ffmpeg output options]
  local size=$1x$2 out=$3; shift 3
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=$size:d=1" \
    -vf "gblur=sigma=2,noise=alls=14:allf=u" -frames:v 1 "$@" "$out"
}
# Music: a chord with vibrato, a bass line, a beat and a little hiss, in stereo.
music() {  # music SECONDS OUT
  local chord='0.12*sin(2*PI*(261.6+2*sin(2*PI*5*t))*t)+0.1*sin(2*PI*329.6*t)+0.1*sin(2*PI*392*t)'
  # Commas inside a filter's options are escaped.
  local bass='0.2*sin(2*PI*55*(1+0.5*gte(mod(floor(t*2)\,4)\,2))*t)'
  local beat='0.25*exp(-12*mod(t\,0.5))*sin(2*PI*80*t)'
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "aevalsrc=$chord+$bass+$beat+0.02*random(0)|$chord+$bass+$beat+0.02*random(1):s=44100:d=$1" \
    -c:a pcm_s16le "$2"
}
# Footage: moving detail with temporal grain, H.264 at a camera-like 8 Mb/s, with music.
footage() {  # footage SECONDS OUT
  music "$1" "$work/bed.wav" &&
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=30:d=$1" -i "$work/bed.wav" \
    -vf "noise=alls=6:allf=t" -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p \
    -c:a aac -b:a 192k -shortest "$2"
}
photo 4000 3000 photo12.png || exit 1
photo 4000 3000 photo12.jpg -q:v 2 || exit 1
photo 6000 4000 photo24.jpg -q:v 3 || exit 1
music 60 music.wav || exit 1
footage 10 clip.mp4 || exit 1
footage 60 clip60.mp4 || exit 1

# Each row: our command line, the peer's, a label and a target.

quality=75
quantizer=$(( ((100 - quality) * 63 + 50) / 100 ))
bitrate=3000000
to720=(--set resizeMode=width --set width=1280 --set videoBitrateMode=custom --set videoBitrate=$bitrate
       --set audioBitrate=128000)
x264=(-vf scale=1280:720:flags=bicubic -c:v libx264 -preset veryfast -profile:v high
      -x264-params scenecut=0:force-cfr=1 -b:v $bitrate -force_key_frames "expr:gte(t,n_forced*2)"
      -c:a aac -b:a 128000 -movflags +faststart)

ours_cmd() {  # the command line for our side of a row
  case $1 in
    webp) echo "convert photo12.png -o out/webp/ --set format=webp --set quality=$quality" ;;
    avif) echo "convert photo12.png -o out/avif/ --set format=avif --set quality=$quality" ;;
    # Quality 81.25 is JPEG quality 85 (20 + 0.8 × quality).
    resize) echo "convert photo24.jpg -o out/resize/ --set format=jpg --set quality=81.25 --set resizeMode=width --set width=1920" ;;
    png) echo "convert photo12.jpg -o out/png/ --set format=png" ;;
    mp3) echo "convert music.wav -o out/mp3/ --set format=mp3 --set audioBitrate=128000" ;;
    gif10) echo "convert clip.mp4 -o out/gif10/ --set format=gif --set gifFps=10" ;;
    gif30) echo "convert clip.mp4 -o out/gif30/ --set format=gif --set gifFps=30" ;;
    h264) echo "convert clip.mp4 -o out/h264/ --set format=mp4 ${to720[*]}" ;;
    vp9) echo "convert clip.mp4 -o out/vp9/ --set format=webm ${to720[*]}" ;;
    memory) echo "convert clip60.mp4 -o out/memory/ --set format=mp4 ${to720[*]}" ;;
  esac
}
peer_cmd() {  # sets cmd to the peer's command line for a row
  case $1 in
    webp) cmd=(cwebp -quiet -q $quality -m 4 -sns 50 -f 60 -sharpness 0 -strong -segments 4 -pass 1 \
            -partition_limit 0 -alpha_method 1 -alpha_filter fast -alpha_q 100 -exact photo12.png -o peer/photo12.webp) ;;
    avif) cmd=(avifenc -s 8 -j 1 -d 8 -y 420 -r full --cicp 2/2/6 --min 0 --max 63 --minalpha 0 --maxalpha 0 \
            --tilerowslog2 0 --tilecolslog2 0 -a color:cq-level=$quantizer -a sharpness=0 \
            -a color:denoise-noise-level=0 -a tune=ssim photo12.png peer/photo12.avif) ;;
    resize) cmd=(vips thumbnail photo24.jpg "peer/photo24.jpg[Q=85]" 1920) ;;
    png) cmd=(vips copy photo12.jpg peer/photo12.png) ;;
    mp3) cmd=(lame --quiet -b 128 --cbr music.wav peer/music.mp3) ;;
    gif10) cmd=(ffmpeg -nostdin -loglevel error -y -i clip.mp4 -vf "fps=10,scale=640:-1" peer/clip10.gif) ;;
    gif30) cmd=(ffmpeg -nostdin -loglevel error -y -i clip.mp4 -vf "fps=30,scale=640:-1" peer/clip30.gif) ;;
    h264) cmd=(ffmpeg -nostdin -v error -y -i clip.mp4 "${x264[@]}" peer/clip.mp4) ;;
    vp9) cmd=(ffmpeg -nostdin -v error -y -i clip.mp4 -vf scale=1280:720:flags=bicubic -c:v libvpx-vp9 \
           -deadline realtime -cpu-used 6 -row-mt 1 -tile-columns 2 -b:v $bitrate \
           -force_key_frames "expr:gte(t,n_forced*2)" -c:a libopus -b:a 128000 -ar 48000 peer/clip.webm) ;;
    memory) cmd=(ffmpeg -nostdin -v error -y -i clip60.mp4 "${x264[@]}" peer/clip60.mp4) ;;
  esac
}
label() {
  case $1 in
    webp) echo "12 MP PNG → WebP q75 | cwebp" ;;
    avif) echo "12 MP PNG → AVIF q75 | avifenc" ;;
    resize) echo "24 MP JPEG → 1920 wide JPEG q85 | vips thumbnail" ;;
    png) echo "12 MP photo → PNG | vips" ;;
    mp3) echo "60 s music WAV → 128 kb/s MP3 | lame" ;;
    gif10) echo "10 s 1080p → 640 wide GIF, 10 fps | ffmpeg" ;;
    gif30) echo "10 s 1080p → 640 wide GIF, 30 fps | ffmpeg" ;;
    h264) echo "10 s 1080p → 720p H.264 MP4 | ffmpeg" ;;
    vp9) echo "10 s 1080p → 720p VP9 WebM | ffmpeg" ;;
    memory) echo "60 s 1080p → 720p H.264 MP4 | ffmpeg" ;;
  esac
}
target() {
  case $1 in
    resize|png) echo "≤ 1.00" ;; gif10) echo "≤ 0.80" ;; gif30) echo "≤ 1.00" ;;
    memory) echo "peak ≤ source + output + 150 MB" ;; *) echo "≤ 1.05" ;;
  esac
}
rows=(webp avif resize png mp3 gif10 gif30 h264 vp9)

declare -A mem
one() {  # one ROW SIDE: time one run, keep the peak memory of the last
  local row=$1 side=$2
  if [ "$side" = ours ]; then
    rm -rf "out/$row"; mkdir -p "out/$row"
    # shellcheck disable=SC2046
    run "$row.ours" "$corvelo" $(ours_cmd "$row")
  else
    peer_cmd "$row"
    run "$row.peer" "${cmd[@]}"
  fi
  mem[$row.$side]=$LAST_KB
}
for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds"
  for row in "${rows[@]}"; do
    if ((round % 2)); then one "$row" ours; one "$row" peer; else one "$row" peer; one "$row" ours; fi
  done
done
# The memory row runs once a side: a 60 s 1080p conversion takes a while.
one memory ours; one memory peer

med() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | median; }
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
ourfile() { ls "out/$1/"* 2>/dev/null | head -n 1; }

echo
echo "| Work | Peer | Corvelo | Peer | Ratio | Memory ratio | Target |"
echo "|---|---|---|---|---|---|---|"
for row in "${rows[@]}"; do
  ours=$(med "${times[$row.ours]}"); theirs=$(med "${times[$row.peer]}")
  echo "| $(label "$row") | ${ours} s | ${theirs} s | $(ratio "$ours" "$theirs") |" \
       "$(ratio "${mem[$row.ours]}" "${mem[$row.peer]}") | $(target "$row") |"
done

echo
echo "Sizes (bytes, Corvelo / peer):"
echo "  WebP $(size "$(ourfile webp)") / $(size peer/photo12.webp)$(cmp -s "$(ourfile webp)" peer/photo12.webp && echo ', same bytes')"
echo "  AVIF $(size "$(ourfile avif)") / $(size peer/photo12.avif)"
convert photo12.jpg peer/magick.png
echo "  PNG $(size "$(ourfile png)") / vips $(size peer/photo12.png) / ImageMagick $(size peer/magick.png)"
echo "  MP3 $(size "$(ourfile mp3)") / $(size peer/music.mp3)"

source_mb=$(awk -v b="$(size clip60.mp4)" 'BEGIN { printf "%.0f", b / 1048576 }')
output_mb=$(awk -v b="$(size "$(ourfile memory)")" 'BEGIN { printf "%.0f", b / 1048576 }')
echo
echo "Peak memory, 60 s 1080p → 720p MP4: Corvelo $((mem[memory.ours] / 1024)) MB," \
  "ffmpeg $((mem[memory.peer] / 1024)) MB; source $source_mb MB + output $output_mb MB + 150 MB" \
  "= $((source_mb + output_mb + 150)) MB"
