/*
 * Keeps shared byte buffers and their media types in a map under random ids, with one mutex around
 * each access to the map.
 */
#include "src/channel/blob_store.hpp"

#include "src/lib/secure_random.hpp"

namespace corvelo {

std::string BlobStore::add(std::shared_ptr<const Bytes> bytes, std::string mediaType) {
  std::string id = randomHex(16);
  std::lock_guard lock(mutex_);
  blobs_.emplace(id, Blob{std::move(bytes), std::move(mediaType)});
  return id;
}

void BlobStore::release(const std::string& id) {
  std::lock_guard lock(mutex_);
  blobs_.erase(id);
}

std::optional<Blob> BlobStore::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto found = blobs_.find(id);
  if (found == blobs_.end()) return std::nullopt;
  // The copy shares ownership, so a release() meanwhile cannot free bytes still in use.
  return found->second;
}

}  // namespace corvelo
