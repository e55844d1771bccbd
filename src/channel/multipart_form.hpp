#pragma once
// Reading a multipart/form-data body: its parts in order, each with its
// field name, file name and media type, pointing into the body.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvelo {

struct FormPart {
  std::string name;
  std::optional<std::string> fileName;
  std::string mediaType;  // empty when the part names none
  std::span<const std::uint8_t> content;

  std::string_view text() const {
    return {reinterpret_cast<const char*>(content.data()), content.size()};
  }
};

// The boundary parameter of a multipart/form-data Content-Type, if any.
std::optional<std::string> formBoundary(std::string_view contentType);

// Nothing when the body is not a complete form with that boundary.
std::optional<std::vector<FormPart>> parseMultipartForm(std::span<const std::uint8_t> body, std::string_view boundary);

}  // namespace corvelo
