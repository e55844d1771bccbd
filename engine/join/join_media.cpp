// Placeholder bodies until the joining engine lands; each fails with a
// plain sentence.
#include "engine/join/join_media.hpp"

#include "engine/failure.hpp"

namespace corvelo {

namespace {
[[noreturn]] void notYet() { throw Failure("Turning images into a video clip is not available yet."); }
}  // namespace

bool isJoinVideo(const std::string& format) { return format == "mp4" || format == "webm"; }
bool isJoinVisual(const std::string& format) { return isJoinVideo(format) || format == "gif"; }
bool isJoinAudio(const std::string& format) {
  return format == "wav" || format == "mp3" || format == "m4a" || format == "ogg";
}
std::optional<std::string> selectionJoinKind(const std::vector<const SourceFacts*>&) { return std::nullopt; }
bool joinedAudio(const SourceFacts&, const OutputSettings&) { return false; }
std::int64_t defaultJoinBitrate(int, int) { return 0; }
OutputGeometry defaultJoinedFrame(const SourceFacts&, bool, int) { return {2, 2, "contain"}; }
OutputGeometry joinedFrameFor(const SourceFacts&, const OutputSettings&, const std::string&,
                              const std::optional<nlohmann::json>&, int) {
  return {2, 2, "contain"};
}
void checkJoinedFrame(const OutputGeometry&, bool, int) {}
ConversionResult joinMedia(const std::vector<JoinItem>&, const std::string&, const ProgressCallback&,
                           const CancelToken&, std::int64_t, int, double, const JoinOptions&) {
  notYet();
}
ConversionResult encodeVisualClip(const ConversionSource&, const OutputSettings&, const ProgressCallback&,
                                  const CancelToken&) {
  notYet();
}
SlideshowResult combineImages(const std::vector<JoinItem>&, const SlideshowOptions&, const ProgressCallback&,
                              const CancelToken&) {
  notYet();
}
std::int64_t joinedSizeEstimate(const SourceFacts&, const OutputSettings&) { return 0; }

}  // namespace corvelo
