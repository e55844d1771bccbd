#!/usr/bin/env bash
# Layered exports on the path a user takes (`corvelo convert`), against the
# same export without layers and against ffmpeg's drawtext, overlay and
# subtitles filters doing the same work: a 10 s 1080p clip to 720p MP4 with
# a caption, a PNG logo and burned-in subtitles; and a 60 s clip with a 60 s
# music bed mixed in, against the unlayered export. Each round starts with a
# different command (BENCH_ROUNDS rounds, default 5); medians and ratios are
# printed.
set -euo pipefail
corvelo=$(realpath "${1:-build/corvelo}")
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
rounds=${BENCH_ROUNDS:-5}

ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -ac 2 \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest clip.mp4
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=60" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -ac 2 \
  -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest long.mp4
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=60" -ac 2 bed.wav
ffmpeg -nostdin -v error -f lavfi -i "color=red@0.8:size=256x128,format=rgba" -frames:v 1 logo.png
for i in $(seq 0 9); do
  printf '%d\n00:00:%02d,000 --> 00:00:%02d,800\nSubtitle line %d of the talk\n\n' $((i + 1)) "$i" "$i" $((i + 1))
done > talk.srt

video=(--set format=mp4 --set resizeMode=width --set width=1280 --set videoBitrateMode=custom
       --set videoBitrate=3000000 --set audioBitrate=128000)
layers='[{"kind":"text","text":"Corvelo caption","anchor":"top-center","size":6},
         {"kind":"image","file":"logo.png","anchor":"top-right","width":15},
         {"kind":"subtitles","file":"talk.srt"}]'
keys=(-force_key_frames "expr:gte(t,n_forced*2)")
peer=(ffmpeg -nostdin -v error -y -i clip.mp4 -i logo.png -filter_complex
      "[0:v]scale=1280:720:flags=bicubic,drawtext=text='Corvelo caption':font=sans-serif:fontsize=43:fontcolor=white:shadowcolor=black:shadowx=2:shadowy=2:x=(w-text_w)/2:y=36,subtitles=talk.srt[v];[1:v]scale=192:-1[logo];[v][logo]overlay=W-w-64:36"
      -c:v libx264 -preset veryfast -profile:v high -x264-params scenecut=0:force-cfr=1 -b:v 3000000 -r 30
      "${keys[@]}" -c:a aac -b:a 128000 -movflags +faststart)


echo "10 s 1080p → 720p MP4: caption + PNG logo + subtitles ($rounds rounds, each starting with another command)"
captioned() {
  case $1 in
    plain) run plain "$corvelo" convert clip.mp4 -o out/plain.mp4 "${video[@]}" ;;
    layered) run layered "$corvelo" convert clip.mp4 -o out/layered.mp4 "${video[@]}" --set layers="$layers" ;;
    ffmpeg) run ffmpeg "${peer[@]}" out/peer.mp4 ;;
  esac
}
order=(plain layered ffmpeg)
for round in $(seq "$rounds"); do
  rm -rf out && mkdir out
  for k in 0 1 2; do captioned "${order[(round + k) % 3]}"; done
done
for name in plain layered ffmpeg; do
  printf '  %-28s median %6.2f s   (%s)\n' "$name" "$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)" "${times[$name]}"
done
p=$(tr ' ' '\n' <<<"${times[plain]}" | grep . | median)
l=$(tr ' ' '\n' <<<"${times[layered]}" | grep . | median)
f=$(tr ' ' '\n' <<<"${times[ffmpeg]}" | grep . | median)
echo "  layered ÷ plain $(ratio "$l" "$p") (goal ≤ 1.15), layered ÷ ffmpeg $(ratio "$l" "$f") (goal ≤ 1.00)"

echo "60 s 720p clip with a 60 s music bed mixed in, to M4A and to MP4 ($rounds rounds, alternating)"
bed='[{"kind":"audio","file":"bed.wav","gain":0.5}]'
bedded() {  # bedded FORMAT plain|bed
  local extra=()
  [[ $2 == bed ]] && extra=(--set layers="$bed")
  run "$1-$2" "$corvelo" convert long.mp4 -o "out/$2.$1" --set format="$1" --set audioBitrate=128000 "${extra[@]}"
}
for round in $(seq "$rounds"); do
  rm -rf out && mkdir out
  # Odd rounds run the plain export first, even rounds the one with the bed.
  for format in m4a mp4; do
    if ((round % 2)); then bedded $format plain; bedded $format bed; else bedded $format bed; bedded $format plain; fi
  done
done
for name in m4a-plain m4a-bed mp4-plain mp4-bed; do
  printf '  %-28s median %6.2f s   (%s)\n' "$name" "$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)" "${times[$name]}"
done
a=$(tr ' ' '\n' <<<"${times[m4a-plain]}" | grep . | median)
b=$(tr ' ' '\n' <<<"${times[m4a-bed]}" | grep . | median)
c=$(tr ' ' '\n' <<<"${times[mp4-plain]}" | grep . | median)
d=$(tr ' ' '\n' <<<"${times[mp4-bed]}" | grep . | median)
echo "  music bed ÷ plain: M4A $(ratio "$b" "$a"), MP4 $(ratio "$d" "$c") (goal ≤ 1.10)"
