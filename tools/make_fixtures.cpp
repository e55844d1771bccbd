// Build-time tool: draws, synthesises and encodes the sample media the
// program carries, and writes their provenance record and credits page.
// Usage:
//   make_fixtures FIXTURES_DIR CREDITS_DIR
// The media and "provenance.json" go into FIXTURES_DIR (served under
// "/fixtures/"), the credits page and its stylesheet into CREDITS_DIR
// (served at "/"). The same sources always give the same bytes.
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tools/fixtures/catalog.hpp"
#include "tools/fixtures/provenance.hpp"

namespace fs = std::filesystem;
using namespace corvelo;
using namespace corvelo::fixtures;

namespace {

void writeFile(const fs::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeText(const fs::path& path, const std::string& text) { writeFile(path, text.data(), text.size()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_fixtures FIXTURES_DIR CREDITS_DIR\n";
    return 2;
  }
  try {
    const auto started = std::chrono::steady_clock::now();
    av_log_set_level(AV_LOG_ERROR);
    const fs::path fixturesDir = argv[1];
    const fs::path creditsDir = argv[2];
    fs::create_directories(fixturesDir);
    fs::create_directories(creditsDir);

    const std::vector<FixtureSpec> catalog = fixtureCatalog();
    // Two workers take the files in turn: drawing is single-threaded, and
    // the machines that build this have few cores.
    std::vector<Bytes> results(catalog.size());
    std::vector<std::exception_ptr> errors(catalog.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i = next++; i < catalog.size(); i = next++) {
        try {
          results[i] = catalog[i].make();
        } catch (...) {
          errors[i] = std::current_exception();
        }
      }
    };
    {
      std::jthread helper(work);
      work();
    }
    std::vector<MadeFixture> made;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
      if (errors[i]) std::rethrow_exception(errors[i]);
      writeFile(fixturesDir / catalog[i].file, results[i].data(), results[i].size());
      made.push_back({&catalog[i], results[i].size()});
      std::cout << "  " << catalog[i].file << ": " << results[i].size() << " bytes\n";
    }
    writeText(fixturesDir / "provenance.json", provenanceJson(made));
    writeText(creditsDir / "sample-credits.html", creditsPage(made));
    writeText(creditsDir / kCreditsStylesheet, creditsStylesheet());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "made " << made.size() << " sample files in " << seconds << " s\n";
  } catch (const std::exception& error) {
    std::cerr << "make_fixtures: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
