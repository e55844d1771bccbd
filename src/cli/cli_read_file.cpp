/*
 * Reading a file and naming it in error sentences, so that a sentence gets the file's name once.
 * Reads go through readRegularFile, whose failure reasons become a FileNamedFailure here. The two
 * functions after it take that type as the mark of a sentence that is already complete, and test
 * for it before they put a name in front.
 */
#include "src/cli/cli_read_file.hpp"

#include <cerrno>
#include <filesystem>

#include "engine/image_codecs/picture_decoders.hpp"
#include "src/lib/display_text.hpp"

namespace corvelo {

Bytes readCommandLineFile(const std::string& path, std::uint64_t limit, const std::string& limitRule) {
  if (path.empty()) throw FileNamedFailure("An empty name names no file; name a file.");
  try {
    return readRegularFile(path, limit, "");
  } catch (const FileReadFailure& failure) {
    const std::string name = displayText(path);
    switch (failure.reason) {
      case FileReadFailure::Reason::folder:
        throw FileNamedFailure(name + " is a folder; name a file.");
      case FileReadFailure::Reason::notRegular:
        throw FileNamedFailure(name + " is not a regular file (it is a pipe, socket or device); name a regular file.");
      case FileReadFailure::Reason::tooLarge:
        throw FileNamedFailure(name + " is too large; " + limitRule + ".");
      case FileReadFailure::Reason::system:
        if (failure.errorNumber == ENOENT) {
          throw FileNamedFailure(name + " does not exist; check the file's name and folder.");
        }
        throw FileNamedFailure(name + " cannot be read: " + failure.what() + ".");
    }
    // Each case above throws, so only a reason the switch does not list gets here, and it passes
    // on with its own type.
    throw;
  }
}

std::string failureNamingFile(const Failure& failure, const std::string& path) {
  if (dynamic_cast<const FileNamedFailure*>(&failure)) return failure.what();
  // The decode wording gets the bare file name, while the fallback below shows the whole path.
  const std::string name = std::filesystem::path(path).filename().string();
  if (auto named = namedDecodeFailure(failure.what(), displayText(name))) return *named;
  return displayText(path) + ": " + failure.what();
}

// Plain failures give nothing, which lets namingSourceFailures rethrow the original with its type
// intact.
std::optional<std::string> sourceFailureText(const Failure& failure, const std::string& path) {
  if (dynamic_cast<const FileNamedFailure*>(&failure)) return std::nullopt;
  const std::string name = std::filesystem::path(path).filename().string();
  if (auto named = namedDecodeFailure(failure.what(), displayText(name))) return named;
  if (dynamic_cast<const SourceFailure*>(&failure)) return displayText(path) + ": " + failure.what();
  return std::nullopt;
}

}  // namespace corvelo
