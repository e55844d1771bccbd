/*
 * Runs the editing client against a small HTTP server and checks both sides of the exchange. The
 * server gives a prepared answer and records the requests; the tests then compare the returned
 * value or the failure, the recorded request and the activity lines. The availability tests cover
 * the question whether editing is on offer, the submit tests the upload of a picture and the
 * handling of the edited one. Tests that wait for a time-out shorten it in their own copy of the
 * address.
 */
#include "assistant/image_edit_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "assistant/http_call.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "src/channel/multipart_form.hpp"
#include "src/channel/test_stand_in_server.hpp"

namespace corvelo {
namespace {

using namespace std::chrono_literals;

Bytes pngOf(int width, int height) {
  Canvas canvas(width, height);
  canvas.fill({40, 120, 200});
  return encodeImage(canvas, OutputFormat::png).bytes;
}

// A stand-in editing service that records what it receives.
class StandInService : public test::StandInServer {
 public:
  // The origin comes from the server object, so the address is of use only while that server
  // lives. Five seconds keep a stuck exchange from holding up the tests for long.
  EditServiceAddress address() const {
    EditServiceAddress service;
    service.origin = origin();
    service.cookie = "corvelo_key=stand-in-secret";
    service.availabilityTimeout = 5s;
    service.editTimeout = 5s;
    return service;
  }
};

HttpResponse jsonAnswer(int status, const std::string& body) { return HttpResponse::text(status, body, "application/json"); }

HttpResponse bytesAnswer(int status, Bytes bytes, const std::string& type) {
  HttpResponse response;
  response.status = status;
  response.with("Content-Type", type);
  // The length is read before the bytes are moved into the shared body; after the move the size
  // would no longer be theirs.
  response.sharedLength = bytes.size();
  response.sharedBody = std::make_shared<const Bytes>(std::move(bytes));
  return response;
}

struct Still {
  ProbedSource probed;
  RenderItem item() const { return {probed.facts, probed.file}; }
};

Still stillOf(int width, int height, const std::string& name = "photo.png") {
  return {probeSource(test::mediaFile(name, pngOf(width, height), "image/png"))};
}

TEST(ImageEditAvailability, AnswersAndTheirMessages) {
  struct Case {
    HttpResponse answer;
    std::string expected;  // the mode, or the failure's text
  };
  // Only the row with mode "openai" succeeds. An error text in JSON is shown as it is (503),
  // except for 429, which has a fixed message. An error that is not text (42), or an HTML body
  // with status 502, falls back to the status number. A 200 page that is not JSON has a message of
  // its own, and a redirect counts as a failure.
  const std::vector<Case> cases = {
      {jsonAnswer(200, R"({"mode":"openai"})"), "openai"},
      {jsonAnswer(200, R"({"mode":"local"})"), "Generative editing is unavailable."},
      {jsonAnswer(200, R"({})"), "Generative editing is unavailable."},
      {jsonAnswer(429, R"({"error":"slow down"})"), "The local editing server has reached its request limit."},
      {jsonAnswer(503, R"({"error":"Generative editing is not set up."})"), "Generative editing is not set up."},
      {HttpResponse::text(502, "<html>Bad gateway</html>", "text/html"), "Editing server returned HTTP 502."},
      {jsonAnswer(500, R"({"error":42})"), "Editing server returned HTTP 500."},
      // The desktop's start page where no service answers.
      {HttpResponse::text(200, "<!doctype html><p>Corvelo</p>", "text/html"),
       "The editing server's answer could not be read."},
      {HttpResponse::text(302, "").with("Location", "http://example.invalid/"), "Editing server returned HTTP 302."},
  };
  for (const Case& c : cases) {
    // A new server for each case, so received() holds the requests of this case alone.
    StandInService service;
    service.answer([&](const HttpRequest&) { return c.answer; });
    std::string outcome;
    try {
      outcome = checkImageEditAvailable(service.address(), CancelToken());
    } catch (const Failure& failure) {
      outcome = failure.what();
    }
    EXPECT_EQ(outcome, c.expected) << c.answer.body;
    // One plain GET with the secret and nothing of the user's: no body, no
    // query, no redirect followed.
    const auto received = service.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, kImageEditPath);
    EXPECT_TRUE(received[0].query.empty());
    EXPECT_TRUE(received[0].body.empty());
    ASSERT_TRUE(received[0].header("cookie"));
    EXPECT_EQ(*received[0].header("cookie"), "corvelo_key=stand-in-secret");
  }
}

// The table above compares only the text; this checks that callers can also tell the rate limit
// apart by its type.
TEST(ImageEditAvailability, RateLimitIsItsOwnError) {
  StandInService service;
  service.answer([](const HttpRequest&) { return jsonAnswer(429, "{}"); });
  EXPECT_THROW(checkImageEditAvailable(service.address(), CancelToken()), EditRateLimitedError);
}

TEST(ImageEditAvailability, SilentServiceTimesOutAndCancellationStopsTheWait) {
  StandInService silent;  // never answers
  EditServiceAddress address = silent.address();
  address.availabilityTimeout = 200ms;
  EXPECT_THROW(checkImageEditAvailable(address, CancelToken()), TransferTimedOut);

  // A long time-out, cut short by the caller: were the cancellation not
  // seen, the call would end in TransferTimedOut instead.
  address.availabilityTimeout = 60s;
  CancelToken cancel;
  // The lambda holds its own copy of the token, and cancelling that copy has to reach the one
  // given to the call.
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(100ms);
    cancel.cancel();
  });
  EXPECT_THROW(checkImageEditAvailable(address, cancel), Cancelled);
  // Destroying a thread that is still joinable ends the process. The check above is an EXPECT, not
  // an ASSERT, so this line is reached even when it fails.
  canceller.join();

  // Nobody listening at all.
  address.origin = "http://127.0.0.1:1";
  // The time-out is still 60 seconds here; a refused connection has to end in TransferFailed
  // without waiting for it.
  EXPECT_THROW(checkImageEditAvailable(address, CancelToken()), TransferFailed);
}

class ImageEditSubmit : public ::testing::Test {
 protected:
  MediaFile submit(const Still& still, StandInService& service) {
    return submitImageEdit(service.address(), still.item(), "replace the sky with a sunset", "openai", CancelToken(),
                           log);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& entry : log.entries) out.push_back(entry.place + " | " + entry.detail);
    return out;
  }
  // submit adds its lines here, so a test that loops over cases has to clear the log before each
  // one.
  ActivityLog log;
};

TEST_F(ImageEditSubmit, UploadsTheReducedPictureAsTheFormInOrderAndKeepsTheAnswer) {
  struct Case {
    int width, height;
    int sentWidth, sentHeight;
  };
  // The longer side is limited to 1536: for 4000 × 3000 the height becomes 3000 × 1536 / 4000 =
  // 1152. 1000 × 800 is below the limit and keeps its size. For 1 × 3000 the width works out at
  // 0.512 and still has to end at 1 pixel.
  for (const Case c : {Case{4000, 3000, 1536, 1152}, Case{1000, 800, 1000, 800}, Case{1, 3000, 1, 1536}}) {
    log = ActivityLog();
    StandInService service;
    const Bytes edited = pngOf(64, 48);
    service.answer([&](const HttpRequest&) {
      // No header for output tokens is among these, which is why the expected line below reads "?
      // output".
      return bytesAnswer(200, edited, "image/png")
          .with("X-Corvelo-Provider", "gpt-image-1")
          .with("X-Corvelo-total-tokens", "1300")
          .with("X-Corvelo-input-tokens", "1000");
    });
    const MediaFile file = submit(stillOf(c.width, c.height, "Beach.photo.png"), service);
    // Only the last extension is dropped before the suffix goes on; the dot inside "Beach.photo"
    // stays.
    EXPECT_EQ(file.name, "Beach.photo-ai-edit.png");
    EXPECT_EQ(file.mimeType, "image/png");
    EXPECT_EQ(*file.bytes, edited);

    const auto received = service.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, kImageEditPath);
    EXPECT_FALSE(received[0].header("expect")) << "no extra request headers";
    const auto boundary = formBoundary(*received[0].header("content-type"));
    ASSERT_TRUE(boundary);
    const auto form = parseMultipartForm(received[0].body, *boundary);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->size(), 4u);
    EXPECT_EQ((*form)[0].name, "image");
    EXPECT_EQ((*form)[0].fileName, "source.png");
    EXPECT_EQ((*form)[0].mediaType, "image/png");
    EXPECT_EQ((*form)[1].name, "prompt");
    EXPECT_EQ((*form)[1].text(), "replace the sky with a sunset");
    EXPECT_EQ((*form)[2].name, "confirmed");
    EXPECT_EQ((*form)[2].text(), "true");
    EXPECT_EQ((*form)[3].name, "mode");
    EXPECT_EQ((*form)[3].text(), "openai");

    // Decodes the uploaded bytes, so the sizes compared are those of the picture that really
    // arrived.
    const Bytes sent((*form)[0].content.begin(), (*form)[0].content.end());
    const Canvas uploaded = loadImage(test::mediaFile("source.png", sent, "image/png"));
    EXPECT_EQ(uploaded.width(), c.sentWidth);
    EXPECT_EQ(uploaded.height(), c.sentHeight);

    const std::string size = std::to_string(c.sentWidth) + " \u00d7 " + std::to_string(c.sentHeight);
    std::string bytes = std::to_string(sent.size());
    // Groups the digits by thousands, working from the right so that the positions further left
    // stay valid: for "1234567" commas go in at 4 and then at 1, giving "1,234,567".
    for (int at = static_cast<int>(bytes.size()) - 3; at > 0; at -= 3) bytes.insert(at, ",");
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "On device | Submitting Beach.photo.png as source.png (" + size + ", " + bytes +
                               " bytes) and prompt \u201creplace the sky with a sunset\u201d.",
                           "AI API | OpenAI \u00b7 gpt-image-1 \u00b7 Beach.photo.png. Returned an edited PNG. 1300 API "
                           "tokens (1000 input, ? output).",
                           "On device | Received a 64 \u00d7 48 PNG preview (" + std::to_string(edited.size()) +
                               " bytes).",
                       }));
    // The last line logged belongs to the device, yet the active place is still the provider.
    EXPECT_EQ(log.active, kPlaceProvider);
  }
}

TEST_F(ImageEditSubmit, FailedAnswersGiveTheirMessageAfterTheProviderLine) {
  struct Case {
    HttpResponse answer;
    std::string message;
    std::string providerLine;  // empty: none logged
  };
  // The first three answers have status 200 but the wrong type, no bytes, or bytes that are no
  // PNG. Their provider line is logged all the same, with "image edit" in place of the model
  // because no provider header was sent. The 502 with that header gets a provider line too; the
  // last two, without it, get none.
  const std::vector<Case> cases = {
      {bytesAnswer(200, pngOf(8, 8), "image/jpeg"), "The editing server did not return an image.",
       "AI API | OpenAI \u00b7 image edit \u00b7 photo.png. Returned an edited PNG. Token usage unavailable."},
      {bytesAnswer(200, {}, "image/png"), "The editing server did not return an image.",
       "AI API | OpenAI \u00b7 image edit \u00b7 photo.png. Returned an edited PNG. Token usage unavailable."},
      {bytesAnswer(200, Bytes{'n', 'o', 'p', 'e'}, "image/png"), "The editing server did not return an image.",
       "AI API | OpenAI \u00b7 image edit \u00b7 photo.png. Returned an edited PNG. Token usage unavailable."},
      {jsonAnswer(502, R"({"error":"The image provider refused the edit."})").with("X-Corvelo-Provider", "gpt-image-1"),
       "The image provider refused the edit.",
       "AI API | OpenAI \u00b7 gpt-image-1 \u00b7 photo.png. No usable image returned. Token usage unavailable."},
      {HttpResponse::text(502, "<html>gateway</html>", "text/html"), "Editing server returned HTTP 502.", ""},
      {jsonAnswer(429, "{}"), "The local editing server has reached its request limit.", ""},
  };
  for (const Case& c : cases) {
    log = ActivityLog();
    StandInService service;
    service.answer([&](const HttpRequest&) { return c.answer; });
    // Stays empty when nothing is thrown, and the comparison with c.message then fails.
    std::string message;
    try {
      submit(stillOf(40, 30), service);
    } catch (const Failure& failure) {
      message = failure.what();
    }
    EXPECT_EQ(message, c.message);
    const auto logged = lines();
    // The submission line is there in each case, so the count is 1 without a provider line and 2
    // with one.
    ASSERT_EQ(logged.size(), c.providerLine.empty() ? 1u : 2u) << c.message;
    if (!c.providerLine.empty()) {
      EXPECT_EQ(logged[1], c.providerLine);
    }
  }
}

TEST_F(ImageEditSubmit, RateLimitSilenceAndCancellation) {
  StandInService limited;
  limited.answer([](const HttpRequest&) { return jsonAnswer(429, "{}"); });
  EXPECT_THROW(submit(stillOf(40, 30), limited), EditRateLimitedError);

  StandInService silent;
  // The fixture's submit takes the address with its five seconds, so the shorter time-out needs a
  // direct call.
  EditServiceAddress address = silent.address();
  address.editTimeout = 300ms;
  EXPECT_THROW(submitImageEdit(address, stillOf(40, 30).item(), "blur it", "openai", CancelToken(), log),
               TransferTimedOut);

  // Cancelled before the upload: nothing reaches the service.
  StandInService untouched;
  // An answer is ready, so a request sent in spite of the cancellation would not just wait for the
  // time-out.
  untouched.answer([](const HttpRequest&) { return jsonAnswer(200, "{}"); });
  CancelToken cancelled;
  cancelled.cancel();
  EXPECT_THROW(submitImageEdit(untouched.address(), stillOf(40, 30).item(), "blur it", "openai", cancelled, log),
               Cancelled);
  EXPECT_TRUE(untouched.received().empty());
}

}  // namespace
}  // namespace corvelo
