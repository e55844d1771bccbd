#!/usr/bin/env bash
# The Debian package as a user receives it, checked without installing it:
# CPack makes it from the built tree, dpkg-deb reads its files and
# dependencies, and the program runs from an unpacked copy.
#   check.sh CPACK CPACK_CONFIG VERSION APP_ID
set -uo pipefail
cpack=$1 config=$2 version=$3 app_id=$4
source "$(dirname "$0")/../checks.sh"

if ! "$cpack" --config "$config" -B "$work/out" >cpack.log 2>&1; then
  cat cpack.log
  echo "not ok - cpack could not make the package"
  exit 1
fi
packages=(out/*.deb)
check "one package, named as Debian names them" "corvelo_${version}_$(dpkg --print-architecture).deb" \
  "$(basename -a "${packages[@]}" | paste -sd' ')"
deb=${packages[0]}
echo "# $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"

# Every file the package holds, each for a reason: anything else (a test
# program, a build tool, a static library, a header) fails the check.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >files.txt
allowed='^\./usr/(bin/corvelo|libexec/corvelo/corvelo-main|lib/([^/]+/)?corvelo/corvelo-window\.so'
allowed+="|share/applications/$app_id\.desktop|share/metainfo/$app_id\.metainfo\.xml"
allowed+="|share/icons/hicolor/256x256/apps/$app_id\.png|share/man/man1/corvelo\.1\.gz"
allowed+='|share/doc/corvelo/codec-licenses/[a-z0-9.+-]+\.txt)$'
check "the package holds nothing beyond the program and its data" "" "$(grep -Ev "$allowed" files.txt | paste -sd' ')"
for wanted in usr/bin/corvelo usr/libexec/corvelo/corvelo-main corvelo-window.so \
              "$app_id.desktop" "$app_id.metainfo.xml" "$app_id.png" man1/corvelo.1.gz \
              codec-licenses/libavcodec59.txt codec-licenses/libx264-164.txt; do
  check "the package holds $wanted" "1" "$(grep -c "/$wanted\$" files.txt)"
done

# Dependencies are the libraries the binaries link (from dpkg-shlibdeps),
# never a development package.
depends=$(dpkg-deb -f "$deb" Depends)
echo "# Depends: $depends"
names=" $(tr ',|' '  ' <<<"$depends" | sed 's/([^)]*)//g' | tr -s ' ') "
for library in libc6 libstdc++6 libavcodec59 libavformat59 libswscale6 libwebp7 libavif15 libheif1 \
               libmp3lame0 libre2-9 libcurl4 libgtk-4-1 libwebkitgtk-6.0-4 fonts-dejavu-core; do
  check "depends on $library" "yes" "$([[ "$names" == *" $library "* ]] && echo yes || echo no)"
done
check "depends on no development package" "" "$(tr ' ' '\n' <<<"$names" | grep -- '-dev$' | paste -sd' ')"

dpkg-deb -x "$deb" root
unresolved=""
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" == '177ELF' ]] || continue
  missing=$(ldd "$file" 2>&1 | grep 'not found' | awk '{print $1}' | paste -sd' ')
  [[ -z "$missing" ]] || unresolved+="${file#root}: $missing; "
done < <(find root -type f -print0)
check "every library the binaries need is found" "" "$unresolved"

entry=root/usr/share/applications/$app_id.desktop
check "the desktop entry starts the program on the PATH" "Exec=corvelo" "$(grep '^Exec=' "$entry")"
check "the desktop entry names the installed icon" "Icon=$app_id" "$(grep '^Icon=' "$entry")"
check "the manual page is a gzipped corvelo(1)" ".TH CORVELO 1" "$(zcat root/usr/share/man/man1/corvelo.1.gz | grep -m1 '^\.TH' | cut -d' ' -f1-3)"

# The unpacked program runs on its own: the launcher finds corvelo-main
# relative to itself, and the served files are inside the program.
corvelo=root/usr/bin/corvelo
check "the unpacked program prints its version" "$version" "$("$corvelo" --version 2>&1 | awk '{print $NF}')"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=15:duration=1 \
  -f lavfi -i sine=duration=1 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120 -frames:v 1 still.png
check "the unpacked program converts a clip" "clip.webm|vp9,opus" \
  "$("$corvelo" convert clip.mp4 -o clip.webm 2>&1)|$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 clip.webm 2>&1 | paste -sd,)"
check "the unpacked program converts a picture" "still.webp|RIFFWEBP" \
  "$("$corvelo" convert still.png -o still.webp 2>&1)|$(head -c 4 still.webp)$(tail -c +9 still.webp | head -c 4)"

echo "$passes passed, $failures failed"
exit $((failures > 0))
