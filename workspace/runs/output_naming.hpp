#pragma once
// Output file names: the batch pattern and the names typed for single files,
// their placeholders, the sanitiser that makes any text a safe file name,
// and the numbering of names that collide within one list.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/code_points.hpp"  // trimmedText
#include "workspace/queue/source_item.hpp"

namespace corvelo {

inline constexpr const char* kBuiltInPattern = "{name}-corvelo";

struct OutputNaming {
  std::string pattern;                           // `template`; empty: the built-in default pattern
  std::map<std::string, std::string> overrides;  // item id → the name typed for it (trimmed, never empty)
};

// One output and the file name (with extension) it is saved under.
struct PlannedOutput {
  const SourceItem* item = nullptr;
  std::string name;
};

// The stored default pattern when present and not empty, else the built-in one.
std::string readDefaultPattern(const std::optional<std::string>& stored);

// Never empty; NFC, no reserved characters, bidirectional controls or device
// names, at most 150 code points and 180 bytes.
std::string sanitizeFileName(std::string_view text);

// Fills in {name}, {index} and {format}, then sanitises. No extension.
std::string expandNamePattern(std::string_view pattern, std::string_view baseName, std::size_t position,
                              std::string_view format);

// The source name without its last extension.
std::string baseNameOf(std::string_view name);
// "zip" for a frame sequence, else the format identifier.
std::string outputExtension(const SourceItem& item);
// The pattern an item is named by: its own name, the batch pattern, or the built-in one.
std::string patternFor(const SourceItem& item, const OutputNaming& naming);

// One name per item, in list order; duplicates (ignoring case) are numbered.
std::vector<PlannedOutput> planOutputNames(const std::vector<const SourceItem*>& items, const OutputNaming& naming);

// Lower-case form used to compare names: NFC with Unicode case folding.
std::string foldedName(std::string_view text);

}  // namespace corvelo
