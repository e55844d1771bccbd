#pragma once
// What an encoded video section is made of: its key frame, the frames
// that follow it, the sound and what the container adds. The estimate of a
// longer export scales each part by how often the export has it.
#include <cstdint>
#include <span>
#include <vector>

namespace corvelo {

struct SectionParts {
  double keyFrames = 0;  // bytes of the video's key frames, without `once`
  int keyFrameCount = 0;
  double otherFrames = 0;  // bytes of the video's other frames
  int otherFrameCount = 0;
  double otherFrameMedian = 0;  // bytes of the middle one of the other frames by size
  std::vector<int> otherFrameSizes;  // bytes of each of the other frames, in order
  // The other frames' last quarter in bytes over their first quarter: well
  // above 1 while the encoder's rate control is still raising its spending.
  double growth = 1;
  double audio = 0;  // bytes of the sound
  int packets = 0;   // of every stream
  // Bytes a file has once however long it is: the container's headers and
  // what the encoder writes into its first frame only (x264 describes its
  // settings there).
  double once = 0;
  // What the container adds for each packet, in its tables or block headers.
  double containerPerPacket = 0;
};

// The parts of an encoded MP4 or WebM file, read from its packets.
SectionParts sectionPartsOf(std::span<const std::uint8_t> file);

}  // namespace corvelo
