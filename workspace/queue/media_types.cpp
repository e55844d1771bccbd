/*
 * Answers questions about media types and file names by scanning fixed tables. The input is first
 * brought to the form the tables use: a declared type loses its parameters and trailing spaces, a
 * name is cut down to its last extension, and both are lower-cased. Comparison is then exact, so
 * table entries must be written in lower case. Nothing is read from the file's content, and no
 * state is kept between calls.
 */
#include "workspace/queue/media_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace corvelo {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kAcceptedTypes{{
    {"application/mp4", "mp4"}, {"application/ogg", "ogg"}, {"audio/aac", "aac"},
    {"audio/aiff", "aiff"},     {"audio/flac", "flac"},     {"audio/mp3", "mp3"},
    {"audio/mp4", "m4a"},       {"audio/mpeg", "mp3"},      {"audio/ogg", "ogg"},
    {"audio/opus", "opus"},     {"audio/wav", "wav"},       {"audio/wave", "wav"},
    {"audio/webm", "webm"},     {"audio/x-aiff", "aiff"},   {"audio/x-flac", "flac"},
    {"audio/x-m4a", "m4a"},     {"audio/x-matroska", "mka"}, {"audio/x-wav", "wav"},
    {"image/avif", "avif"},     {"image/gif", "gif"},       {"image/jpeg", "jpg"},
    {"image/png", "png"},       {"image/webp", "webp"},     {"video/mp4", "mp4"},
    {"video/ogg", "ogv"},       {"video/quicktime", "mov"}, {"video/webm", "webm"},
    {"video/x-m4v", "m4v"},     {"video/x-matroska", "mkv"}, {"video/x-msvideo", "avi"},
}};

// The size must match the number of entries. A larger size would leave empty strings at the end,
// and a name without an extension, which is looked up as an empty string, would then be accepted.
constexpr std::array<std::string_view, 24> kAcceptedExtensions{
    "aac", "aif", "aiff", "avif", "avi", "flac", "gif", "jpg", "jpeg", "m4a", "m4v", "mka",
    "mkv", "mov", "mp3", "mp4", "oga", "ogg", "ogv", "opus", "png", "wav", "webm", "webp"};

// Types for playing back a file known only by name; the first listed wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kPlaybackTypes{{
    {"aac", "audio/aac"},   {"aif", "audio/aiff"},        {"aiff", "audio/aiff"},
    {"avif", "image/avif"}, {"avi", "video/x-msvideo"},  {"flac", "audio/flac"},
    {"gif", "image/gif"},   {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
    {"m4a", "audio/mp4"},   {"m4v", "video/x-m4v"},       {"mka", "audio/x-matroska"},
    {"mkv", "video/x-matroska"}, {"mov", "video/quicktime"}, {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},   {"oga", "audio/ogg"},         {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},   {"opus", "audio/ogg"},        {"png", "image/png"},
    {"wav", "audio/wav"},   {"webm", "video/webm"},       {"webp", "image/webp"},
}};

// Takes what follows the last dot: "voice.WAV" gives "wav" and "a.b.mp3" gives "mp3". A name
// without a dot, or ending in one, gives an empty string.
std::string lowerExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold for bytes outside ASCII.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

bool isAcceptedMediaType(std::string_view mediaType) {
  // Without a semicolon, find returns npos and the whole string is taken. "Audio/WAV ; x=1" is cut
  // to "Audio/WAV ", trimmed, and then lower-cased to "audio/wav".
  std::string essence(mediaType.substr(0, mediaType.find(';')));
  while (!essence.empty() && essence.back() == ' ') essence.pop_back();
  std::transform(essence.begin(), essence.end(), essence.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(kAcceptedTypes.begin(), kAcceptedTypes.end(),
                     [&](const auto& entry) { return entry.first == essence; });
}

bool hasAcceptedExtension(std::string_view name) {
  const std::string extension = lowerExtension(name);
  return std::find(kAcceptedExtensions.begin(), kAcceptedExtensions.end(), extension) !=
         kAcceptedExtensions.end();
}

// The name alone decides, even for containers that can hold either sound or pictures: "a.webm"
// gives video/webm and "a.ogg" gives audio/ogg.
std::string mediaTypeForName(std::string_view name) {
  const std::string extension = lowerExtension(name);
  for (const auto& [ending, type] : kPlaybackTypes) {
    if (ending == extension) return std::string(type);
  }
  return {};
}

}  // namespace corvelo
