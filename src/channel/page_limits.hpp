#pragma once
// How many pages the program keeps a workspace for, and how long.
#include <chrono>
#include <cstddef>

namespace corvelo {

struct PageLimits {
  // Pages with a workspace at once; a further page first replaces the
  // oldest page whose event stream is closed.
  std::size_t maxPages = 8;
  // A page whose event stream stays closed this long is gone.
  std::chrono::milliseconds grace{10'000};
  // A released workspace is made new for another page only after this
  // long, when nothing begun for the old page can still arrive.
  std::chrono::milliseconds reuseAfter{60'000};
};

}  // namespace corvelo
