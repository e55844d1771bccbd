#pragma once
// Converting the audio of one source to a constant-bitrate MP3 file: the
// source is decoded and rendered to float samples here, LAME encodes them on
// a worker thread as they come, and the encoded bytes are decoded again as
// they come to check the file's length.
#include <cstdint>
#include <span>
#include <string>

#include "engine/bytes.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

struct Mp3Output {
  SharedBytes bytes;
  std::string mimeType;  // "audio/mpeg"
};

// Reads the item's `audio`, `duration` and `audioRate`, and the settings'
// `start`, `end`, `layers`, `audioChannels`, `audioSampleRate` and the fields
// of audioBitrateFor. Fails with the user's sentence; a raised `cancel`
// ends it with Cancelled("Aborted"). `onProgress` receives the encoder's
// progress from the worker thread.
Mp3Output encodeMp3(const SourceFacts& item, const OutputSettings& settings, std::span<const std::uint8_t> audioSource,
                    const ProgressCallback& onProgress, const CancelToken& cancel);

}  // namespace corvelo
