/*
 * Turns a multipart/form-data body into its parts, in order. The boundary that formBoundary takes
 * from the Content-Type value goes into parseMultipartForm, which walks the body from delimiter to
 * delimiter and reads each part's headers with the same parameter helper. A malformed or truncated
 * form yields nothing rather than the parts read so far. Names and media types are copied, but
 * each part's content points into the body, so the body must outlive the parts.
 */
#include "src/channel/multipart_form.hpp"

#include <algorithm>
#include <cctype>

namespace corvelo {
namespace {

// Going through unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of `name` among "; name=value" parameters; quoted values lose
// their quotes and backslash escapes.
std::optional<std::string> parameter(std::string_view header, std::string_view name) {
  std::size_t position = header.find(';');
  while (position != std::string_view::npos) {
    std::string_view rest = trimmed(header.substr(position + 1));
    const std::size_t equals = rest.find('=');
    // A segment without "=" ends the search, as does an unterminated quote below.
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string key = lower(trimmed(rest.substr(0, equals)));
    std::string_view value = rest.substr(equals + 1);
    std::string out;
    std::size_t end = 0;
    if (!value.empty() && value.front() == '"') {
      end = 1;
      while (end < value.size() && value[end] != '"') {
        if (value[end] == '\\' && end + 1 < value.size()) ++end;
        out += value[end++];
      }
      if (end >= value.size()) return std::nullopt;
      ++end;
    } else {
      end = std::min(value.find(';'), value.size());
      out = std::string(trimmed(value.substr(0, end)));
    }
    if (key == name) return out;
    // Searching from `end`, past a closing quote, keeps a ";" inside quotes from splitting the
    // value.
    const std::size_t next = value.find(';', end);
    if (next == std::string_view::npos) return std::nullopt;
    // `value` is a view into `header`, so the pointer difference turns its offset into a header
    // offset. In "form-data; name=a; filename=b" the first value starts at 16 and its ";" is at 1,
    // giving 17.
    position = static_cast<std::size_t>(value.data() - header.data()) + next;
  }
  return std::nullopt;
}

}  // namespace

// Reads the parameter alone; the media type before it is not checked here.
std::optional<std::string> formBoundary(std::string_view contentType) {
  auto boundary = parameter(contentType, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return boundary;
}

std::optional<std::vector<FormPart>> parseMultipartForm(std::span<const std::uint8_t> body,
                                                        std::string_view boundary) {
  const std::string_view all(reinterpret_cast<const char*>(body.data()), body.size());
  const std::string delimiter = "--" + std::string(boundary);
  std::size_t position = all.find(delimiter);
  // Only a preamble ending in a line break may come before the first part.
  if (position == std::string_view::npos || (position != 0 && (position < 2 || all.substr(position - 2, 2) != "\r\n"))) {
    return std::nullopt;
  }
  std::vector<FormPart> parts;
  // The line break before a delimiter belongs to the delimiter, so it is not part of the content.
  const std::string separator = "\r\n" + delimiter;
  // Each pass starts with `position` on the "--" that opens a delimiter.
  for (;;) {
    position += delimiter.size();
    if (all.substr(position, 2) == "--") return parts;
    if (all.substr(position, 2) != "\r\n") return std::nullopt;
    position += 2;
    const std::size_t headEnd = all.find("\r\n\r\n", position);
    if (headEnd == std::string_view::npos) return std::nullopt;
    FormPart part;
    bool named = false;
    for (std::size_t line = position; line < headEnd;) {
      std::size_t end = all.find("\r\n", line);
      if (end == std::string_view::npos || end > headEnd) end = headEnd;
      const std::string_view header = all.substr(line, end - line);
      const std::size_t colon = header.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      const std::string key = lower(trimmed(header.substr(0, colon)));
      const std::string_view value = trimmed(header.substr(colon + 1));
      if (key == "content-disposition") {
        if (lower(trimmed(value.substr(0, value.find(';')))) != "form-data") return std::nullopt;
        auto name = parameter(value, "name");
        if (!name) return std::nullopt;
        part.name = *name;
        // Stays unset without a filename parameter, but filename="" gives an empty string.
        part.fileName = parameter(value, "filename");
        named = true;
      } else if (key == "content-type") {
        part.mediaType = lower(trimmed(value.substr(0, value.find(';'))));
      }
      line = end + 2;
    }
    if (!named) return std::nullopt;
    const std::size_t contentStart = headEnd + 4;
    const std::size_t contentEnd = all.find(separator, contentStart);
    if (contentEnd == std::string_view::npos) return std::nullopt;
    part.content = body.subspan(contentStart, contentEnd - contentStart);
    parts.push_back(std::move(part));
    // Skips only the separator's line break, landing on the next delimiter.
    position = contentEnd + 2;
  }
}

}  // namespace corvelo
