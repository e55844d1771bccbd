/*
 * Checks path lookup and media types against tables of cases, then reads files from the table
 * built into the program. The lookup cases use a made-up set of paths and so do not depend on what
 * is packed; the last test does.
 */
#include "src/lib/embedded_files.hpp"

#include <gtest/gtest.h>

#include <set>

namespace corvelo {
namespace {

TEST(EmbeddedFiles, ResolvesRequestsInLookupOrder) {
  // "/guide" and "/guide.html" are both present so that the exact match has a rival, while "/docs"
  // exists only through its index page.
  const std::set<std::string, std::less<>> present{
      "/index.html", "/sample-credits.html", "/guide", "/guide.html", "/docs/index.html",
      "/assets/main-1a2b.js"};
  auto exists = [&](std::string_view path) { return present.contains(path); };
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/sample-credits", "/sample-credits.html"},
      {"/sample-credits.html", "/sample-credits.html"},
      {"/guide", "/guide"},  // an exact match wins over ".html"
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/main-1a2b.js", "/assets/main-1a2b.js"},
      {"/no/such/page", "/index.html"},
  };
  for (const auto& [request, expected] : cases) {
    // The request is added to the message because a failed EXPECT does not stop the loop or say
    // which row it was on.
    EXPECT_EQ(resolveEmbeddedPath(request, exists), expected) << request;
  }
}

TEST(EmbeddedFiles, NamesMediaTypesByExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/main-x.js", "text/javascript; charset=utf-8"},
      {"/assets/main-x.css", "text/css; charset=utf-8"},
      {"/assets/webp_enc.wasm", "application/wasm"},
      {"/corvelo-icon.png", "image/png"},
      {"/fixtures/street.jpg", "image/jpeg"},
      {"/fixtures/ball.gif", "image/gif"},
      {"/fixtures/traffic.mp4", "video/mp4"},
      {"/fixtures/melody.mp3", "audio/mpeg"},
      {"/fixtures/provenance.json", "application/json"},
      {"/codec-licenses/libvpx7.txt", "text/plain; charset=utf-8"},
      {"/unknown.bin", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mediaTypeFor(path), type) << path;
}

TEST(EmbeddedFiles, TheProgramCarriesItsStartPageAndLicences) {
  EmbeddedFiles files(builtInEmbeddedTable());
  auto page = files.content("/index.html");
  // Must be an ASSERT: content() returns null for an unknown path, and the next line dereferences
  // the result.
  ASSERT_TRUE(page);
  const std::string text(page->begin(), page->end());
  EXPECT_NE(text.find("id=\"app\""), std::string::npos);
  EXPECT_NE(text.find("__CORVELO_SCRIPT_NONCE__"), std::string::npos);
  EXPECT_TRUE(files.contains("/corvelo-icon.png"));
  EXPECT_TRUE(files.contains("/sample-credits.html"));
  EXPECT_TRUE(files.contains("/interface-licenses.txt"));
  bool hasLicence = false;
  // One path under the folder is enough, so the test does not depend on which licence files are
  // packed.
  for (const auto& path : files.paths()) hasLicence |= path.starts_with("/codec-licenses/");
  EXPECT_TRUE(hasLicence);
  // The same content object is served again without unpacking twice.
  EXPECT_EQ(files.content("/index.html"), page);
  EXPECT_EQ(files.content("/missing"), nullptr);
}

}  // namespace
}  // namespace corvelo
