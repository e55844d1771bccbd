/*
 * Turns a typed request into a plan by trying fixed patterns in order, and words the log sentence
 * for that plan. interpretRequest first hands the raw text to memeCaptionsOf, because captions
 * keep their case and line breaks, and only then works on the lower-cased text. The enhance and
 * cutout patterns must match the whole request, while the generative and settings patterns search
 * inside it, so the strict ones run first. ruleMatchNote reads back the patch keys that
 * interpretRequest wrote. The compiled patterns are function-local statics, built on first use and
 * reused by later calls.
 */
#include "assistant/interpret_request.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <re2/re2.h>

#include "assistant/request_text.hpp"
#include "engine/text/code_points.hpp"

namespace corvelo {
namespace {

constexpr std::size_t kMaxCaptions = 4;
constexpr std::size_t kMaxCaptionLength = 180;

RE2::Options caseless() {
  RE2::Options options;
  options.set_case_sensitive(false);
  return options;
}

// Length is counted in code points, so 180 accented letters pass although they take 360 bytes in
// UTF-8. Looking for control characters byte by byte works because the bytes of a multi-byte
// character are all 0x80 or above.
bool captionAllowed(const std::string& caption) {
  if (caption.empty() || codePointCount(caption) > kMaxCaptionLength) return false;
  for (const char c : caption) {
    // Where char is signed, those high bytes would be negative without the cast and would count as
    // control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t') return false;
  }
  return true;
}

// One caption line: trimmed, an "(all caps)" note turned into capitals, one
// pair of enclosing quotes removed.
std::string captionOf(std::string_view line) {
  static const RE2 allCaps(R"(\s*\(all caps\)$)", caseless());
  std::string text = trimmedText(line);
  // Replace reports whether it changed the text, so one call both strips the note and records that
  // capitals are wanted.
  const bool capitals = RE2::Replace(&text, allCaps, "");
  text = trimmedText(text);
  // With the note already gone, "first try" (all caps) ends in its closing quote here and comes
  // out as FIRST TRY.
  for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"\"", "\""}, {"\u201c", "\u201d"}}) {
    // The length check stops a lone quote mark from serving as both ends of a pair, which would
    // make the substr length wrap around. Sizes are in bytes, and a curly quote takes three.
    if (text.size() >= open.size() + close.size() && text.starts_with(open) && text.ends_with(close)) {
      text = text.substr(open.size(), text.size() - open.size() - close.size());
      break;
    }
  }
  return capitals ? upperCased(text) : text;
}

std::string plainNumber(double value) {
  char buffer[32];
  // Trailing zeros are dropped, so 1200.0 prints as 1200; infinity prints as inf.
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// Digits as written; a number too long for a double becomes infinity rather than failing.
double numberOf(const std::string& digits) { return std::strtod(digits.c_str(), nullptr); }

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string groupedNumber(double value) {
  // Infinity, NaN and values from 1e18 up skip the grouping, since casting a double too large for
  // long long is undefined.
  if (!std::isfinite(value) || value >= 1e18) return plainNumber(value);
  const double whole = std::floor(value);
  std::string digits = std::to_string(static_cast<long long>(whole));
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 250000 has three
    // left at i = 3, giving 250,000. The i > 0 test prevents a leading comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  const long fraction = std::lround((value - whole) * 1000);
  if (fraction > 0 && fraction < 1000) {
    char buffer[8];
    // The zero padding keeps the place value: a fraction of 0.05 becomes 50, then .050, then .05.
    // Trimming stops at a non-zero digit because the fraction is above 0.
    std::snprintf(buffer, sizeof buffer, ".%03ld", fraction);
    std::string tail = buffer;
    while (tail.back() == '0') tail.pop_back();
    grouped += tail;
  }
  return grouped;
}

const char* planKindName(PlanKind kind) {
  switch (kind) {
    case PlanKind::settings: return "settings";
    case PlanKind::meme: return "meme";
    case PlanKind::enhance: return "enhance";
    case PlanKind::cutout: return "cutout";
    case PlanKind::premium: return "premium";
    case PlanKind::unknown: return "unknown";
  }
  return "unknown";
}

std::optional<std::vector<std::string>> memeCaptionsOf(std::string_view text) {
  // The last group uses [\s\S] because a plain dot would stop at a line break, and captions come
  // one per line. The \s* after the colon swallows a break there.
  static const RE2 request(
      R"(^(?:(?:can|could|would) you\s+)?(?:please\s+)?(?:make|turn|convert)\s+(?:this(?:\s+(?:video|clip|file|gif))?|it|the\s+(?:video|clip|file|gif))\s+(?:(?:as|to|into)\s+)?(?:an?\s+)?(?:animated\s+)?gif(?:\s+meme)?\s+with\s+(?:the\s+)?(?:text|captions?)(?:\s+that(?:['’]s)?\s+says?)?\s*:\s*([\s\S]+)$)",
      caseless());
  std::string rest;
  // The captured text is copied into a string of its own; a view would point into the trimmed
  // temporary, which is gone after this statement.
  if (!RE2::FullMatch(trimmedText(text), request, &rest)) return std::nullopt;
  std::vector<std::string> captions;
  std::size_t start = 0;
  // Each pass moves start one past the line break. For "a\nb" it goes 0, 2, 4, and 4 is beyond the
  // size of 3, which ends the loop.
  while (start <= rest.size()) {
    std::size_t end = rest.find('\n', start);
    if (end == std::string::npos) end = rest.size();
    std::string_view line(rest.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string caption = captionOf(line);
    // Blank lines, and lines that hold only a pair of quotes, are skipped and do not count towards
    // the maximum.
    if (!caption.empty()) captions.push_back(std::move(caption));
    start = end + 1;
  }
  // A fifth caption or one bad caption rejects the whole request instead of being dropped, and
  // interpretRequest goes on to its other rules.
  if (captions.empty() || captions.size() > kMaxCaptions) return std::nullopt;
  for (const std::string& caption : captions) {
    if (!captionAllowed(caption)) return std::nullopt;
  }
  return captions;
}

// For example, "under 250 kb as jpeg at 1200 px wide" gives a settings plan with target 250000,
// format jpg, resizeMode width and width 1200. Only settings plans fill the patch or the target.
RequestPlan interpretRequest(std::string_view text) {
  RequestPlan plan;
  if (auto captions = memeCaptionsOf(text)) {
    plan.kind = PlanKind::meme;
    plan.captions = std::move(*captions);
    return plan;
  }
  // Dropping a closing question mark lets "erase the background?" match the cutout pattern, which
  // itself accepts only a full stop or an exclamation mark at the end.
  const std::string n = normalisedRequest(text, "?");

  static const RE2 enhance(
      R"(^(?:enhance (?:(?:the )?lighting|(?:this|these|the|my) (?:images?|photos?))|(?:brighten|lighten)(?: (?:this|the|my) (?:images?|photos?))?)[.!]?$)");
  static const RE2 cutout(
      R"(^(?:remove|erase|make transparent) (?:the |this |my )?(?:(?:solid(?:[- ]color)?|plain|white|black) )?background[.!]?$)");
  // Words such as remove and brighten also open local edits, so this search has to come after
  // those two patterns. "remove the background clutter" fails the cutout pattern and lands here.
  static const RE2 generative(
      R"(\b(?:replace|generate|add|reimagine|restore|colorize|retouch|sharpen|blur|swap|upscale|extend|stylize|remove|erase|enhance|brighten|lighten|make .* look|change (?:the|this|my)|turn .* into)\b)");
  // A limit word is required, so "250 kb webp" sets only the format. A \b in front would stop a
  // request that opens with "≤" from matching, as that sign is not a word character.
  static const RE2 sizeLimit(R"((?:under|below|less than|up to|at most|max(?:imum)?|≤)\s*(\d+(?:\.\d+)?)\s*(mb|kb)\b)",
                             caseless());
  static const RE2 width(R"(\b(\d+)\s*(?:px|pixels?)\s*wide\b)", caseless());
  static const RE2 format(R"(\b(jpeg|jpg|png|webp|avif)\b)", caseless());
  static const RE2 keepSize(R"(\b(?:original dimensions|same dimensions|original size|without resizing)\b)", caseless());

  if (RE2::FullMatch(n, enhance)) {
    plan.kind = PlanKind::enhance;
    return plan;
  }
  if (RE2::FullMatch(n, cutout)) {
    plan.kind = PlanKind::cutout;
    return plan;
  }
  if (RE2::PartialMatch(n, generative)) {
    plan.kind = PlanKind::premium;
    return plan;
  }

  std::string sizeNumber, sizeUnit, widthNumber, formatWord;
  const bool hasSize = RE2::PartialMatch(n, sizeLimit, &sizeNumber, &sizeUnit);
  const bool hasWidth = RE2::PartialMatch(n, width, &widthNumber);
  const bool hasFormat = RE2::PartialMatch(n, format, &formatWord);
  const bool hasKeep = RE2::PartialMatch(n, keepSize);
  // A width together with "original size" contradicts itself, so the plan goes back as unknown
  // with an empty patch.
  if ((!hasSize && !hasWidth && !hasFormat && !hasKeep) || (hasWidth && hasKeep)) return plan;

  plan.kind = PlanKind::settings;
  // Units are decimal: 1.5 mb is 1,500,000 bytes and 250 kb is 250,000. A zero is let through here
  // and refused by fitSizeLimit.
  if (hasSize) plan.target = numberOf(sizeNumber) * (lowerCased(sizeUnit) == "mb" ? 1'000'000 : 1000);
  if (hasWidth) {
    plan.patch["resizeMode"] = "width";
    plan.patch["width"] = numberOf(widthNumber);
  } else if (hasKeep) {
    plan.patch["resizeMode"] = "original";
  }
  if (hasFormat) {
    const std::string word = lowerCased(formatWord);
    plan.patch["format"] = word == "jpeg" ? "jpg" : word;
  }
  return plan;
}

std::string ruleMatchNote(const RequestPlan& plan) {
  std::string note = "Built-in rules parsed the prompt on this device. ";
  switch (plan.kind) {
    case PlanKind::settings: {
      std::vector<std::string> parts;
      // This tests whether a target is present, not its value, so a limit of 0 is still reported.
      if (plan.target) parts.push_back("under " + groupedNumber(*plan.target) + " bytes per image");
      const std::string mode = plan.patch.value("resizeMode", "");
      if (mode == "original") parts.push_back("keep original dimensions");
      // Reading a missing key from a const JSON object with [] is undefined, hence the contains
      // checks.
      if (mode == "width" && plan.patch.contains("width")) {
        parts.push_back("resize to " + plainNumber(plan.patch["width"].get<double>()) + " px wide");
      }
      if (plan.patch.contains("format")) parts.push_back("export as " + upperAscii(plan.patch["format"].get<std::string>()));
      std::string joined;
      for (const std::string& part : parts) joined += (joined.empty() ? "" : ", ") + part;
      return note + "Matched settings: " + joined + ". 0 API tokens.";
    }
    case PlanKind::meme: return note + "Matched an animated GIF with editable text layers. 0 API tokens.";
    case PlanKind::enhance: return note + "Matched a local lighting adjustment. 0 API tokens.";
    case PlanKind::cutout: return note + "Matched local background removal. 0 API tokens.";
    // This is the one sentence that does not claim 0 API tokens.
    case PlanKind::premium:
      return note + "Matched a generative edit. The prompt and image stay here until you confirm the upload.";
    case PlanKind::unknown: return note + "No supported rule matched. 0 API tokens.";
  }
  return note;
}

}  // namespace corvelo
