/*
 * Decides in two steps: the source's kind must suit the format's group, then "m4a" and "ogg" also
 * need their encoder. The h264 and vp9 flags play no part in the answer.
 */
#include "engine/settings/format_choice.hpp"

namespace corvelo {
namespace {

bool groupSuits(const SourceFacts& item, FormatGroup group, bool inStillSlideshow) {
  switch (item.kind) {
    case SourceKind::video:
      // Passes every group but audio at once, so sound matters only for audio formats.
      return group != FormatGroup::audio || (item.audio && !isAnimatedGif(item));
    case SourceKind::image:
      return group == FormatGroup::video || group == FormatGroup::image ||
             (group == FormatGroup::gif && inStillSlideshow);
    case SourceKind::audio:
      return group == FormatGroup::audio;
  }
  return false;
}

}  // namespace

bool sourceTakesFormat(const SourceFacts& item, OutputFormat format, bool inStillSlideshow,
                       const EncoderCapabilities& encoders) {
  if (!groupSuits(item, formatGroupOf(format), inStillSlideshow)) return false;
  if (format == OutputFormat::m4a) return encoders.aac;
  if (format == OutputFormat::ogg) return encoders.opus;
  return true;
}

}  // namespace corvelo
