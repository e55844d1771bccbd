#pragma once
// The workspace's naming state: the batch pattern and the names typed for
// single files. Lives in memory only.
#include <map>
#include <string>

namespace corvelo {

struct OutputNaming {
  std::string pattern;                         // empty: the built-in default pattern
  std::map<std::string, std::string> overrides;  // item id → the name typed for it
};

}  // namespace corvelo
