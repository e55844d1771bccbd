/*
 * Turns the names given on the command line into the flat list of files to convert. A folder is
 * replaced by the media files directly inside it, chosen by their endings, while any other name is
 * passed on untouched.
 */
#include "src/cli/cli_batch_inputs.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

namespace fs = std::filesystem;

// The endings of the containers and pictures Corvelo reads.
constexpr std::array<std::string_view, 22> kMediaEndings{
    ".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi", ".ts",  ".wav", ".ogg", ".oga", ".opus",
    ".flac", ".mp3", ".aac", ".m4a", ".png", ".jpg", ".jpeg", ".webp", ".avif", ".heic", ".gif"};

bool isMediaName(const fs::path& path) {
  std::string ending = path.extension().string();
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast. CLIP.MP4 is matched as .mp4.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(kMediaEndings.begin(), kMediaEndings.end(), ending) != kMediaEndings.end() ||
         ending == ".heif";
}

}  // namespace

BatchInputs expandBatchInputs(const std::vector<std::string>& names) {
  BatchInputs inputs;
  inputs.many = names.size() > 1;
  for (const std::string& name : names) {
    std::error_code error;
    // A name that does not exist is not a directory either, so it is kept as a file and fails
    // later, when it is converted.
    if (!fs::is_directory(name, error)) {
      inputs.files.push_back(name);
      continue;
    }
    // Set even if the folder turns out to hold a single file, because the output must then be a
    // folder too.
    inputs.many = true;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(name, error)) {
      const fs::path& path = entry.path();
      if (path.filename().string().starts_with(".") || !isMediaName(path)) continue;
      if (entry.is_regular_file(error)) found.push_back(path.string());
    }
    // Tested before the empty check, since a folder that cannot be opened also yields no entries
    // and would otherwise be reported as holding no media.
    if (error) throw Failure("The folder " + name + " cannot be read (" + error.message() + ").");
    if (found.empty()) throw Failure("The folder " + name + " holds no video, audio or image files.");
    // Directory order is unspecified. Sorting goes by byte value, so Z.png comes before a.png, and
    // applies within one folder; the names keep their order from the command line.
    std::sort(found.begin(), found.end());
    inputs.files.insert(inputs.files.end(), found.begin(), found.end());
  }
  return inputs;
}

}  // namespace corvelo
