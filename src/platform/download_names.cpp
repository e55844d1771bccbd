/*
 * Turns a name suggested by a page into a full path under which nothing exists yet. The suggestion
 * is made valid UTF-8, cleaned until the export name rules accept it, numbered until the folder
 * has no such entry, and joined to the folder. Validity, length limit and numbering all come from
 * the export name helpers, so a change there changes downloads too.
 */
#include "src/platform/download_names.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <memory>

#include "src/export_files/export_name.hpp"

namespace corvelo {
namespace {

constexpr const char* kFallbackName = "download";
// An extension longer than this is treated as part of the name when cutting.
constexpr std::size_t kKeptExtensionBytes = 16;

bool replaced(gunichar c) {
  if (c <= 31 || (c >= 127 && c <= 159)) return true;
  // The range check must come before the cast: U+013A cut down to one byte would be 0x3A, a colon,
  // and a harmless letter would be replaced.
  return c < 128 && std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

bool dotOrSpace(char c) { return c == '.' || c == ' '; }

std::string trimmedDotsAndSpaces(std::string_view text) {
  while (!text.empty() && dotOrSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && dotOrSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The longest prefix of valid UTF-8 `text` of at most `bytes` bytes that ends
// on a character boundary.
std::string_view cutAtCharacter(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  const char* start = text.data();
  const char* end = start;
  for (const char* p = start; p < start + text.size(); p = g_utf8_next_char(p)) {
    // Stops before the character that would pass the limit: with two-byte characters and a limit
    // of 5, the cut falls at 4.
    if (static_cast<std::size_t>(g_utf8_next_char(p) - start) > bytes) break;
    end = g_utf8_next_char(p);
  }
  return text.substr(0, static_cast<std::size_t>(end - start));
}

std::string shortened(const std::string& name) {
  if (name.size() <= kExportNameMaxBytes) return name;
  const auto dot = name.rfind('.');
  std::string_view extension;
  // The length counts the dot itself. A dot in first place starts no extension, or the whole name
  // would be one.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kKeptExtensionBytes) {
    extension = std::string_view(name).substr(dot);
  }
  const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
  // Trimmed after the cut, because the cut may leave a dot or space at the end of the stem.
  std::string cut = trimmedDotsAndSpaces(cutAtCharacter(stem, kExportNameMaxBytes - extension.size()));
  if (cut.empty()) cut = kFallbackName;
  return cut + std::string(extension);
}

bool usable(std::string_view name) { return isValidExportName(name) && !isRefusedDeviceName(name); }

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const char* path) { return path && g_file_test(path, G_FILE_TEST_IS_DIR); }

}  // namespace

std::string safeDownloadName(std::string_view suggested) {
  // Bad bytes become U+FFFD. The loop below steps by the lead byte of each character and depends
  // on valid text.
  std::unique_ptr<char, decltype(&g_free)> valid(
      g_utf8_make_valid(suggested.data(), static_cast<gssize>(suggested.size())), &g_free);
  const std::string text(valid.get());
  if (usable(text)) return text;

  std::string cleaned;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (replaced(c)) {
      cleaned += '_';
    } else {
      cleaned.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
  }
  std::string name = trimmedDotsAndSpaces(cleaned);
  if (name.empty()) return kFallbackName;
  // What is still refused is a device name before the first dot.
  if (!usable(shortened(name))) name.insert(0, "_");
  // Shortened only now, since the underscore may have added a byte.
  name = shortened(name);
  return usable(name) ? name : kFallbackName;
}

std::optional<std::string> freeDownloadName(const std::string& name,
                                            const std::function<bool(const std::string&)>& taken) {
  for (int attempt = 1; attempt <= kExportNameMaxAttempts; ++attempt) {
    // Attempt 1 is the plain name; numbers start at 2.
    std::string candidate = numberedExportName(name, attempt);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string chooseDownloadFolder(const char* configured, const char* home) {
  // A null `configured` counts as no directory. `home` becomes a std::string, so it must not be
  // null.
  return isDirectory(configured) ? configured : home;
}

std::string downloadFolder() {
  return chooseDownloadFolder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

std::optional<std::string> downloadPathFor(std::string_view suggested, const std::optional<std::string>& folder) {
  const std::string where = folder ? *folder : downloadFolder();
  auto pathOf = [&where](const std::string& name) {
    std::unique_ptr<char, decltype(&g_free)> path(g_build_filename(where.c_str(), name.c_str(), nullptr), &g_free);
    return std::string(path.get());
  };
  auto taken = [&](const std::string& candidate) { return exists(pathOf(candidate)); };
  const auto name = freeDownloadName(safeDownloadName(suggested), taken);
  if (!name) return std::nullopt;
  return pathOf(*name);
}

}  // namespace corvelo
