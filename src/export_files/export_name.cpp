/*
 * Decides whether a name may be used in the export folder, words the reason for a refusal, and
 * builds the numbered alternatives. A name is checked for its size, its ends, valid UTF-8, its
 * code points and a device name; the sentence builder starts from that same verdict and then looks
 * for the reason to report. Device names with a superscript digit pass the validity check and are
 * caught by a test of their own, which the writer runs on each candidate.
 */
#include "src/export_files/export_name.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace corvelo {
namespace {

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

std::string_view beforeFirstDot(std::string_view name) {
  // find answers npos when there is no dot, and min turns that into the full length, so the whole
  // name comes back.
  return name.substr(0, std::min(name.find('.'), name.size()));
}

// Case is ignored and the whole stem must match: "lpt1" is a device name, while "COM10" has five
// characters and is not.
bool isDeviceName(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
  const std::string upper = upperAscii(stem);
  if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         std::isdigit(static_cast<unsigned char>(upper[3]));
}

}  // namespace

std::optional<std::string> exportNameProblem(std::string_view name) {
  if (isValidExportName(name)) return std::nullopt;
  const std::string rule = "; use up to 240 bytes without control characters or any of < > : \" \\ | ? *.";
  if (name.empty()) return "The output needs a file name" + rule;
  if (name.size() > kExportNameMaxBytes) {
    return "The output name is " + std::to_string(name.size()) + " bytes long" + rule;
  }
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    return "The output name is not valid UTF-8 text; use a name made of letters, digits and punctuation.";
  }
  // Stepping from code point to code point relies on valid UTF-8, so the validation above has to
  // come first.
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c <= 31 || (c >= 127 && c <= 159)) {
      return std::string("The output name holds a ") + (c == '\n' || c == '\r' ? "line break" : "control character") +
             rule;
    }
    if (c < 128 && std::string_view("<>:\"\\|?*").find(static_cast<char>(c)) != std::string_view::npos) {
      return std::string("The output name holds the character ") + static_cast<char>(c) + rule;
    }
  }
  if (name.front() == '.') return std::string("The output name starts with a dot; start it with another character.");
  if (name.back() == '.' || name.back() == ' ') {
    return std::string("The output name ends with ") + (name.back() == '.' ? "a dot" : "a space") +
           "; end it with the format's extension, such as .png or .mp4.";
  }
  return "The output name " + std::string(beforeFirstDot(name)) +
         " is a reserved device name; choose another name, such as " + std::string(beforeFirstDot(name)) +
         "-1" + std::string(name.substr(beforeFirstDot(name).size())) + ".";
}

bool isValidExportName(std::string_view name) {
  if (name.empty() || name.size() > kExportNameMaxBytes) return false;
  if (name.front() == '.' || name.back() == '.' || name.back() == ' ') return false;
  // Names arrive as JSON text, so they are valid UTF-8; walk code points to
  // find the C1 controls as well as the ASCII ones.
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    // A C1 control takes two bytes in UTF-8: C2 85 decodes to 133, which lies in 127 to 159 and is
    // refused.
    if (c <= 31 || (c >= 127 && c <= 159)) return false;
    if (c < 128 && std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return !isDeviceName(beforeFirstDot(name));
}

// Each superscript digit takes two bytes in UTF-8, so such a stem is five bytes long and the
// four-byte test in isDeviceName does not match it. substr(3) stays in range because both prefixes
// are three bytes long.
bool isRefusedDeviceName(std::string_view name) {
  const std::string upper = upperAscii(beforeFirstDot(name));
  if (!(upper.starts_with("COM") || upper.starts_with("LPT"))) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  return digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

// "a.b.png" with attempt 2 splits at the last dot and gives "a.b (2).png"; without a dot the
// number goes at the end. The size limit is not applied again here: a name of 240 bytes grows to
// 247 with " (9999)".
std::string numberedExportName(std::string_view name, int attempt) {
  if (attempt == 1) return std::string(name);
  const auto dot = name.rfind('.');
  std::string candidate(name.substr(0, std::min(dot, name.size())));
  candidate += " (" + std::to_string(attempt) + ")";
  if (dot != std::string_view::npos) {
    candidate += '.';
    candidate += name.substr(dot + 1);
  }
  return candidate;
}

}  // namespace corvelo
