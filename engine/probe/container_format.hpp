#pragma once
// Which container a file is, told from its first bytes alone, and how each
// container is named to the user and opened.
#include <cstdint>
#include <optional>
#include <span>

namespace corvelo {

enum class ContainerFormat { Hls, Mp4, QuickTime, Matroska, WebM, Wave, Ogg, Flac, Mp3, Adts, MpegTs };

// The first container whose signature the bytes carry, trying them in the
// order of the enumeration; nothing when none does.
std::optional<ContainerFormat> recognizeContainer(std::span<const std::uint8_t> bytes);

// The name shown to the user and stored as the item's input format
// ("MP4", "QuickTime File Format", "WebM", …).
const char* inputFormatName(ContainerFormat format);

// The media library's demuxer for the container ("mov", "matroska", …).
const char* demuxerName(ContainerFormat format);

// The container's media type ("video/mp4", …).
const char* containerMimeType(ContainerFormat format);

// One predicate per container, each on its own.
bool looksLikeHlsPlaylist(std::span<const std::uint8_t> bytes);
bool looksLikeMp4(std::span<const std::uint8_t> bytes);
bool looksLikeQuickTime(std::span<const std::uint8_t> bytes);
bool looksLikeWave(std::span<const std::uint8_t> bytes);
bool looksLikeOgg(std::span<const std::uint8_t> bytes);
bool looksLikeFlac(std::span<const std::uint8_t> bytes);
bool looksLikeMp3(std::span<const std::uint8_t> bytes);
bool looksLikeAdts(std::span<const std::uint8_t> bytes);
bool looksLikeMpegTs(std::span<const std::uint8_t> bytes);

}  // namespace corvelo
