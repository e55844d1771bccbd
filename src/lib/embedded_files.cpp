/*
 * Resolves request paths to files packed into the program, picks their media type by extension and
 * unpacks their zlib data on first use. The entry map is filled in the constructor and only read
 * afterwards, so path lookups take no lock; the unpacked copies are shared between callers under a
 * mutex.
 */
#include "src/lib/embedded_files.hpp"

#include <zlib.h>

#include <array>

#include "engine/failure.hpp"

namespace corvelo {

std::string resolveEmbeddedPath(std::string_view requestPath,
                                const std::function<bool(std::string_view)>& exists) {
  if (requestPath.empty() || requestPath == "/") return std::string(kStartPage);
  std::string path(requestPath);
  if (exists(path)) return path;
  if (exists(path + ".html")) return path + ".html";
  std::string folderPage = path;
  // Both "/docs" and "/docs/" must give "/docs/index.html". The path is not empty here, so back()
  // is valid.
  if (folderPage.back() == '/') folderPage.pop_back();
  folderPage += "/index.html";
  if (exists(folderPage)) return folderPage;
  return std::string(kStartPage);
}

std::string_view mediaTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".mp4", "video/mp4"},
      {".mov", "video/quicktime"},
      {".webm", "video/webm"},
      {".mp3", "audio/mpeg"},
      {".m4a", "audio/mp4"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // The size check keeps the subtraction from wrapping on short paths. Matching is
    // case-sensitive, so "/A.PNG" falls through to the default.
    if (path.size() >= extension.size() &&
        path.substr(path.size() - extension.size()) == extension) {
      return type;
    }
  }
  return "application/octet-stream";
}

EmbeddedFiles::EmbeddedFiles(EmbeddedTable table) : blob_(table.blob) {
  for (std::size_t i = 0; i < table.count; ++i) {
    // Entries with an empty path are skipped, and for a repeated path emplace keeps the first.
    if (table.entries[i].path[0] != '\0') entries_.emplace(table.entries[i].path, table.entries[i]);
  }
}

bool EmbeddedFiles::contains(std::string_view path) const { return entries_.contains(path); }

std::vector<std::string> EmbeddedFiles::paths() const {
  std::vector<std::string> all;
  for (const auto& [path, entry] : entries_) all.push_back(path);
  return all;
}

std::shared_ptr<const Bytes> EmbeddedFiles::content(std::string_view path) const {
  auto found = entries_.find(path);
  if (found == entries_.end()) return nullptr;
  // Held while unpacking too, so two threads asking for one file cannot both unpack it.
  std::lock_guard lock(cacheMutex_);
  if (auto cached = cache_.find(path); cached != cache_.end()) return cached->second;
  const EmbeddedEntry& entry = found->second;
  auto bytes = std::make_shared<Bytes>(entry.size);
  if (entry.size == 0) return bytes;
  // Goes in as the room available and comes back as the bytes written, so output that is too short
  // is caught below.
  uLongf size = static_cast<uLongf>(entry.size);
  if (uncompress(bytes->data(), &size, blob_ + entry.offset,
                 static_cast<uLong>(entry.compressedSize)) != Z_OK ||
      size != entry.size) {
    throw Failure("The program's built-in file " + std::string(path) + " is damaged.");
  }
  cache_.emplace(std::string(path), bytes);
  return bytes;
}

}  // namespace corvelo
