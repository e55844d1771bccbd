/*
 * Makes the name given with -o and the settings agree on one format. The extension is read first,
 * then its format is put in front of the changes or refused when --set contradicts it. Both steps
 * need just the command line. The last check compares the name with what the final settings make
 * of a particular source, so it has to wait until that source's facts are known.
 */
#include "src/cli/cli_output_format.hpp"

#include <filesystem>

#include "engine/failure.hpp"
#include "engine/settings/output_file_type.hpp"
#include "engine/settings/output_format.hpp"

namespace corvelo {
namespace {

namespace fs = std::filesystem;

// Used for the message alone; formatFromKey decides what is accepted, so the list is kept in step
// by hand.
constexpr const char* kKnownExtensions =
    ".mp4, .webm, .gif, .mp3, .m4a, .ogg, .wav, .png, .jpg, .webp, .avif, .ico or .zip";

// The cast matters: tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string lowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The last value the changes give `field`, when it is text.
std::optional<std::string> lastText(const std::vector<nlohmann::json>& changes, const char* field) {
  std::optional<std::string> value;
  for (const auto& change : changes) {
    const auto found = change.find(field);
    if (found != change.end() && found->is_string()) value = found->get<std::string>();
  }
  return value;
}

std::string fileName(const std::string& out) { return fs::path(out).filename().string(); }

}  // namespace

// A trailing slash is enough even when the folder does not exist yet; without one, the path must
// be an existing folder. With the error code, a path that cannot be examined answers false instead
// of throwing.
bool namesFolder(const std::string& out) {
  std::error_code error;
  return out.ends_with("/") || fs::is_directory(out, error);
}

// "clip.ZIP" gives PNG with sequence set, since the frames need a picture format until --set names
// another. An extension of no known format fails.
NamedOutput namedOutput(const std::string& out) {
  std::string extension = fs::path(out).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  NamedOutput named;
  named.extension = lowerCased(extension);
  if (named.extension == "zip") {
    named.format = OutputFormat::png;
    named.sequence = true;
    return named;
  }
  // "jpeg" is translated for the lookup alone; the stored extension stays as written, in lower
  // case, for later messages.
  const auto format = formatFromKey(named.extension == "jpeg" ? "jpg" : named.extension);
  if (!format) {
    throw Failure("Corvelo cannot tell a format from the name " + fileName(out) + "; end it with " +
                  kKnownExtensions + ", or end -o with / to name a folder.");
  }
  named.format = *format;
  return named;
}

void addNamedFormat(const NamedOutput& named, const std::string& out, std::vector<nlohmann::json>& changes) {
  const std::optional<std::string> asked = lastText(changes, "format");
  std::optional<OutputFormat> askedFormat;
  // A format text that is no known key leaves this empty, so the name's format goes in front and
  // the unknown text stays behind it in the changes.
  if (asked) askedFormat = formatFromKey(*asked);
  const std::optional<std::string> imageMode = lastText(changes, "imageMode");
  if (named.sequence) {
    // ICO is a picture format but is refused for frames, along with the video and sound formats:
    // frames.zip with format=mp4 fails here.
    if (askedFormat && (!isImageFormat(*askedFormat) || *askedFormat == OutputFormat::ico)) {
      throw Failure("The name " + fileName(out) + " asks for a ZIP of frames but --set format asks for " +
                    upperCased(*asked) + "; name the output ." + *asked + " or set a PNG, JPG, WebP or AVIF format.");
    }
    if (imageMode == "single") {
      throw Failure("The name " + fileName(out) +
                    " asks for a ZIP of frames but --set imageMode asks for one picture; name the output .png, "
                    ".jpg, .webp or .avif instead.");
    }
    // For frames.zip with format=webp this adds the mode alone and WebP stands; without a format
    // it adds PNG as well.
    nlohmann::json change{{"imageMode", "sequence"}};
    if (!askedFormat) change["format"] = formatKey(named.format);
    changes.insert(changes.begin(), std::move(change));
    return;
  }
  if (askedFormat && *askedFormat != named.format) {
    throw Failure("The name " + fileName(out) + " asks for " + upperCased(formatKey(named.format)) +
                  " but --set format asks for " + upperCased(*asked) + "; name the output ." + *asked +
                  " or leave out --set format.");
  }
  // The mode clashes with picture names alone; beside a name such as talk.mp4 it is let through.
  if (imageMode == "sequence" && isImageFormat(named.format)) {
    throw Failure("--set imageMode=sequence writes a ZIP of frames; name the output .zip instead of " +
                  fileName(out) + ".");
  }
  if (!askedFormat) changes.insert(changes.begin(), nlohmann::json{{"format", formatKey(named.format)}});
}

void checkNamedOutput(const NamedOutput& named, const SourceFacts& facts, const OutputSettings& settings) {
  const std::string_view made = outputFileType(facts, settings).extension;
  // The file type made is compared as "jpg", so photo.jpeg passes when the settings make a JPG.
  const std::string_view asked = named.extension == "jpeg" ? std::string_view("jpg") : named.extension;
  if (made == asked) return;
  if (named.sequence) {
    throw Failure("A .zip output holds the frames of a video or animated GIF; name this file's output .png, "
                  ".jpg, .webp, .avif or .ico.");
  }
  throw Failure("These settings make a ." + std::string(made) + " file, not the ." + named.extension +
                " that the output's name asks for.");
}

}  // namespace corvelo
