#pragma once
// Test media made by the ffmpeg tool at test time, and ffprobe's view of
// them for comparison.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/bytes.hpp"
#include "src/lib/test_folder.hpp"

namespace corvelo::test {

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Runs `ffmpeg <arguments> <folder/name>` and returns the file's bytes
// (empty when ffmpeg failed). Arguments come from the tests themselves.
inline Bytes makeMedia(const TestFolder& folder, const std::string& name, const std::string& arguments) {
  const std::string path = folder / name;
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + path + "'";
  if (std::system(command.c_str()) != 0) return {};
  return readBytes(path);
}

// ffprobe's JSON for `entries` ("stream=codec_name:format=duration", …).
inline nlohmann::json ffprobe(const std::string& path, const std::string& entries) {
  const std::string command = "ffprobe -v error -of json -show_entries " + entries + " '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, count);
  return nlohmann::json::parse(output, nullptr, false);
}

inline MediaFile mediaFile(const std::string& name, Bytes bytes, const std::string& mimeType = "") {
  return MediaFile{name, mimeType, std::make_shared<const Bytes>(std::move(bytes)), 0};
}

}  // namespace corvelo::test
