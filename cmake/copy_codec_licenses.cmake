# Copies the licence texts of the codec libraries the program links, from the
# copyright files of their Debian packages, into OUT as NAME.txt.
set(CODEC_PACKAGES
  libavcodec59 libavformat59 libavutil57 libswscale6 libswresample4
  libx264-164 libvpx7 libopus0 libwebp7 libavif15 libaom3 libdav1d6
  libmp3lame0 libheif1 libjpeg62-turbo libpng16-16 libspng0)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
foreach(package IN LISTS CODEC_PACKAGES)
  set(copyright /usr/share/doc/${package}/copyright)
  if(EXISTS ${copyright})
    configure_file(${copyright} ${OUT}/${package}.txt COPYONLY)
  endif()
endforeach()
