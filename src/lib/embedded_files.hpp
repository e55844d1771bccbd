#pragma once
// The files compiled into the program and served to the web view: the start
// page, the view's scripts and styles, sample media, licence texts.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/channel/http_message.hpp"

namespace corvelo {

struct EmbeddedEntry {
  const char* path;
  std::size_t offset;
  std::size_t compressedSize;
  std::size_t size;
};

struct EmbeddedTable {
  const EmbeddedEntry* entries;
  std::size_t count;
  const unsigned char* blob;
};

// Generated at build time.
EmbeddedTable builtInEmbeddedTable();

// The embedded path a request path resolves to: "/" is the start page; an
// exact match, then the path with ".html", then the path with "/index.html";
// else the start page.
std::string resolveEmbeddedPath(std::string_view requestPath,
                                const std::function<bool(std::string_view)>& exists);

// The media type served for a path, by its extension.
std::string_view mediaTypeFor(std::string_view path);

inline constexpr std::string_view kStartPage = "/index.html";

class EmbeddedFiles {
 public:
  explicit EmbeddedFiles(EmbeddedTable table);

  bool contains(std::string_view path) const;
  std::vector<std::string> paths() const;
  // The decompressed content, kept after the first use.
  std::shared_ptr<const Bytes> content(std::string_view path) const;

 private:
  std::map<std::string, EmbeddedEntry, std::less<>> entries_;
  const unsigned char* blob_;
  mutable std::mutex cacheMutex_;
  mutable std::map<std::string, std::shared_ptr<const Bytes>, std::less<>> cache_;
};

}  // namespace corvelo
