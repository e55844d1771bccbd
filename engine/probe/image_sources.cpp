#include "engine/probe/image_sources.hpp"

#include "engine/failure.hpp"

namespace corvelo {

// GIF decoding and image inspection are not part of this build yet; both
// branches refuse the file plainly until they are.

ProbedSource probeGifSource(const MediaFile&) {
  throw Failure("Still images and GIF files are not available yet.");
}

ProbedSource probeStillImageSource(const MediaFile&) {
  throw Failure("Still images and GIF files are not available yet.");
}

}  // namespace corvelo
