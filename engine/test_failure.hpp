#pragma once
// The sentence a call fails with, for tests: "no failure" when it succeeds.
#include <string>

#include "engine/failure.hpp"

namespace corvelo::test {

template <class Fn>
std::string failureOf(Fn&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

}  // namespace corvelo::test
