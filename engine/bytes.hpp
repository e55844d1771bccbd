#pragma once
// Media bytes held in memory. Whole files are shared, never copied, between
// the workspace, jobs and the channel.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace corvelo {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

// One file as the engine receives it: its name, media type and bytes.
struct MediaFile {
  std::string name;
  std::string mimeType;  // may be empty
  SharedBytes bytes;
  std::int64_t modifiedMs = 0;  // milliseconds since the epoch, 0 when unknown

  std::span<const std::uint8_t> view() const {
    return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
  }
};

// A finished file made in memory: an encoded picture, an archive, a clip.
struct EncodedFile {
  Bytes bytes;
  std::string mimeType;
};

}  // namespace corvelo
