#pragma once
// What a source's container says about its video without decoding it: where
// its key frames are (a measured section that starts on one decodes nothing
// it does not encode) and how large each packet is (how much detail and
// motion each stretch holds, compared between stretches).
#include <vector>

#include "engine/bytes.hpp"

namespace corvelo {

struct SourcePacket {
  double time = 0;  // seconds on the source's timeline
  int bytes = 0;
  bool key = false;
};

struct SourceVideoIndex {
  std::vector<double> keyFrames;      // in order
  std::vector<SourcePacket> packets;  // in order of time
};

// The index of the video of an MP4 or QuickTime file, as its container
// lists it; empty for other containers, files without an index, or bytes
// that do not open.
SourceVideoIndex sourceVideoIndex(const MediaFile& file);

// The start a measured section is given for the wanted `start`: the latest
// key frame at most `reach` seconds before it and not before `earliest`,
// a hundredth of a second in so that no rounding puts it before that key
// frame; `start` itself when there is none.
double sectionStartNear(const std::vector<double>& keyFrames, double start, double earliest, double reach);

// How much the source's encoder spent on the pictures between `start` and
// `end`: the mean bytes of its frames there other than key frames (key
// frames say little about motion), or of all its frames when those are
// all key frames; 0 when the index has no frame there.
double sourceComplexity(const SourceVideoIndex& index, double start, double end);

}  // namespace corvelo
