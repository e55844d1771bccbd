#pragma once
// The rules for names written into the export folder, and the numbered
// alternatives tried under "keep-both".
#include <optional>
#include <string>
#include <string_view>

namespace corvelo {

inline constexpr std::size_t kExportNameMaxBytes = 240;
inline constexpr int kExportNameMaxAttempts = 9999;

// True when the name passes every rule: 1 to 240 bytes, no leading ".", no
// trailing space or ".", no control characters, none of < > : " / \ | ? *,
// and not a reserved device name before its first ".".
bool isValidExportName(std::string_view name);

// What is wrong with a name that isValidExportName refuses, and what is
// allowed, as one sentence; nothing for a valid name. The command line says
// this where the host's command answers "Invalid export filename".
std::optional<std::string> exportNameProblem(std::string_view name);

// Reserved device names that the file system itself refuses at creation
// (COM and LPT with a superscript digit one, two or three).
bool isRefusedDeviceName(std::string_view name);

// The n-th name tried: the name itself for 1, else "stem (n).ext".
std::string numberedExportName(std::string_view name, int attempt);

}  // namespace corvelo
