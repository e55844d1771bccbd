#pragma once
// Media types of source files: the types a fetched sample may declare, and
// the type a file is served with when only its name is known.
#include <string>
#include <string_view>

namespace corvelo {

// One of the media types accepted from a fetched file (parameters ignored).
bool isAcceptedMediaType(std::string_view mediaType);
// The name ends in one of the accepted extensions (any case).
bool hasAcceptedExtension(std::string_view name);
// The type a file of this name is played or shown with; empty when unknown.
std::string mediaTypeForName(std::string_view name);

}  // namespace corvelo
