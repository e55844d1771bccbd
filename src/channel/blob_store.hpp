#pragma once
// Bytes the core holds that the page reaches by address: "/blob/<id>".
// The core adds an entry when it makes the bytes available and releases it
// when it lets them go; the channel only reads.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "src/channel/http_message.hpp"

namespace corvelo {

struct Blob {
  std::shared_ptr<const Bytes> bytes;
  std::string mediaType;
};

class BlobStore {
 public:
  // Answers the new blob's id (random, 32 hexadecimal digits).
  std::string add(std::shared_ptr<const Bytes> bytes, std::string mediaType);
  void release(const std::string& id);
  std::optional<Blob> find(const std::string& id);

 private:
  std::mutex mutex_;
  std::map<std::string, Blob> blobs_;
};

}  // namespace corvelo
