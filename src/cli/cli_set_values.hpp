#pragma once
// Settings typed on the command line for the fields the page sets only from
// a fixed list or a bounded number field: a value outside them is refused
// with a sentence that names it and the values allowed, where the
// conversion's own check would speak of the largest output sizes.
#include "engine/settings/output_settings.hpp"

namespace corvelo {

// Throws a Failure naming the first value of `settings` out of bounds that
// its resize mode uses.
void checkTypedSettings(const OutputSettings& settings);

}  // namespace corvelo
