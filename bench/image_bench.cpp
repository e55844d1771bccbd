// A small command-line entry to time the still image path from bench/image.sh:
//   image_bench encode IN OUT FORMAT QUALITY
//     decodes IN and encodes it to FORMAT (png, jpg, webp, avif) at QUALITY
//     (0–100: the codec quality for webp and avif, libjpeg's scale for jpg)
//   image_bench export IN SOURCE_WIDTH SOURCE_HEIGHT OUT FORMAT QUALITY WIDTH
//     the full single-image export of a still image item: output WIDTH wide
//     (height following), QUALITY as the settings' quality (1–100)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "engine/failure.hpp"
#include "engine/image/image_encoding.hpp"
#include "engine/image/still_image_decode.hpp"
#include "engine/image/still_image_export.hpp"

namespace {

corvelo::MediaFile readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<const corvelo::Bytes>(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>());
  return corvelo::MediaFile{path, "", bytes, 0};
}

void writeFile(const std::string& path, const corvelo::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

corvelo::OutputFormat formatOf(const std::string& key) {
  const auto format = corvelo::formatFromKey(key);
  if (!format) throw corvelo::Failure("unknown format " + key);
  return *format;
}

int usage() {
  std::cerr << "usage: image_bench encode IN OUT FORMAT QUALITY\n"
               "       image_bench export IN SOURCE_WIDTH SOURCE_HEIGHT OUT FORMAT QUALITY WIDTH\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "encode" && argc == 6) {
      const corvelo::Canvas picture = corvelo::loadImage(readFile(argv[2]));
      const auto encoded = corvelo::encodeImage(picture, formatOf(argv[4]), std::atof(argv[5]) / 100);
      writeFile(argv[3], encoded.bytes);
      return 0;
    }
    if (command == "export" && argc == 9) {
      const corvelo::MediaFile file = readFile(argv[2]);
      corvelo::SourceFacts facts;
      facts.kind = corvelo::SourceKind::image;
      facts.width = std::atoi(argv[3]);
      facts.height = std::atoi(argv[4]);
      corvelo::OutputSettings settings;
      settings.format = formatOf(argv[6]);
      settings.quality = std::atof(argv[7]);
      settings.resizeMode = "width";
      settings.width = std::atof(argv[8]);
      const auto encoded = corvelo::exportStillImage({facts, file}, settings, corvelo::CancelToken());
      writeFile(argv[5], encoded.bytes);
      return 0;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return usage();
}
