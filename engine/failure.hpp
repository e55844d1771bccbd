#pragma once
// The two ways an operation of Corvelo ends early: a failure that carries one
// sentence for the user, and a cancellation. Callers tell a user's cancellation
// by their own request flag, never by the text.
#include <stdexcept>
#include <string>

namespace corvelo {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Cancelled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operating system's message for an error number, in the form the user
// sees everywhere: "No such file or directory (os error 2)".
std::string osErrorText(int errorNumber);

[[noreturn]] void throwOsError(int errorNumber);

}  // namespace corvelo
