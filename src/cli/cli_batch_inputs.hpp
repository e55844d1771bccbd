#pragma once
// The files a batch converts: each file named, and for a folder the media
// files directly in it, in name order.
#include <string>
#include <vector>

namespace corvelo {

struct BatchInputs {
  std::vector<std::string> files;
  bool many = false;  // more than one name, or a folder: a batch, not one file
};

// Fails with a sentence naming a folder that holds no media files.
BatchInputs expandBatchInputs(const std::vector<std::string>& names);

}  // namespace corvelo
