/*
 * Turns the text of a subtitle file into cues, or throws a Failure with the sentence for the first
 * thing it cannot accept. parseSubtitles normalises the text, drops a WEBVTT header line and cuts
 * the rest into blocks at blank lines. addCue checks each block, with timing splitting its timing
 * line and timeValue reading both times. The lines are views into one normalised string that must
 * outlive them; only a cue's text is copied. Cues stay in file order, and overlapping ones are
 * kept.
 */
#include "engine/layers/parse_subtitles.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "engine/failure.hpp"
#include "engine/layers/subtitle_text.hpp"

namespace corvelo {
namespace {

constexpr const char* kStylesText = "Only plain SRT or WebVTT cues are supported (no styles or regions).";
constexpr const char* kSettingsText = "Subtitle cue positioning/settings are not supported.";
constexpr const char* kPlainText = "Use plain-text subtitle cues with an end after the start.";
constexpr const char* kCountText = "Use 1–5000 subtitle cues.";

// Plain comparisons give the same answer in every locale and are well defined for the bytes of
// UTF-8 letters, which may be negative as char.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool blank(std::string_view line) { return trimmed(line).empty(); }

// LF for every CR LF and lone CR.
std::string unifiedLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair, which would otherwise count as a blank line and split the
      // cue.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// True for an empty text, so callers make sure of the length themselves.
bool allDigits(std::string_view text) {
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Expects digits only. Adding up in a double keeps a long hours field from overflowing an integer;
// hundreds of digits reach infinity, which timeValue refuses.
double digitsValue(std::string_view digits) {
  double value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A shown copy of what was refused, kept to a readable length.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "…";
}

// [hours ":"] minutes ":" seconds ("." or ",") milliseconds, with at least
// two digits of hours, exactly two of minutes and seconds (at most 59) and
// exactly three of milliseconds.
double timeValue(std::string_view time) {
  // Throws and never returns, and the code below counts on that: each length check guards the
  // substr calls after it.
  auto refuse = [&]() -> double { throw Failure("Invalid subtitle timestamp: " + quoted(time)); };
  // The shortest form, mm:ss.mmm, has 9 characters.
  if (time.size() < 9) refuse();
  const std::string_view fraction = time.substr(time.size() - 4);
  if ((fraction[0] != '.' && fraction[0] != ',') || !allDigits(fraction.substr(1))) refuse();
  const std::string_view clock = time.substr(0, time.size() - 4);
  // clock is [hours:]mm:ss
  if (clock.size() < 5 || clock[clock.size() - 3] != ':') refuse();
  // The time is taken apart from its end, as the hours are optional and of any length.
  // "01:00:00,001" gives the fraction ",001", seconds "00", minutes "00" and a rest of "01:",
  // which makes 3600.001.
  const std::string_view seconds = clock.substr(clock.size() - 2);
  std::string_view rest = clock.substr(0, clock.size() - 3);
  if (rest.size() < 2) refuse();
  const std::string_view minutes = rest.substr(rest.size() - 2);
  rest.remove_suffix(2);
  double hours = 0;
  if (!rest.empty()) {
    if (rest.back() != ':') refuse();
    rest.remove_suffix(1);
    if (rest.size() < 2 || !allDigits(rest)) refuse();
    hours = digitsValue(rest);
  }
  if (!allDigits(minutes) || !allDigits(seconds)) refuse();
  const double m = digitsValue(minutes);
  const double s = digitsValue(seconds);
  const double value = hours * 3600 + m * 60 + s + digitsValue(fraction.substr(1)) / 1000;
  if (m > 59 || s > 59 || !std::isfinite(value)) refuse();
  return value;
}

// start, white space, "-->", white space, end, optional white space.
std::pair<double, double> timing(std::string_view line) {
  // Both helpers below move this one position along, so the order of their calls is the grammar of
  // the line.
  std::size_t i = 0;
  auto token = [&] {
    const std::size_t from = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    return line.substr(from, i - from);
  };
  auto spaces = [&] {
    const std::size_t from = i;
    while (i < line.size() && isSpace(line[i])) ++i;
    return i > from;
  };
  const std::string_view start = token();
  const bool before = spaces();
  const std::string_view arrow = token();
  const bool after = spaces();
  const std::string_view end = token();
  spaces();
  // "00:01.000-->00:02.000" is a single token and leaves the arrow empty; "align:start" after the
  // end time stops short of the line's end. Both are refused here, before the times are read.
  if (start.empty() || !before || arrow != "-->" || !after || end.empty() || i != line.size()) {
    throw Failure(kSettingsText);
  }
  return {timeValue(start), timeValue(end)};
}

// The word must stand alone: a line that starts with "NOTES" does not make its block a note.
bool isNote(std::string_view firstLine) {
  return firstLine.starts_with("NOTE") && (firstLine.size() == 4 || isSpace(firstLine[4]));
}

// A "<" counts only with a ">" somewhere after it, so "x < y" stays plain text. An opening brace
// with a backslash is enough by itself.
bool hasMarkup(std::string_view text) {
  const std::size_t open = text.find('<');
  if (open != std::string_view::npos && text.find('>', open + 1) != std::string_view::npos) return true;
  return text.find("{\\") != std::string_view::npos;
}

void addCue(const std::vector<std::string_view>& block, std::vector<SubtitleCue>& cues) {
  // An empty block comes from several blank lines in a row, or from a file without content.
  if (block.empty() || isNote(block.front())) return;
  std::size_t at = 0;
  while (at < block.size() && block[at].find("-->") == std::string_view::npos) ++at;
  // The timing line may be first, or second after an identifier. Later, or not there at all, the
  // block is something other than a cue.
  if (at > 1 || at == block.size()) throw Failure(kStylesText);
  const auto [start, end] = timing(block[at]);
  std::string text;
  for (std::size_t k = at + 1; k < block.size(); ++k) {
    // Two cues run together without the blank line between them: the second
    // one's timing line would be shown as text.
    if (block[k].find("-->") != std::string_view::npos) {
      throw Failure("Separate subtitle cues with a blank line.");
    }
    if (k > at + 1) text += '\n';
    text += block[k];
  }
  // Equal times are refused as well as reversed ones.
  if (!(end > start) || text.empty() || hasMarkup(text)) throw Failure(kPlainText);
  // Tested before adding, so the 5000th cue is accepted and the next one refused.
  if (cues.size() == kSubtitleCueLimit) throw Failure(kCountText);
  cues.push_back({start, end, std::move(text)});
}

}  // namespace

std::vector<SubtitleCue> parseSubtitles(std::string_view input) {
  // Comes before the text is copied, so a file that is far too large costs no more than the
  // counting.
  if (utf16Length(input) > kSubtitleTextLimit) throw Failure("Subtitle file exceeds 1 MB.");
  // The byte order mark is not white space to trimmed, and left in place it would hide the WEBVTT
  // header.
  if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
  const std::string unified = unifiedLineEnds(input);
  std::string_view text = trimmed(unified);
  if (text.starts_with("WEBVTT")) {
    const std::size_t lineEnd = text.find('\n');
    // The rest of the header line, such as a title, goes with it. A header alone leaves no text,
    // which ends as a file without cues.
    text = lineEnd == std::string_view::npos ? std::string_view() : trimmed(text.substr(lineEnd + 1));
  }

  std::vector<SubtitleCue> cues;
  std::vector<std::string_view> block;
  std::size_t from = 0;
  // With "<=" a last line without LF is still read: lineEnd is then the size, and from steps past
  // it to end the loop.
  while (from <= text.size()) {
    std::size_t lineEnd = text.find('\n', from);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line = text.substr(from, lineEnd - from);
    if (blank(line)) {
      addCue(block, cues);
      block.clear();
    } else {
      block.push_back(line);
    }
    from = lineEnd + 1;
  }
  // The text was trimmed, so no blank line follows the last block and it has to be added here.
  addCue(block, cues);
  if (cues.empty()) throw Failure(kCountText);
  return cues;
}

}  // namespace corvelo
