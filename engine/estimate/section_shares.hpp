#pragma once
// How much of the trim each measured section stands for. A section stands
// for the stretches of the source that are most like it, judged by what the
// source's own encoder spent there: a still half and a moving half of a clip
// are each measured by the sections taken in them, whatever their number.
#include <vector>

#include "engine/estimate/measured_section.hpp"
#include "engine/estimate/source_video_index.hpp"

namespace corvelo {

// The seconds of the trim `start`–`end` each of `sections` stands for, in
// their order; they add up to the trim's length. Each second of the trim
// goes to the section nearest in time among those alike it in complexity
// (within a factor of 1.5), or to the nearest in complexity when none is.
// Without an index (or where it has no frames) each section stands for a
// share in proportion to its own length.
std::vector<double> sectionShares(const SourceVideoIndex& index, double start, double end,
                                  const std::vector<TimeSpan>& sections);

// Of the `candidates` (in their order), the one a further section learns most
// from next to the `held` ones (at least one): the one whose stretch of the source differs
// most in complexity from every held one, when one differs clearly; else the
// one farthest in time from every held one. -1 when there is none.
int mostTellingCandidate(const SourceVideoIndex& index, const std::vector<TimeSpan>& held,
                         const std::vector<TimeSpan>& candidates);

}  // namespace corvelo
