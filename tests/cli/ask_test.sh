#!/usr/bin/env bash
# `corvelo ask` as a script would use it: settings requests measured against
# their limit, the on-device edits, a GIF meme of a clip, and a generative
# edit that uploads nothing without --yes, run against the stand-in provider
# in tests/stand-ins.
stand_in=$(realpath "$(dirname "$0")/../stand-ins/image_edit_provider.mjs")
source "$(dirname "$0")/check.sh" "$1"
node=${NODE:-node}

# No settings file of the user's is read here.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
unset CORVELO_IMAGE_EDIT_URL CORVELO_IMAGE_EDIT_KEY CORVELO_IMAGE_EDIT_MODEL CORVELO_IMAGE_EDIT_ALLOW_LOOPBACK_HTTP
mkdir -p "$HOME"

ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=640x480,noise=alls=12:allf=u" -frames:v 1 -q:v 2 photo.jpg
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=10:duration=2 -c:v libx264 -pix_fmt yuv420p clip.mp4

mkdir out
out=$("$corvelo" ask photo.jpg "Can you please make it under 20 KB as webp?" -o out/ 2>&1)
check "a size limit prints what the rules understood" \
  "Built-in rules parsed the prompt on this device. Matched settings: under 20,000 bytes per image, export as WEBP. 0 API tokens." \
  "$(printf '%s\n' "$out" | head -n 1)"
written=$(printf '%s\n' "$out" | tail -n 1)
check "the output is written into the folder" "out/photo-corvelo.webp" "$written"
check "the output is WebP" "webp" "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$written")"
check "the output is under the limit" "yes" "$([[ $(stat -c %s "$written") -lt 20000 ]] && echo yes || echo no)"
again=$("$corvelo" ask photo.jpg "under 20 KB as webp" -o out/ 2>/dev/null | tail -n 1)
check "an existing file is never replaced" "out/photo-corvelo (2).webp" "$again"

"$corvelo" ask photo.jpg "export as png at 200 px wide" -o small.png >/dev/null 2>&1
check "format and width without a limit" "png,200" \
  "$(ffprobe -v error -show_entries stream=codec_name,width -of csv=p=0 small.png)"

check "a lighting boost is made on the device" "out/photo-enhance.png" \
  "$("$corvelo" ask photo.jpg "enhance lighting" -o out/ 2>/dev/null | tail -n 1)"

meme=$("$corvelo" ask clip.mp4 "make this a gif meme with the text: hello" -o out/ 2>/dev/null | tail -n 1)
check "a meme request on a clip makes the GIF" "gif" "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$meme")"

while IFS='|' read -r request expected; do
  message=$("$corvelo" ask photo.jpg "$request" -o out/ 2>&1 | tail -n 1); status=$?
  check "\"$request\" is refused with its sentence" "$expected" "$message"
done <<'CASES'
hello there|Try “under 250 KB”, “enhance lighting”, or “replace the sky with a sunset”.
under 0 KB|Enter a positive size limit.
under 1 KB as png|The test encodes missed the limit. Try a smaller width or a different format.
100000 px wide as png|JPEG and PNG output supports up to 16,384px per side and 64 megapixels. Choose a smaller output size.
make this a gif meme with the text: hi|Open a video or animated GIF individually to make a GIF meme.
CASES
"$corvelo" ask photo.jpg "under 20 KB" >/dev/null 2>&1; check "a missing -o is a usage error" "2" "$?"

# The stand-in provider records what reaches it.
"$node" "$stand_in" > provider.txt &
provider_pid=$!
trap 'kill "$provider_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [[ -s provider.txt ]] && break; sleep 0.1; done
base=$(head -n 1 provider.txt)
received() { python3 -c 'import sys, urllib.request; print(urllib.request.build_opener(urllib.request.ProxyHandler({})).open(sys.argv[1]).read().decode())' "${base%/v1}/requests"; }
uploads() { received | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'; }

message=$("$corvelo" ask photo.jpg "replace the sky with a sunset" -o out/ 2>&1); status=$?
check "a generative edit without --yes uploads nothing" "0" "$(uploads)"
check "and says how to confirm" "yes" "$(grep -q 'Nothing was uploaded. Run the same command with --yes' <<<"$message" && echo yes || echo no)"
check "and exits 1" "1" "$status"

message=$("$corvelo" ask photo.jpg "replace the sky with a sunset" -o out/ --yes 2>&1 | tail -n 1)
check "without a provider the sentence names the variables" "yes" \
  "$(grep -q 'CORVELO_IMAGE_EDIT_URL' <<<"$message" && echo yes || echo no)"

export CORVELO_IMAGE_EDIT_URL="$base" CORVELO_IMAGE_EDIT_KEY=test-key-5b1e CORVELO_IMAGE_EDIT_MODEL=stand-in
message=$("$corvelo" ask photo.jpg "replace the sky with a sunset" -o out/ --yes 2>&1 | tail -n 1)
check "plain http to a provider needs the test allowance" "The image-edit address must start with https://." "$message"

export CORVELO_IMAGE_EDIT_ALLOW_LOOPBACK_HTTP=1
out=$("$corvelo" ask photo.jpg "replace the sky with a sunset" -o out/ --yes 2>&1)
check "the confirmed edit is written" "out/photo-ai-edit.png" "$(printf '%s\n' "$out" | tail -n 1)"
check "the provider's line is printed" "yes" \
  "$(grep -q 'AI API: OpenAI · stand-in · photo.jpg. Returned an edited PNG. 1056 API tokens (1000 input, 56 output).' <<<"$out" && echo yes || echo no)"
check "the key is printed nowhere" "no" "$(grep -q test-key-5b1e <<<"$out" && echo yes || echo no)"
check "one upload: the picture, the request and the model" "image:source.png:image/png,prompt,model" \
  "$(received | python3 -c 'import json,sys; r=json.load(sys.stdin); print(",".join(":".join(x for x in (f["name"], f.get("filename"), f.get("type")) if x) for f in r[-1]["fields"]))')"

echo "$passes passed, $failures failed"
exit $((failures > 0))
