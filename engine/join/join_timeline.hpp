#pragma once
// The joined timeline: each item's segment laid end to end, the window cut
// from it, and the length limits of the output format, all checked before
// anything is opened or decoded.
#include <string>
#include <vector>

#include "engine/join/join_media.hpp"

namespace corvelo {

struct JoinSegment {
  double from = 0;         // on the joined timeline
  double to = 0;
  double sourceStart = 0;  // on the item's own timeline
};

struct JoinTimeline {
  std::vector<JoinSegment> segments;  // one per item, in order
  double total = 0;
  JoinWindow window;  // [start, end) of the joined timeline that is output
  double length() const { return window.end - window.start; }
};

// One segment's cut by the window, with e0/e1 on the joined timeline.
struct JoinCut {
  double start = 0;        // e0
  double end = 0;          // e1
  double offset = 0;       // output time of e0
  double sourceStart = 0;  // item time of e0
  double length() const { return end - start; }
};

// Fails with "Invalid trim range for {name}." for the first bad segment and
// "Choose a valid joined trim." for a bad window. A still image lasts its
// own duration, else `imageSeconds`.
JoinTimeline joinTimeline(const std::vector<JoinItem>& items, double imageSeconds,
                          const std::optional<JoinWindow>& window);

// The segment cut to the window, or nothing when none of it is inside.
std::optional<JoinCut> cutToWindow(const JoinSegment& segment, const JoinWindow& window);

// "Join up to {limit} seconds total for {FORMAT} output." and, for GIF at
// `fps`, the 300-frame sentence.
void checkJoinLength(double seconds, const std::string& format, int fps);

}  // namespace corvelo
