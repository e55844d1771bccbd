/*
 * Turns a name pattern and a list of items into output file names. For each item planOutputNames
 * picks the pattern, fills in the placeholders, sanitises the text, adds the extension and numbers
 * the name if an earlier item in the list already took it. Text is handled as code points, so
 * cutting a name never splits a character. Names are compared in folded form but returned in their
 * own spelling.
 */
#include "workspace/runs/output_naming.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include <utf8proc.h>

#include "engine/text/code_points.hpp"

#include "engine/settings/output_format.hpp"

namespace corvelo {
namespace {

constexpr std::size_t kMaxCodePoints = 150;
constexpr std::size_t kMaxBytes = 180;

// utf8proc_map allocates its result with malloc, so it has to be released with free, not delete.
struct FreeDeleter {
  void operator()(utf8proc_uint8_t* text) const { std::free(text); }
};

std::string mapped(std::string_view text, int options) {
  // Invalid bytes become U+FFFD first, so the mapping always succeeds.
  const std::string valid = utf8Text(codePoints(text));
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), static_cast<utf8proc_ssize_t>(valid.size()),
                   &result, static_cast<utf8proc_option_t>(options | UTF8PROC_STABLE));
  if (length < 0) return valid;
  std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(result);
  return std::string(reinterpret_cast<const char*>(result), static_cast<std::size_t>(length));
}

bool isReservedCharacter(utf8proc_int32_t point) {
  switch (point) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return point <= 0x1F || point == 0x7F;
  }
}

// Matches a device name alone or followed by a dot, in either case: "nul.txt" and "LPT1.backup"
// match, "console" and "com10" do not, because the character after the device part is not a dot.
bool isReservedDeviceName(std::string_view text) {
  std::string lower;
  for (char c : text) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  auto matchesAt = [&](std::size_t length) {
    return lower.size() == length || (lower.size() > length && lower[length] == '.');
  };
  for (const char* device : {"con", "prn", "aux", "nul"}) {
    if (lower.starts_with(device) && matchesAt(3)) return true;
  }
  for (const char* device : {"com", "lpt"}) {
    if (lower.starts_with(device) && lower.size() > 3 && lower[3] >= '0' && lower[3] <= '9' && matchesAt(4)) {
      return true;
    }
  }
  return false;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Continues after the inserted text, so a base name that itself contains "{name}" is not
    // expanded again and cannot loop forever.
    at += to.size();
  }
}

}  // namespace

std::string readDefaultPattern(const std::optional<std::string>& stored) {
  return stored && !stored->empty() ? *stored : kBuiltInPattern;
}

std::string sanitizeFileName(std::string_view text) {
  // Bidirectional controls go first: kept, they can disguise the extension.
  std::vector<char32_t> points = codePoints(mapped(withoutBidiControls(text), UTF8PROC_COMPOSE));
  for (auto& point : points) {
    // Control characters become dashes before trimming, so a leading tab ends up as "-" and is not
    // trimmed as white space.
    if (isReservedCharacter(point)) point = '-';
  }
  auto dotOrSpace = [](utf8proc_int32_t point) { return point == '.' || point == ' '; };
  auto trim = [&](auto predicate) {
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && predicate(points[begin])) ++begin;
    while (end > begin && predicate(points[end - 1])) --end;
    points = std::vector<char32_t>(points.begin() + static_cast<std::ptrdiff_t>(begin),
                                           points.begin() + static_cast<std::ptrdiff_t>(end));
  };
  // The order of the two trims matters: dots enclosed in no-break spaces survive the first and
  // lose the spaces in the second, which is why a name of dots only is still checked for below.
  trim(dotOrSpace);
  trim(isWhiteSpace);
  const bool onlyDots = std::all_of(points.begin(), points.end(), [](utf8proc_int32_t point) { return point == '.'; });
  if (points.empty() || onlyDots) return "export";
  std::string name = utf8Text(points);
  // Checked after trimming, since " aux" only becomes a device name then, and before the cut, so
  // the underscore counts towards the limit.
  if (isReservedDeviceName(name)) {
    points.insert(points.begin(), '_');
  }
  if (points.size() > kMaxCodePoints) points.resize(kMaxCodePoints);
  name = utf8Text(points);
  // Drops whole code points from the end until the bytes fit: 150 two-byte characters are 300
  // bytes and shrink to 90 characters, 180 bytes.
  while (name.size() > kMaxBytes) {
    points.pop_back();
    name = utf8Text(points);
  }
  return name;
}

// Placeholders are replaced in the order name, index, format, so an {index} inside the base name
// is filled in as well. Positions below 10 are padded to two digits: 1 gives "01", 100 stays
// "100".
std::string expandNamePattern(std::string_view pattern, std::string_view baseName, std::size_t position,
                              std::string_view format) {
  std::string index = std::to_string(position);
  if (index.size() < 2) index.insert(0, 2 - index.size(), '0');
  std::string text(pattern);
  replaceAll(text, "{name}", baseName);
  replaceAll(text, "{index}", index);
  replaceAll(text, "{format}", format);
  return sanitizeFileName(text);
}

// Cuts at the last dot only: "Holiday.final.mov" gives "Holiday.final". A name without a dot is
// returned whole, and ".wav" gives an empty base.
std::string baseNameOf(std::string_view name) {
  const auto dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// A sequence needs a video source, an image format other than ico and the sequence mode; a still
// image with that mode left on keeps its own format.
std::string outputExtension(const SourceItem& item) {
  const OutputFormat format = item.settings.format;
  const bool sequence = item.facts.kind == SourceKind::video && isImageFormat(format) &&
                        format != OutputFormat::ico && item.settings.imageMode == "sequence";
  return sequence ? "zip" : std::string(formatKey(format));
}

// A typed name that is blank after trimming counts as not typed, so the batch pattern applies.
std::string patternFor(const SourceItem& item, const OutputNaming& naming) {
  auto found = naming.overrides.find(item.id);
  if (found != naming.overrides.end()) {
    std::string typed = trimmedText(found->second);
    if (!typed.empty()) return typed;
  }
  return naming.pattern.empty() ? kBuiltInPattern : naming.pattern;
}

std::string foldedName(std::string_view text) { return mapped(text, UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD); }

// Positions are indexes in this list plus one, so the same item can get another name in another
// list. The returned entries point to the caller's items, which must outlive them.
std::vector<PlannedOutput> planOutputNames(const std::vector<const SourceItem*>& items, const OutputNaming& naming) {
  std::vector<PlannedOutput> planned;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SourceItem& item = *items[i];
    const std::string base =
        expandNamePattern(patternFor(item, naming), baseNameOf(item.name), i + 1, formatKey(item.settings.format));
    const std::string extension = outputExtension(item);
    std::string candidate = base + "." + extension;
    // The extension is part of the comparison, so "a.mp4" and "a.gif" do not collide. Counting
    // starts at 2 for each item and passes over numbers already taken.
    for (int n = 2; taken.contains(foldedName(candidate)); ++n) {
      candidate = base + " (" + std::to_string(n) + ")." + extension;
    }
    taken.insert(foldedName(candidate));
    planned.push_back({&item, std::move(candidate)});
  }
  return planned;
}

}  // namespace corvelo
