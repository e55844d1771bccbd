// The joined preview: one second of the joined output around the joined
// cursor, encoded 350 ms after the last change of the configuration or the
// position, beside the same second of the items without their edits, and a
// still of each at the cursor. A newer request cancels the older one; late
// results are dropped.
#include <algorithm>
#include <cstdio>

#include "engine/estimate/preview_stills.hpp"
#include "engine/failure.hpp"
#include "engine/settings/encoder_capabilities.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/joined/joined_output.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

constexpr std::chrono::milliseconds kSectionWait{350};
constexpr double kSectionSeconds = 1;
constexpr int kReferenceLongestSide = 960;
constexpr double kLastFrameSlack = 0.02;  // a still is taken at least this far before the section end

// The section at the cursor: one second, kept within the joined range.
JoinWindow sectionAt(const JoinedView& view, double cursor) {
  const double start = std::max(view.rangeStart, std::min(cursor, view.rangeEnd - kSectionSeconds));
  return {start, std::min(view.rangeEnd, start + kSectionSeconds)};
}

// Both encodings of the section and their stills at the cursor.
struct SectionEncodings {
  ConversionResult output;
  ConversionResult reference;
  Bytes outputStill;
  Bytes referenceStill;
};

// The original side plays in MP4, or in WebM where the output is WebM or
// H.264 cannot be encoded.
std::string referenceFormat(const std::string& format) {
  const bool webm = format == "webm" || (format == "gif" && !platformCanEncode(EncoderCodec::h264));
  return webm ? "webm" : "mp4";
}

// The frame `seconds` into an encoded section, as a PNG.
Bytes sectionStill(const ConversionResult& encoded, bool gif, double seconds, double length, FrameSize size) {
  if (gif) return gifFramePng(*encoded.blob, seconds);
  return videoStillPng(*encoded.blob, seconds, length, size);
}

}  // namespace

void WorkspaceSession::refreshJoinedSection() {
  const JoinedView view = deriveJoined(state_);
  std::string key;
  if (view.active() && view.visual() && view.canvas && isBatchView(state_) && !isBusy(state_)) {
    // The stills are taken at the cursor, which may move inside the last second.
    const JoinWindow window = sectionAt(view, state_.joinedCursor);
    char at[64];
    std::snprintf(at, sizeof at, "%.3f %.3f", window.start, state_.joinedCursor);
    key = joinedKey(state_, view) + "\n" + at;
  }
  if (key == sectionKey_) return;
  sectionKey_ = key;
  sectionTimer_.cancel();
  sectionCancel_.cancel();
  state_.joinedSection.loading = false;
  state_.joinedSection.error.reset();
  if (key.empty()) return;
  if (state_.joinedSection.shown && state_.joinedSection.shown->key == key) return;
  CancelToken cancel;
  sectionCancel_ = cancel;
  state_.joinedSection.loading = true;
  sectionTimer_ = core_.after(kSectionWait, [this, key, cancel] { startJoinedSection(key, cancel); });
}

void WorkspaceSession::startJoinedSection(const std::string& key, const CancelToken& cancel) {
  if (cancel.cancelled() || sectionKey_ != key) return;
  const JoinedView view = deriveJoined(state_);
  const std::optional<SourceItem> record = joinedRecord(state_, view);
  if (!record || !view.canvas) return;
  const JoinWindow window = sectionAt(view, state_.joinedCursor);
  JoinOptions options = joinedOptions(state_, view, *record, window);
  JoinOptions referenceOptions;
  referenceOptions.window = window;
  referenceOptions.reference = true;
  if (view.reference) referenceOptions.frame = defaultJoinedFrame(view.reference->facts, false, kReferenceLongestSide);
  const double length = window.end - window.start;
  const double offset = std::max(0.0, std::min(state_.joinedCursor - window.start, length - kLastFrameSlack));
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  core_.runJob(
      [items = joinItems(state_), format = view.outputFormat, seconds = state_.sequence.seconds, options,
       referenceOptions, offset, length, cancel] {
        SectionEncodings made;
        made.output = joinMedia(items, format, [](double) {}, cancel, kJoinByteBudget, kJoinLongestSide, seconds, options);
        made.reference = joinMedia(plainCopies(items), referenceFormat(format), [](double) {}, cancel, kJoinByteBudget,
                                   kJoinLongestSide, seconds, referenceOptions);
        const OutputGeometry& canvas = *options.frame;
        made.outputStill = sectionStill(made.output, format == "gif", offset, length, {canvas.width, canvas.height});
        const OutputGeometry& plain = referenceOptions.frame ? *referenceOptions.frame : canvas;
        made.referenceStill = sectionStill(made.reference, false, offset, length, {plain.width, plain.height});
        return made;
      },
      [this, alive, generation, key, cancel, window](JobOutcome<SectionEncodings> outcome) {
        if (alive.expired() || stale(generation) || cancel.cancelled() || sectionKey_ != key) return;
        JoinedSectionPreview& preview = state_.joinedSection;
        preview.loading = false;
        try {
          SectionEncodings made = outcome.take();
          releaseJoinedSection();
          auto png = [](Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); };
          preview.shown = JoinedSection{key,
                                        holdBytes(made.output.blob, made.output.mimeType),
                                        holdBytes(made.reference.blob, made.reference.mimeType),
                                        holdBytes(png(std::move(made.outputStill)), "image/png"),
                                        holdBytes(png(std::move(made.referenceStill)), "image/png"),
                                        window.start,
                                        window.end};
          preview.error.reset();
        } catch (const Cancelled&) {
          return;
        } catch (const std::exception& failure) {
          preview.error = std::string("Error: ") + failure.what();
        }
        changed();
      });
}

void WorkspaceSession::releaseJoinedSection() {
  if (const auto& shown = state_.joinedSection.shown) {
    for (const BlobRef& blob : {shown->clip, shown->originalClip, shown->output, shown->original}) releaseBlob(blob);
  }
}

}  // namespace corvelo
