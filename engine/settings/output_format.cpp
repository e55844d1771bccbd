/*
 * Holds one constant table describing every output format and answers all questions about formats
 * from it. Lookup by enumerator is a direct index, so the rows must follow the enumeration, which
 * a compile-time check enforces. Lookup by key is a search through the same rows, and the group
 * tests read the row's group.
 */
#include "engine/settings/output_format.hpp"

#include <cctype>

#include <array>

namespace corvelo {
namespace {

// A new enumerator needs a row at the same position and a larger array size.
constexpr std::array<FormatInfo, 12> formats{{
    {OutputFormat::mp4, "mp4", "MP4 video · H.264", "mp4", "video/mp4", FormatGroup::video},
    {OutputFormat::webm, "webm", "WebM video", "webm", "video/webm", FormatGroup::video},
    {OutputFormat::gif, "gif", "Animated GIF · no audio", "gif", "image/gif", FormatGroup::gif},
    {OutputFormat::png, "png", "PNG image", "png", "image/png", FormatGroup::image},
    {OutputFormat::jpg, "jpg", "JPEG image", "jpg", "image/jpeg", FormatGroup::image},
    {OutputFormat::webp, "webp", "WebP · web optimized", "webp", "image/webp", FormatGroup::image},
    {OutputFormat::avif, "avif", "AVIF · web optimized", "avif", "image/avif", FormatGroup::image},
    {OutputFormat::ico, "ico", "ICO · multi-size icon", "ico", "image/vnd.microsoft.icon",
     FormatGroup::image},
    {OutputFormat::mp3, "mp3", "MP3 audio", "mp3", "audio/mpeg", FormatGroup::audio},
    {OutputFormat::m4a, "m4a", "M4A audio · AAC", "m4a", "audio/mp4", FormatGroup::audio},
    {OutputFormat::wav, "wav", "WAV · audio only", "wav", "audio/wav", FormatGroup::audio},
    {OutputFormat::ogg, "ogg", "Ogg audio · Opus", "ogg", "audio/ogg", FormatGroup::audio},
}};

// Compares each row's enumerator with its index. A row left out at the end is caught too: it would
// be zero-filled and read as mp4, value 0, at index 11.
constexpr bool inEnumerationOrder() {
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (static_cast<std::size_t>(formats[i].format) != i) return false;
  }
  return true;
}
static_assert(inEnumerationOrder(), "formatInfo indexes the table by enumerator");

}  // namespace

// The span points at static storage, so it stays valid for the whole run.
std::span<const FormatInfo> allFormats() { return formats; }

const FormatInfo& formatInfo(OutputFormat format) {
  // The table is in enumeration order.
  return formats[static_cast<std::size_t>(format)];
}

std::string_view formatKey(OutputFormat format) { return formatInfo(format).key; }

std::string upperFormatKey(OutputFormat format) {
  std::string key(formatKey(format));
  // toupper is undefined for negative values other than EOF, which a signed char could hold, hence
  // the cast to unsigned char.
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

std::optional<OutputFormat> formatFromKey(std::string_view key) {
  for (const FormatInfo& info : formats) {
    if (info.key == key) return info.format;
  }
  // An unknown key is an ordinary result here, not a failure; the caller chooses what to do.
  return std::nullopt;
}

FormatGroup formatGroupOf(OutputFormat format) { return formatInfo(format).group; }
bool isVideoFormat(OutputFormat format) { return formatGroupOf(format) == FormatGroup::video; }
bool isAudioFormat(OutputFormat format) { return formatGroupOf(format) == FormatGroup::audio; }
bool isImageFormat(OutputFormat format) { return formatGroupOf(format) == FormatGroup::image; }

}  // namespace corvelo
