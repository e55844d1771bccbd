/*
 * Recognises a container by going down one table and asking, row by row, whether the bytes carry
 * that format's signature; the first match wins. The same table then answers the lookups of shown
 * name, demuxer and media type by index. Matroska and WebM are told apart by the document type in
 * their EBML header, the other formats by a predicate of their own.
 */
#include "engine/probe/container_format.hpp"

#include <array>

#include "engine/probe/ebml_header.hpp"

namespace corvelo {
namespace {

struct ContainerEntry {
  ContainerFormat format;
  const char* inputFormat;
  const char* demuxer;
  const char* mimeType;
};

// In the order the signatures are tried.
constexpr std::array<ContainerEntry, 11> kContainers = {{
    {ContainerFormat::Hls, "HLS", "hls", "application/vnd.apple.mpegurl"},
    {ContainerFormat::Mp4, "MP4", "mov", "video/mp4"},
    {ContainerFormat::QuickTime, "QuickTime File Format", "mov", "video/quicktime"},
    {ContainerFormat::Matroska, "Matroska", "matroska", "video/x-matroska"},
    {ContainerFormat::WebM, "WebM", "matroska", "video/webm"},
    {ContainerFormat::Wave, "WAVE", "wav", "audio/wav"},
    {ContainerFormat::Ogg, "Ogg", "ogg", "audio/ogg"},
    {ContainerFormat::Flac, "FLAC", "flac", "audio/flac"},
    {ContainerFormat::Mp3, "MP3", "mp3", "audio/mpeg"},
    {ContainerFormat::Adts, "ADTS", "aac", "audio/aac"},
    {ContainerFormat::MpegTs, "MPEG Transport Stream", "mpegts", "video/mp2t"},
}};

// The enumerator's value is the index, so the rows must stand in the order of the enumeration with
// none left out: WebM has the value 4 and finds row 4. A misplaced row would give another
// container's name and demuxer.
const ContainerEntry& entryOf(ContainerFormat format) { return kContainers[static_cast<std::size_t>(format)]; }

bool carries(ContainerFormat format, std::span<const std::uint8_t> bytes) {
  switch (format) {
    case ContainerFormat::Hls: return looksLikeHlsPlaylist(bytes);
    case ContainerFormat::Mp4: return looksLikeMp4(bytes);
    case ContainerFormat::QuickTime: return looksLikeQuickTime(bytes);
    // An empty optional equals no string, so bytes without an acceptable EBML header fail this
    // comparison and the next one.
    case ContainerFormat::Matroska: return readEbmlDocType(bytes) == "matroska";
    case ContainerFormat::WebM: return readEbmlDocType(bytes) == "webm";
    case ContainerFormat::Wave: return looksLikeWave(bytes);
    case ContainerFormat::Ogg: return looksLikeOgg(bytes);
    case ContainerFormat::Flac: return looksLikeFlac(bytes);
    case ContainerFormat::Mp3: return looksLikeMp3(bytes);
    case ContainerFormat::Adts: return looksLikeAdts(bytes);
    case ContainerFormat::MpegTs: return looksLikeMpegTs(bytes);
  }
  return false;
}

}  // namespace

std::optional<ContainerFormat> recognizeContainer(std::span<const std::uint8_t> bytes) {
  for (const ContainerEntry& entry : kContainers) {
    if (carries(entry.format, bytes)) return entry.format;
  }
  return std::nullopt;
}

const char* inputFormatName(ContainerFormat format) { return entryOf(format).inputFormat; }
const char* demuxerName(ContainerFormat format) { return entryOf(format).demuxer; }
const char* containerMimeType(ContainerFormat format) { return entryOf(format).mimeType; }

}  // namespace corvelo
