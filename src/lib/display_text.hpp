#pragma once
// File-system names are bytes; what the user sees is text. Invalid UTF-8
// sequences become U+FFFD, one per maximal invalid subpart.
#include <string>
#include <string_view>

namespace corvelo {

std::string displayText(std::string_view bytes);

}  // namespace corvelo
