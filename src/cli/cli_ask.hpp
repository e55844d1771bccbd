#pragma once
// corvelo ask FILE "REQUEST" -o OUT [--yes]: the assistant's request rules
// on one file from the command line. Settings requests (a size limit, a
// format, a width), a GIF meme of a clip and the on-device edits run at
// once; a generative edit uploads only with --yes.
#include <string>
#include <vector>

namespace corvelo {

int runAskCommand(const std::vector<std::string>& args);

}  // namespace corvelo
