#pragma once
// One added file in the workspace: its bytes, probed facts, output settings,
// run state and the addresses the page shows it by.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/bytes.hpp"
#include "engine/dispatch/conversion.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// Bytes the page reaches at "/blob/<id>".
struct BlobRef {
  std::string id;
  std::string mediaType;
  std::string url() const { return "/blob/" + id; }
};

// A finished output with the address it is previewed and downloaded from.
struct HeldOutput {
  ConversionResult output;
  BlobRef address;
};

struct SourceItem {
  std::string id;  // random UUID version 4
  std::string name;
  MediaFile file;  // the kept source bytes
  // kind, inputFormat, duration, width, height, audio, the optional measured
  // facts, the preview position (`cursor`, 0 when added) and `sequenceSeconds`.
  SourceFacts facts;
  std::optional<std::string> sourceToken;
  std::string analyticsSource = "user";  // "user", "sample" or "edited"
  std::optional<BlobRef> thumbnail;
  std::optional<BlobRef> preview;
  // What a still image's full picture is drawn from again (its own file, or a
  // PNG when only the codec worker could read it).
  std::optional<MediaFile> previewFile;
  std::optional<std::string> videoFormatNotice;
  OutputSettings settings;
  std::string status = "Ready";  // Ready, Queued, Exporting, Complete, Failed, Cancelled
  double progress = 0;
  std::optional<HeldOutput> result;
  std::optional<std::string> error;
  std::optional<nlohmann::json> estimate;

  std::int64_t fileSize() const { return file.bytes ? static_cast<std::int64_t>(file.bytes->size()) : 0; }
  double cursor() const { return facts.cursor.value_or(0); }
};

}  // namespace corvelo
