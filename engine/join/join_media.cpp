// Placeholder bodies until the joining engine lands; each fails with a
// plain sentence.
#include "engine/join/join_media.hpp"

#include "engine/failure.hpp"

namespace corvelo {

namespace {
[[noreturn]] void notYet() { throw Failure("Turning images into a video clip is not available yet."); }
}  // namespace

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

}  // namespace corvelo
