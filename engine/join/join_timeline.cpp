/*
 * Lays the items end to end on one timeline, picks the window to output and checks lengths against
 * the format. joinTimeline() validates each range while summing the lengths, cutToWindow() then
 * maps a segment's visible part to both output time and item time, and checkJoinLength() works on
 * a length alone.
 */
#include "engine/join/join_timeline.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

constexpr double kWindowSlack = 1e-8;
// A trim may run up to 20 ms past the stated duration: on a 4 s file 4.015 passes and 4.03 fails.
constexpr double kSourceSlack = 0.02;
constexpr double kShortestImage = 0.1;
constexpr double kLongestImage = 10;

std::string upper(const std::string& text) {
  std::string out = text;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

JoinTimeline joinTimeline(const std::vector<JoinItem>& items, double imageSeconds,
                          const std::optional<JoinWindow>& window) {
  JoinTimeline timeline;
  double at = 0;
  for (const JoinItem& item : items) {
    const SourceFacts& facts = item.source.facts;
    double start = 0;
    double end = 0;
    if (isStillImage(facts)) {
      // A still image lasts its own duration when the workspace gave it one.
      end = facts.sequenceSeconds.value_or(imageSeconds);
    } else {
      start = item.settings.start;
      end = item.settings.end;
    }
    const bool finite = std::isfinite(start) && std::isfinite(end);
    bool valid = finite && start >= 0 && end > start;
    if (valid && isStillImage(facts)) {
      // Both limits are inclusive, so an image of exactly 10 s is accepted.
      valid = end - start >= kShortestImage && end - start <= kLongestImage;
    } else if (valid) {
      valid = end <= facts.duration + kSourceSlack;
    }
    if (!valid) throw Failure("Invalid trim range for " + item.source.file.name + ".");
    // `from` is the sum of all earlier lengths: a 1–3 s trim followed by a 2 s image gives
    // segments 0–2 and 2–4.
    timeline.segments.push_back({at, at + (end - start), start});
    at += end - start;
  }
  timeline.total = at;
  timeline.window = window.value_or(JoinWindow{0, at});
  const JoinWindow& w = timeline.window;
  // The negated comparisons also reject NaN, for which every comparison is false. An empty item
  // list fails here too, since its default window has no length.
  if (!(w.end - w.start > 0) || !(w.start >= 0) || !(w.end <= at + kWindowSlack)) {
    throw Failure("Choose a valid joined trim.");
  }
  return timeline;
}

std::optional<JoinCut> cutToWindow(const JoinSegment& segment, const JoinWindow& window) {
  const double e0 = std::max(window.start, segment.from);
  const double e1 = std::min(window.end, segment.to);
  // Segments that only touch the window's edge, or overlap it by rounding noise, count as outside.
  if (e1 - e0 <= kWindowSlack) return std::nullopt;
  // For a segment at 0–2 that starts 1 s into its source, the window 1.5–5 gives a cut of 1.5–2,
  // output offset 0 and source time 2.5.
  return JoinCut{e0, e1, e0 - window.start, segment.sourceStart + (e0 - segment.from)};
}

void checkJoinLength(double seconds, const std::string& format, int fps) {
  const bool gif = format == "gif";
  const double limit = gif ? kJoinGifSeconds : isJoinVideo(format) ? kJoinVideoSeconds : kJoinAudioSeconds;
  // A length exactly at the limit passes.
  if (seconds > limit) {
    throw Failure("Join up to " + std::to_string(static_cast<int>(limit)) + " seconds total for " + upper(format) +
                  " output.");
  }
  // Sums of segment lengths carry rounding noise; 10 s at 30 fps is 300 frames.
  if (gif && std::ceil(seconds * fps - kWindowSlack) > kJoinGifFrames) {
    throw Failure("GIF exports are limited to 300 frames. Shorten the trim or lower the frame rate.");
  }
}

}  // namespace corvelo
