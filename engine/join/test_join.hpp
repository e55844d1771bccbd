#pragma once
// Shared by the joining tests: the sentence a call fails with.
#include <functional>
#include <string>

#include "engine/failure.hpp"

namespace corvelo::test {

// The Failure's sentence, or "" when the call succeeds.
inline std::string joinFailureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

}  // namespace corvelo::test
