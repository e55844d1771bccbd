#pragma once
// Still image files for the image tests, made at test time by ffmpeg and
// the codecs' own tools.
#include <cstdlib>
#include <string>

#include "engine/probe/test_media.hpp"

namespace corvelo::test {

// An 8 × 4 picture: left half opaque red, right half fully transparent blue.
inline const char* kHalvesSource =
    "-f lavfi -i nullsrc=s=8x4 -vf "
    "\"format=rgba,geq=r='if(lt(X,4),255,0)':g=0:b='if(lt(X,4),0,255)':a='if(lt(X,4),255,0)'\" -frames:v 1";

// A 16 × 8 opaque picture: left half red, right half blue.
inline const char* kOpaqueHalvesSource =
    "-f lavfi -i nullsrc=s=16x8 -vf \"format=rgb24,geq=r='if(lt(X,8),255,0)':g=0:b='if(lt(X,8),0,255)'\" -frames:v 1";

// Runs a tool's command line; true when it succeeded.
inline bool runTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool haveTool(const std::string& name) { return runTool("command -v " + name); }

}  // namespace corvelo::test
