#pragma once
// Test media made by the ffmpeg tool at test time, and ffprobe's view of
// them for comparison.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/bytes.hpp"
#include "engine/test_folder.hpp"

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

// Runs a command and answers what it printed.
inline std::string runOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, count);
  return text;
}

// ffprobe's JSON for a file of bytes: streams and format, plus `extra`
// entries ("-show_frames", "-show_packets").
inline nlohmann::json probe(const TestFolder& folder, const Bytes& bytes, const std::string& extra = "") {
  const std::string path = folder / "probed";
  writeBytes(path, bytes);
  return nlohmann::json::parse(runOutput("ffprobe -v error -print_format json -show_streams -show_format " +
                                         extra + " '" + path + "'"),
                               nullptr, false);
}

// The first video frame of a file as 8-bit grey, `width` × `height` bytes.
inline Bytes firstFrameLuma(const TestFolder& folder, const Bytes& bytes) {
  const std::string path = folder / "frame-source";
  writeBytes(path, bytes);
  const std::string out = folder / "frame.gray";
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + path +
                              "' -frames:v 1 -f rawvideo -pix_fmt gray '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  return readBytes(out);
}

// RMS of a file's decoded sound, mixed to mono, between two times (seconds).
inline double loudness(const std::string& path, double from, double to) {
  const std::string raw =
      runOutput("ffmpeg -nostdin -v error -i '" + path + "' -ac 1 -ar 8000 -f s16le -acodec pcm_s16le -");
  const auto* samples = reinterpret_cast<const std::int16_t*>(raw.data());
  const std::size_t count = raw.size() / 2;
  double sum = 0;
  std::size_t used = 0;
  for (auto i = static_cast<std::size_t>(from * 8000); i < count && i < static_cast<std::size_t>(to * 8000); ++i) {
    sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
    ++used;
  }
  return used ? std::sqrt(sum / static_cast<double>(used)) : -1;
}

}  // namespace corvelo::test
