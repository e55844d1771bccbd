#include "workspace/preview/editor_tabs.hpp"

namespace corvelo {
namespace {

// The background fields matter where the output has a canvas that can show
// padding or transparency: pictures, GIFs from clips, and clips made from
// pictures.
bool backgroundApplies(const SourceItem& item) {
  const SourceFacts& facts = item.facts;
  const OutputFormat format = item.settings.format;
  if (facts.width > 0 && isImageFormat(format)) return true;
  if (format == OutputFormat::gif && facts.kind == SourceKind::video) return true;
  return isVideoFormat(format) && (isStillImage(facts) || isAnimatedGif(facts));
}

}  // namespace

bool isImageClip(const SourceItem& item) {
  return isStillImage(item.facts) && isVideoFormat(item.settings.format);
}

std::vector<std::string> editorTabs(const SourceItem& item) {
  const SourceFacts& facts = item.facts;
  const OutputFormat format = item.settings.format;
  std::vector<std::string> tabs;
  if (isStillImage(facts)) {
    tabs = {"Resize"};
  } else if (facts.kind == SourceKind::audio || isAudioFormat(format)) {
    tabs = {"Trim"};
  } else {
    tabs = {"Trim", "Resize"};
    if (facts.audio && isVideoFormat(format)) tabs.push_back("Audio");
  }
  if (backgroundApplies(item)) tabs.push_back("Background");
  return tabs;
}

}  // namespace corvelo
