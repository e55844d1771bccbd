#include "engine/estimate/section_shares.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace corvelo {
namespace {

constexpr double kWindowSeconds = 1;
// Stretches whose complexity differs by less than this factor count as alike.
constexpr double kClearDifference = 1.5;

double lengthOf(const TimeSpan& span) { return std::max(0.0, span.end - span.start); }
double centreOf(const TimeSpan& span) { return (span.start + span.end) / 2; }

std::vector<double> proportionalShares(double trim, const std::vector<TimeSpan>& sections) {
  double measured = 0;
  for (const TimeSpan& section : sections) measured += lengthOf(section);
  std::vector<double> shares;
  for (const TimeSpan& section : sections) {
    shares.push_back(measured > 0 ? lengthOf(section) / measured * trim : trim / sections.size());
  }
  return shares;
}

// How far apart two complexities are: the log of their ratio.
double apart(double a, double b) { return std::abs(std::log(a / b)); }

}  // namespace

std::vector<double> sectionShares(const SourceVideoIndex& index, double start, double end,
                                  const std::vector<TimeSpan>& sections) {
  const double trim = std::max(0.0, end - start);
  if (sections.empty()) return {};
  std::vector<double> complexity;
  for (const TimeSpan& section : sections) complexity.push_back(sourceComplexity(index, section.start, section.end));
  const bool known = std::all_of(complexity.begin(), complexity.end(), [](double c) { return c > 0; });
  if (!known) return proportionalShares(trim, sections);

  std::vector<double> shares(sections.size(), 0);
  double unknown = 0;
  for (double from = start; from < end; from += kWindowSeconds) {
    const double to = std::min(end, from + kWindowSeconds);
    const double here = sourceComplexity(index, from, to);
    if (here <= 0) {
      unknown += to - from;
      continue;
    }
    // The window goes to the section alike it that is nearest in time (what
    // the index cannot tell, such as a pan onto finer detail, changes with
    // time); when none is alike, to the nearest in complexity.
    const double middle = (from + to) / 2;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (apart(here, complexity[i]) >= std::log(kClearDifference)) continue;
      if (!chosen || std::abs(centreOf(sections[i]) - middle) < std::abs(centreOf(sections[*chosen]) - middle)) {
        chosen = i;
      }
    }
    if (!chosen) {
      chosen = 0;
      for (std::size_t i = 1; i < sections.size(); ++i) {
        if (apart(here, complexity[i]) < apart(here, complexity[*chosen])) chosen = i;
      }
    }
    shares[*chosen] += to - from;
  }
  // Stretches the index says nothing about are shared out like the rest.
  const std::vector<double> rest = proportionalShares(unknown, sections);
  for (std::size_t i = 0; i < shares.size(); ++i) shares[i] += rest[i];
  return shares;
}

int mostTellingCandidate(const SourceVideoIndex& index, const std::vector<TimeSpan>& held,
                         const std::vector<TimeSpan>& candidates) {
  int best = -1;
  double bestDifference = 0;
  double bestDistance = -1;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const TimeSpan& candidate = candidates[i];
    double distance = std::numeric_limits<double>::infinity();
    double difference = std::numeric_limits<double>::infinity();
    const double here = sourceComplexity(index, candidate.start, candidate.end);
    for (const TimeSpan& section : held) {
      distance = std::min(distance, std::abs(candidate.start - section.start));
      const double there = sourceComplexity(index, section.start, section.end);
      difference = here > 0 && there > 0 ? std::min(difference, apart(here, there)) : 0;
    }
    // A clear difference in complexity counts first; among alike candidates, distance in time.
    const double clear = difference >= std::log(kClearDifference) ? difference : 0;
    if (best < 0 || clear > bestDifference || (clear == bestDifference && distance > bestDistance)) {
      best = static_cast<int>(i);
      bestDifference = clear;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace corvelo
