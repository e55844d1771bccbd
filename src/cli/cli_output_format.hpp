#pragma once
// What the name after -o says about the output: a folder, or a file whose
// extension chooses the format, as a choice in the format menu would.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct NamedOutput {
  std::string extension;  // lower case, without the dot, as written ("jpeg")
  OutputFormat format = OutputFormat::mp4;
  bool sequence = false;  // ".zip": a video's frames as an image sequence
};

// True when `out` names a folder: it ends in "/" or is an existing folder.
bool namesFolder(const std::string& out);

// The format a file name asks for. Fails with a sentence when the extension
// is missing or is none Corvelo writes.
NamedOutput namedOutput(const std::string& out);

// Puts the name's format in front of the command's own changes, so the
// other settings apply to that format. Fails with a sentence, before any
// file is read, when a change asks for another format (or, for ".zip",
// another image mode).
void addNamedFormat(const NamedOutput& named, const std::string& out, std::vector<nlohmann::json>& changes);

// Fails with a sentence when the settings would make a different kind of
// file than the name says (a still picture named ".zip").
void checkNamedOutput(const NamedOutput& named, const SourceFacts& facts, const OutputSettings& settings);

}  // namespace corvelo
