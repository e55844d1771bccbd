#pragma once
// The heavy part of adding one file, run as a job: probing, default
// settings, and the pictures the queue shows.
#include <optional>

#include "engine/bytes.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {

// Thumbnails are this wide.
inline constexpr int kThumbnailWidth = 160;

struct PreparedSource {
  ProbedSource probed;  // facts, the file to keep and its notice
  NewItemSettings settings;
  std::optional<EncodedFile> thumbnail;
  // A still image's decodable full picture; audio and video preview their file.
  std::optional<MediaFile> stillPreview;
};

// Fails with the sentence the message line shows for this file.
PreparedSource prepareSource(const MediaFile& file);

}  // namespace corvelo
