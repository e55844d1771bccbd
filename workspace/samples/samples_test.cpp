/*
 * Exercises sample loading without a network: the fetch functions handed to loadSample return a
 * canned answer or throw. Failures are compared as whole sentences, so rewording a message or a
 * sample's label means changing the expected text here too.
 */
#include "workspace/samples/samples.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

// The content is irrelevant, since the checks look only at the size.
SharedBytes bytesOf(std::size_t size) { return std::make_shared<const Bytes>(size, 7); }

// Catches Failure alone, so another exception type escapes and fails the test. "no failure"
// matches none of the expected sentences.
std::string failureOf(const std::string& id, std::int64_t budget, const SampleFetch& fetch) {
  try {
    loadSample(id, budget, fetch);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

// Captures the response by value, so the returned function can outlive the argument and be called
// repeatedly.
SampleFetch answering(SampleResponse response) {
  return [response](const SampleEntry&, const std::string&) { return response; };
}

const std::string kMusic = "Could not add Music clip · MP3. ";

TEST(Samples, FetchFailuresHaveTheirSentences) {
  struct Case {
    const char* what;
    SampleResponse response;
    std::int64_t budget;
    std::string expected;
  };
  // Each row is built to trip one check. "declared too long" has a body of just 10 bytes, so only
  // the announced 2000 can exceed the limit; "body too long" announces nothing and is one byte
  // over 1000.
  const std::vector<Case> cases = {
      {"not found", {404, "text/html", 10, bytesOf(10)}, 1000,
       kMusic + "The file host returned HTTP 404. Check the link and try again."},
      {"partial", {206, "audio/mpeg", 10, bytesOf(10)}, 1000,
       kMusic + "The link only returned part of the media file. Use a direct link to the complete file."},
      {"no body", {200, "audio/mpeg", std::nullopt, nullptr}, 1000, kMusic + "The link did not return a media file."},
      {"declared too long", {200, "audio/mpeg", 2000, bytesOf(10)}, 1000,
       kMusic + "This file would exceed the 100 MB workspace limit."},
      {"body too long", {200, "audio/mpeg", std::nullopt, bytesOf(1001)}, 1000,
       kMusic + "This file would exceed the 100 MB workspace limit."},
      {"budget used up", {200, "audio/mpeg", 10, bytesOf(10)}, 0,
       kMusic + "This file would exceed the 100 MB workspace limit."},
      {"web page", {200, "text/html; charset=utf-8", 10, bytesOf(10)}, 1000,
       kMusic +
           "This link did not return a supported image, audio, or video file. Use a direct link to the file, not a "
           "streaming or web page link."},
      {"empty", {200, "audio/mpeg", 0, bytesOf(0)}, 1000, kMusic + "The linked file is empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failureOf("music", c.budget, answering(c.response)), c.expected);
  }
  // An unknown id fails before the fetch, so the sentence carries no label.
  EXPECT_EQ(failureOf("nothing-like-it", 1000, answering({})), "Choose a sample file from the list.");
}

TEST(Samples, AFileOfExactlyTheBudgetLoadsWithItsNameAndType) {
  // An octet-stream answer is accepted by the sample's extension.
  const MediaFile file = loadSample("music", 1000, answering({200, "application/octet-stream", 1000, bytesOf(1000)}));
  EXPECT_EQ(file.name, "music.mp3");
  EXPECT_EQ(file.mimeType, "audio/mpeg");
  // 1000 bytes against a limit of 1000 pass because both size checks use a strict "greater than".
  EXPECT_EQ(file.bytes->size(), 1000u);
}

TEST(Samples, TheOutsideSampleFailsAsALinkAndTimeOutsSayTheyTookTooLong) {
  std::string asked;
  // The return type must be spelled out: a lambda that only throws would deduce void and not fit
  // SampleFetch.
  const SampleFetch refused = [&asked](const SampleEntry&, const std::string& address) -> SampleResponse {
    asked = address;
    throw SampleRequestFailed("refused");
  };
  EXPECT_EQ(failureOf("maximus", 1000, refused),
            "Could not add Are You Not Entertained? · Tenor. Could not open this link. Use a direct HTTPS file URL "
            "that allows access from other sites, or save the file and choose it in Corvelo.");
  // Compared with the function's result, not a literal, so the test also holds when the
  // environment variable is set.
  EXPECT_EQ(asked, maximusSampleAddress());

  const SampleFetch slow = [](const SampleEntry&, const std::string&) -> SampleResponse {
    // This text must not reach the user; the timeout sentence replaces it.
    throw SampleTimedOut("20 s");
  };
  EXPECT_EQ(failureOf("flower", 1000, slow),
            "Loading Flower close-up · MP4 took too long. Try again or choose another sample.");
  EXPECT_EQ(sampleAddress(builtInSamples().front()), "/fixtures/big-buck-bunny.mp4");
}

}  // namespace
}  // namespace corvelo
