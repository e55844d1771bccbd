#pragma once
// Identifiers of new items: random UUIDs of version 4, lower-case hyphenated.
#include <string>

namespace corvelo {

std::string newItemId();

}  // namespace corvelo
