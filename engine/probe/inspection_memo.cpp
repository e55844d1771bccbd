// Inspections kept for shared bytes while those bytes live.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/probe/media_inspection.hpp"

namespace corvelo {
namespace {

// A few files at a time: the ones being previewed and exported.
constexpr std::size_t kKeptInspections = 8;

struct Kept {
  std::weak_ptr<const Bytes> bytes;
  MediaInspection inspection;
};

std::mutex memoMutex;
std::vector<Kept> memo;  // the most recent last

std::optional<MediaInspection> keptFor(const SharedBytes& bytes) {
  std::lock_guard lock(memoMutex);
  for (const Kept& kept : memo) {
    // A live owner of the same bytes: they cannot have changed.
    if (kept.bytes.lock() == bytes) return kept.inspection;
  }
  return std::nullopt;
}

void keep(const SharedBytes& bytes, const MediaInspection& inspection) {
  std::lock_guard lock(memoMutex);
  std::erase_if(memo, [&](const Kept& kept) { return kept.bytes.expired() || kept.bytes.lock() == bytes; });
  if (memo.size() >= kKeptInspections) memo.erase(memo.begin());
  memo.push_back({bytes, inspection});
}

}  // namespace

MediaInspection inspectMedia(const SharedBytes& bytes) {
  if (!bytes) return inspectMedia(std::span<const std::uint8_t>());
  if (std::optional<MediaInspection> kept = keptFor(bytes)) return std::move(*kept);
  MediaInspection inspection = inspectMedia(std::span<const std::uint8_t>(*bytes));
  keep(bytes, inspection);
  return inspection;
}

}  // namespace corvelo
