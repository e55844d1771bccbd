/*
 * Runs the ordinary conversion on a copy of the settings with another trim, so the caller's own
 * settings stay as they are.
 */
#include "engine/estimate/section_encode.hpp"

#include "engine/dispatch/convert_item.hpp"

namespace corvelo {

ConversionResult encodeSection(const ConversionSource& item, const OutputSettings& settings, double start,
                               double end, const CancelToken& cancel) {
  OutputSettings section = settings;
  section.start = start;
  section.end = end;
  return convertItem(item, section, {}, cancel);
}

}  // namespace corvelo
