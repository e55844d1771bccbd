#pragma once
// The output formats an item can be converted to, with their key, chooser
// label, file extension and media type.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvelo {

enum class OutputFormat { mp4, webm, gif, png, jpg, webp, avif, ico, mp3, m4a, wav, ogg };

// The groups used throughout the engine; "gif" stands alone.
enum class FormatGroup { video, gif, image, audio };

struct FormatInfo {
  OutputFormat format;
  std::string_view key;        // "mp4": the lower-case extension, also the JSON value
  std::string_view label;      // "MP4 video · H.264"
  std::string_view extension;  // without the dot
  std::string_view mimeType;
  FormatGroup group;
};

// Every format, in the order of the table above (mp4 first, ogg last).
std::span<const FormatInfo> allFormats();
const FormatInfo& formatInfo(OutputFormat format);

std::string_view formatKey(OutputFormat format);
// The key in capitals, as messages name a format ("MP4").
std::string upperFormatKey(OutputFormat format);
// The format with this exact key, or nothing.
std::optional<OutputFormat> formatFromKey(std::string_view key);

FormatGroup formatGroupOf(OutputFormat format);
bool isVideoFormat(OutputFormat format);  // mp4, webm
bool isAudioFormat(OutputFormat format);  // mp3, m4a, wav, ogg
bool isImageFormat(OutputFormat format);  // png, jpg, webp, avif, ico

}  // namespace corvelo
