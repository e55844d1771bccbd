#pragma once
// Single byte ranges of the "Range" request header, as media players ask
// for them ("bytes=0-", "bytes=100-199", "bytes=-500").
#include <cstddef>
#include <string_view>

namespace corvelo {

struct ByteRange {
  std::size_t offset = 0;
  std::size_t length = 0;
};

enum class RangeAnswer {
  Whole,          // no usable Range header: answer 200 with everything
  Partial,        // answer 206 with the range
  Unsatisfiable,  // answer 416
};

RangeAnswer parseByteRange(std::string_view header, std::size_t size, ByteRange& range);

}  // namespace corvelo
