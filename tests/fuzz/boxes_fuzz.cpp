// libFuzzer target for our own reading of ISO base media boxes (MP4,
// QuickTime, AVIF and HEIC): the box walk, nested into every box it finds,
// the container signatures and the track header search.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/probe/box_walk.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/probe/track_headers.hpp"

namespace {

void walk(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to, int depth, int& boxes) {
  if (depth > 8) return;
  for (const corvelo::Box& box : corvelo::walkBoxes(bytes, from, to)) {
    if (box.start < from || box.contentStart > box.end || box.end > to || box.end > bytes.size()) __builtin_trap();
    if (++boxes > 4096) return;
    // "meta" holds a version and flags before its children.
    const std::uint64_t children = box.contentStart + (box.type == "meta" ? 4 : 0);
    if (children < box.end) walk(bytes, children, box.end, depth + 1, boxes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  int boxes = 0;
  walk(bytes, 0, size, 0, boxes);
  corvelo::recognizeContainer(bytes);
  const std::uint32_t wanted[] = {1, 2};
  if (auto tracks = corvelo::findTrackHeaders(bytes, wanted)) {
    for (const auto& track : *tracks) {
      if (track.flagsOffset >= size || track.trakStart >= size) __builtin_trap();
    }
  }
  return 0;
}
