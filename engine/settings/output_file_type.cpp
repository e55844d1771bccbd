/*
 * Picks the extension and media type of an output, handling ZIP sequences first and taking the
 * rest from the format table.
 */
#include "engine/settings/output_file_type.hpp"

namespace corvelo {

OutputFileType outputFileType(const SourceFacts& item, const OutputSettings& settings) {
  // "gif" is not in the image group, so it keeps its own type.
  if (item.kind == SourceKind::video && isImageFormat(settings.format) &&
      settings.format != OutputFormat::ico && settings.imageMode == "sequence") {
    return {"zip", "application/zip"};
  }
  const FormatInfo& info = formatInfo(settings.format);
  return {info.extension, info.mimeType};
}

}  // namespace corvelo
