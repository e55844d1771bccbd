#!/usr/bin/env bash
# A phone's HDR clip to a 720p H.264 MP4: 10 s of 1080p 10-bit HEVC in
# BT.2020 HLG, converted with `corvelo convert` against ffmpeg doing the same
# conversion (zscale to linear light at 720p, tonemap, zscale to BT.709) with
# the same encoder settings; ffmpeg's usual order (tone mapping at 1080p,
# scaling last) is timed too. The same clip as 8-bit BT.709 SDR HEVC, through
# Corvelo, shows what the HDR conversion adds. Rounds alternate which program
# goes first; the table shows median wall times and CPU seconds.
# BENCH_ROUNDS sets the number of rounds (default 3).
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
corvelo=$(realpath "${1:-build/corvelo}")
rounds=${BENCH_ROUNDS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p out peer

# Moving detail with temporal grain, as HEVC at a phone-like 12 Mb/s.
footage() {  # footage OUT COLOUR-FILTERS PIXEL-FORMAT X265-COLOUR
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=30:d=10" \
    -vf "noise=alls=6:allf=t${2:+,$2},format=$3" -c:v libx265 -preset ultrafast -b:v 12M \
    -x265-params "log-level=error${4:+:$4}" -tag:v hvc1 "$1"
}
footage hlg.mp4 "zscale=t=arib-std-b67:p=bt2020:m=bt2020nc:tin=bt709:pin=bt709:min=bt709" yuv420p10le \
  "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc" || exit 1
footage sdr.mp4 "" yuv420p "colorprim=bt709:transfer=bt709:colormatrix=bt709" || exit 1

bitrate=3000000
ours=(--set resizeMode=width --set width=1280 --set videoBitrateMode=custom --set videoBitrate=$bitrate)
x264=(-c:v libx264 -preset veryfast -profile:v high -x264-params scenecut=0:force-cfr=1 -b:v $bitrate
      -force_key_frames "expr:gte(t,n_forced*2)" -color_primaries bt709 -color_trc bt709 -colorspace bt709
      -movflags +faststart)
linear="zscale=t=linear:p=709:npl=100,format=gbrpf32le,tonemap=mobius:param=0.9:desat=0"
to709="zscale=t=709:m=709:r=limited,format=yuv420p"

one() {  # one ROW
  case $1 in
    ours) rm -f out/hlg.mp4; run ours "$corvelo" convert hlg.mp4 -o out/ --set format=mp4 "${ours[@]}" ;;
    sdr) rm -f out/sdr.mp4; run sdr "$corvelo" convert sdr.mp4 -o out/ --set format=mp4 "${ours[@]}" ;;
    peer) run peer ffmpeg -nostdin -v error -y -i hlg.mp4 \
            -vf "zscale=w=1280:h=720:filter=bicubic:${linear#zscale=},$to709" "${x264[@]}" peer/same-order.mp4 ;;
    last) run last ffmpeg -nostdin -v error -y -i hlg.mp4 \
            -vf "$linear,$to709,scale=1280:-2" "${x264[@]}" peer/scale-last.mp4 ;;
  esac
}
rows=(ours peer last sdr)
for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds"
  if ((round % 2)); then order=("${rows[@]}"); else order=(peer ours sdr last); fi
  for row in "${order[@]}"; do one "$row"; done
done

med() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | median; }
ours_s=$(med "${times[ours]}")
echo
echo "| 10 s 1080p HLG HEVC → 720p H.264 | wall | CPU |"
echo "|---|---|---|"
echo "| corvelo convert | ${ours_s} s | $(med "${cpu[ours]}") s |"
echo "| ffmpeg, scaled in the first zscale | $(med "${times[peer]}") s | $(med "${cpu[peer]}") s |"
echo "| ffmpeg, tone-mapped at 1080p, scaled last | $(med "${times[last]}") s | $(med "${cpu[last]}") s |"
echo "| corvelo convert, the same clip as 8-bit SDR | $(med "${times[sdr]}") s | $(med "${cpu[sdr]}") s |"
echo
echo "Corvelo ÷ ffmpeg (same order): $(ratio "$ours_s" "$(med "${times[peer]}")") wall," \
  "$(ratio "$(med "${cpu[ours]}")" "$(med "${cpu[peer]}")") CPU (target ≤ 1.05)"
echo "Corvelo ÷ ffmpeg (scaled last): $(ratio "$ours_s" "$(med "${times[last]}")") wall"
echo "HDR ÷ SDR through Corvelo: $(ratio "$ours_s" "$(med "${times[sdr]}")") wall," \
  "$(ratio "$(med "${cpu[ours]}")" "$(med "${cpu[sdr]}")") CPU (target ≤ 1.15)"
