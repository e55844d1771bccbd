#include "engine/failure.hpp"

#include <cstring>

namespace corvelo {

std::string osErrorText(int errorNumber) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not be in buffer.
  const char* message = strerror_r(errorNumber, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(errorNumber) + ")";
}

void throwOsError(int errorNumber) { throw Failure(osErrorText(errorNumber)); }

}  // namespace corvelo
