#include <mutex>
#include <vector>

#include "engine/gif/gif_source.hpp"

namespace corvelo {
namespace {

// The sources opened so far, one per file bytes and timing mode. An entry
// whose bytes are gone is dropped at the next open, with its buffers.
struct CachedSource {
  std::weak_ptr<const Bytes> bytes;
  const Bytes* key = nullptr;
  bool exactTiming = false;
  std::shared_ptr<GifSource> source;
};

struct SourceCache {
  std::mutex mutex;
  std::vector<CachedSource> entries;
};

SourceCache& sourceCache() {
  static SourceCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<GifSource> openGifSource(const MediaFile& file, bool exactTiming) {
  if (!file.bytes) return std::make_shared<GifSource>(file.bytes, exactTiming);  // fails as an empty file
  SourceCache& cache = sourceCache();
  std::lock_guard lock(cache.mutex);
  std::erase_if(cache.entries, [](const CachedSource& entry) { return entry.bytes.expired(); });
  for (const CachedSource& entry : cache.entries) {
    if (entry.key == file.bytes.get() && entry.exactTiming == exactTiming) return entry.source;
  }
  auto source = std::make_shared<GifSource>(file.bytes, exactTiming);
  cache.entries.push_back({file.bytes, file.bytes.get(), exactTiming, source});
  return source;
}

void dropSourcesOfReleasedFiles() {
  std::vector<std::shared_ptr<GifSource>> dropped;  // let go after the lock
  SourceCache& cache = sourceCache();
  std::lock_guard lock(cache.mutex);
  std::erase_if(cache.entries, [&](CachedSource& entry) {
    if (!entry.bytes.expired()) return false;
    dropped.push_back(std::move(entry.source));
    return true;
  });
}

}  // namespace corvelo
