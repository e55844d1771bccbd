/*
 * Reads the EBML header at the start of the bytes and gives its document type, or nothing when the
 * header is malformed or of a version not handled. The header is a run of elements, each an ID, a
 * size and a value, with ID and size both read by readVint. Values are gathered over defaults
 * first and judged after the loop, so the order of the elements does not matter.
 */
#include "engine/probe/ebml_header.hpp"

#include <bit>

namespace corvelo {
namespace {

// The IDs are written with their length marker, the form readVint gives when asked to keep it.
constexpr std::uint32_t kEbmlHeaderId = 0x1A45DFA3;
constexpr std::uint32_t kEbmlVersionId = 0x4286;
constexpr std::uint32_t kEbmlReadVersionId = 0x42F7;
constexpr std::uint32_t kDocTypeId = 0x4282;
constexpr std::uint32_t kDocTypeVersionId = 0x4287;

struct Vint {
  std::uint64_t value = 0;
  std::size_t length = 0;
  bool unknown = false;  // a size with every value bit set
};

// A variable-length integer at `at`. IDs keep their length marker; sizes
// drop it.
std::optional<Vint> readVint(std::span<const std::uint8_t> bytes, std::size_t at, bool keepMarker) {
  if (at >= bytes.size() || bytes[at] == 0) return std::nullopt;
  // The zero bits before the first set bit tell how many bytes follow: 0x42 is 01000010, so the
  // integer takes 2 bytes. A first byte of 0 was refused above, which limits the length to 8.
  const std::size_t length = static_cast<std::size_t>(std::countl_zero(bytes[at])) + 1;
  if (bytes.size() - at < length) return std::nullopt;
  Vint vint;
  vint.length = length;
  // The mask drops the marker and the zeros before it. A size byte of 0x88 gives 8, and 0xFF gives
  // 0x7F, every value bit set, which means unknown.
  vint.value = keepMarker ? bytes[at] : (bytes[at] & (0xFFu >> length));
  bool allOnes = vint.value == (0xFFu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    vint.value = (vint.value << 8) | bytes[at + i];
    allOnes = allOnes && bytes[at + i] == 0xFF;
  }
  vint.unknown = !keepMarker && allOnes;
  return vint;
}

}  // namespace

std::optional<std::string> readEbmlDocType(std::span<const std::uint8_t> bytes) {
  const auto id = readVint(bytes, 0, true);
  if (!id || id->value != kEbmlHeaderId) return std::nullopt;
  const auto size = readVint(bytes, id->length, false);
  if (!size) return std::nullopt;
  const std::size_t contentStart = id->length + size->length;
  std::size_t end = bytes.size();
  // An unknown size, or one reaching past the data, leaves `end` at the end of the data.
  if (!size->unknown && size->value < end - contentStart) end = contentStart + size->value;

  // These values hold for elements the header leaves out.
  std::uint64_t version = 1;
  std::uint64_t readVersion = 1;
  std::uint64_t docTypeVersion = 1;
  std::string docType = "matroska";
  std::size_t position = contentStart;
  while (position < end) {
    const auto childId = readVint(bytes, position, true);
    if (!childId) return std::nullopt;
    const auto childSize = readVint(bytes, position + childId->length, false);
    // Without a known size there is no telling where the next element starts.
    if (!childSize || childSize->unknown) return std::nullopt;
    const std::size_t valueStart = position + childId->length + childSize->length;
    // The first test must come before the subtraction, which would wrap if valueStart were past
    // `end`. Passing both also keeps the subspan below within the data.
    if (valueStart > end || childSize->value > end - valueStart) return std::nullopt;
    const auto value = bytes.subspan(valueStart, childSize->value);
    auto unsignedValue = [&]() -> std::optional<std::uint64_t> {
      // More than 8 bytes would not fit the number. An empty value gives 0, which as a version is
      // refused at the end.
      if (value.size() > 8) return std::nullopt;
      std::uint64_t number = 0;
      for (const std::uint8_t byte : value) number = (number << 8) | byte;
      return number;
    };
    std::optional<std::uint64_t> number;
    switch (childId->value) {
      case kEbmlVersionId:
        if (!(number = unsignedValue())) return std::nullopt;
        version = *number;
        break;
      case kEbmlReadVersionId:
        if (!(number = unsignedValue())) return std::nullopt;
        readVersion = *number;
        break;
      case kDocTypeVersionId:
        if (!(number = unsignedValue())) return std::nullopt;
        docTypeVersion = *number;
        break;
      case kDocTypeId:
        // For a value of nothing but zero bytes find_last_not_of gives npos, and npos + 1 wraps to
        // 0, so the whole string is erased.
        docType.assign(value.begin(), value.end());
        // Strings may be padded with zero bytes.
        docType.erase(docType.find_last_not_of('\0') + 1);
        break;
      default:
        break;
    }
    position = valueStart + childSize->value;
  }
  if (version != 1 || readVersion != 1 || docTypeVersion > 4) return std::nullopt;
  return docType;
}

}  // namespace corvelo
