// Exporting the joined output or the combined images as one file, through
// the joined run of run control.
#include "workspace/joined/joined_output.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {

// Checks the state, then hands run control a producer that owns all it needs. An export that
// cannot start calls done at once, and otherwise done travels on with the run.
void WorkspaceSession::exportJoined(std::function<void()> done) {
  // Holds done by reference, which is fine because it is called before done is moved away below.
  auto ignored = [&done] {
    if (done) done();
  };
  if (state_.exporting || state_.adding) return ignored();
  const JoinedView view = deriveJoined(state_);
  std::optional<SourceItem> record = joinedRecord(state_, view);
  if (!record) return ignored();
  if (auto refusal = joinedRefusal(state_, view)) {
    state_.message = *refusal;
    changed();
    return ignored();
  }
  std::string key = joinedKey(state_, view);
  std::vector<JoinItem> items = joinItems(state_);
  CombinedProducer produce;
  if (combinedGifBySlides(state_, view)) {
    std::optional<ConversionResult> ready = readyCombined(key);
    // The options exist here, since joinedRefusal has already turned away a combined view without
    // them.
    SlideshowOptions options = *slideshowOptions(state_, view);
    produce = [items = std::move(items), options, ready](const ProgressCallback& onProgress, const CancelToken& signal) {
      if (ready) return *ready;
      return combineImages(items, options, onProgress, signal).output;
    };
  } else {
    // A file already made under the same key is returned as it is, first from the audio
    // comparison, then from the file encoded ahead.
    std::optional<ConversionResult> ready = readyJoinedAudio(key);
    if (!ready) ready = readyCombined(key);
    JoinOptions options = joinedOptions(state_, view, *record, JoinWindow{view.rangeStart, view.rangeEnd});
    produce = [items = std::move(items), format = view.outputFormat, seconds = state_.sequence.seconds, options,
               ready](const ProgressCallback& onProgress, const CancelToken& signal) {
      if (ready) return *ready;
      return joinMedia(items, format, onProgress, signal, kJoinByteBudget, kJoinLongestSide, seconds, options);
    };
  }
  exportCombinedOutput(std::move(*record), std::move(produce), std::move(key), std::move(done));
}

}  // namespace corvelo
