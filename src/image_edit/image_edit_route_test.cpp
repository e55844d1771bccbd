/*
 * Drives the editing route from end to end: requests go over a real Channel into ImageEditRoute
 * and on to a test server in the provider's place that records what it receives. The fixture's
 * start builds channel and service from a set of variables, and a test calls it again for other
 * settings or a shorter time-out. submit goes through the page's own client and gives the sentence
 * a user would see, while hand-written requests check status codes and raw answers. The last test
 * needs no server and calls loadProviderSettings directly.
 */
#include "src/image_edit/image_edit_route.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "assistant/http_call.hpp"
#include "assistant/image_edit_client.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "src/channel/blob_store.hpp"
#include "src/channel/channel.hpp"
#include "src/commands/commands.hpp"
#include "src/lib/embedded_files.hpp"
#include "src/channel/event_hub.hpp"
#include "src/channel/multipart_form.hpp"
#include "engine/test_folder.hpp"
#include "src/channel/test_http_client.hpp"
#include "src/channel/test_stand_in_server.hpp"

namespace corvelo {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Distinctive enough that finding it in a log or on stderr means the key got out, which is what
// the failure test searches for.
constexpr const char* kKey = "sk-test-3f9a7c1e55d04b2a";

Bytes pictureOf(int width, int height, OutputFormat format = OutputFormat::png) {
  Canvas canvas(width, height);
  canvas.fill({200, 80, 20});
  return encodeImage(canvas, format).bytes;
}

// Takes 6-bit groups from the top of the waiting bits. One byte 0x4D gives T from its first six
// bits; the two left, 01, are shifted up by 4 to 16, which is Q, and two = signs fill the group to
// "TQ==".
std::string base64(const Bytes& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) out += alphabet[(buffer >> (bits -= 6)) & 63];
  }
  if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

HttpResponse providerJson(int status, const nlohmann::json& body) {
  return HttpResponse::text(status, body.dump(), "application/json");
}

// Looks names up in the map and not in the real environment, so variables set on the machine
// cannot change a result. The lambda holds its own copy of the map because it outlives this call.
ProviderSources sourcesOf(std::map<std::string, std::string> variables, std::filesystem::path file = {}) {
  ProviderSources sources;
  sources.environment = [variables](const char* name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  sources.settingsFile = std::move(file);
  return sources;
}

// The channel with the editing service, forwarding to a stand-in provider
// over plain loopback HTTP, which only the test allowance permits.
class ImageEditRouteTest : public ::testing::Test {
 protected:
  // The provider member exists before this body runs, so its origin is already known to
  // providerVariables. The file table is empty, as the tests here ask only for the editing path.
  ImageEditRouteTest() : files(EmbeddedTable{nullptr, 0, nullptr}) { start(providerVariables()); }

  std::map<std::string, std::string> providerVariables() {
    return {{"CORVELO_IMAGE_EDIT_URL", provider.origin() + "/v1/"},
            {"CORVELO_IMAGE_EDIT_KEY", kKey},
            {"CORVELO_IMAGE_EDIT_MODEL", "gpt-image-1"},
            {"CORVELO_IMAGE_EDIT_ALLOW_LOOPBACK_HTTP", "1"}};
  }

  void start(std::map<std::string, std::string> variables, std::chrono::milliseconds timeout = 5s) {
    // The channel goes first, since it passes requests to the service. On the call from the
    // constructor both pointers are still null; reset accepts that, and the service is tested.
    channel.reset();
    if (service) service->shutdown();
    ImageEditRouteOptions options;
    // No test writes absent.json, so the settings come from the variables alone.
    options.sources = sourcesOf(std::move(variables), folder.path() / "absent.json");
    options.providerTimeout = timeout;
    service = std::make_shared<ImageEditRoute>(std::move(options));
    ChannelHooks hooks;
    // Each hook keeps the service alive through its own pointer, whatever the member points to
    // later.
    hooks.imageEdit = [s = service](HttpRequest request, std::function<void(HttpResponse)> respond) {
      s->handle(std::move(request), std::move(respond));
    };
    hooks.imageEditRefusal = [s = service] { return s->refusalBeforeBody(); };
    channel = std::make_unique<Channel>(files, commands, events, blobs, 0, std::move(hooks));
  }
  ~ImageEditRouteTest() override {
    // Closed before the service shuts down, the same order as in start, so that no new request
    // arrives at a service that is stopping.
    channel->close();
    service->shutdown();
  }

  EditServiceAddress address() const {
    // Made anew for each call, because start replaces the channel, and its port and secret may
    // change.
    return {channel->origin(), std::string(kSecretCookie) + "=" + channel->secret(), 5s, 10s};
  }

  // Submits through the page's own client; answers the failure's text, or
  // "" on success.
  std::string submit(MediaFile* edited = nullptr) {
    const ProbedSource probed = probeSource(test::mediaFile("photo.png", pictureOf(40, 30), "image/png"));
    try {
      MediaFile file =
          submitImageEdit(address(), RenderItem{probed.facts, probed.file}, "add a rainbow", "openai", CancelToken(), log);
      if (edited) *edited = std::move(file);
      return "";
    } catch (const Failure& failure) {
      return failure.what();
    }
  }

  std::string logText() const {
    std::string text;
    for (const auto& entry : log.entries) text += entry.place + " | " + entry.detail + "\n";
    return text;
  }

  test::TestFolder folder;
  test::StandInServer provider;
  EmbeddedFiles files;
  CommandTable commands;
  EventHub events;
  BlobStore blobs;
  std::shared_ptr<ImageEditRoute> service;
  std::unique_ptr<Channel> channel;
  ActivityLog log;
};

// Writes the multipart body by hand, so a test can leave a field out. An image field ignores its
// value and takes the bytes of png, zero bytes included. The boundary must match the Content-Type
// the tests send.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields, const Bytes& png) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--b0undary\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (name == "image") {
      body += "; filename=\"source.png\"\r\nContent-Type: image/png\r\n\r\n" + std::string(png.begin(), png.end());
    } else {
      body += "\r\n\r\n" + value;
    }
    body += "\r\n";
  }
  return body + "--b0undary--\r\n";
}

TEST_F(ImageEditRouteTest, NeedsTheSecretOwnHostAndOriginAndDecidesBeforeTheBody) {
  const int port = channel->port();
  const std::pair<std::string, std::string> cookie{"Cookie", std::string(kSecretCookie) + "=" + channel->secret()};
  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  const std::string editForm = form({{"image", ""}, {"prompt", "x"}, {"confirmed", "true"}, {"mode", "openai"}},
                                    pictureOf(8, 8));
  const std::string multipart = "multipart/form-data; boundary=b0undary";
  struct Case {
    test::TestRequest request;
    int status;
  };
  // The GET and HEAD rows with only the cookie are the baseline; the others change or leave out
  // something the channel checks. The POST without a cookie carries a complete, confirmed form, so
  // the missing cookie alone explains its 403. The localhost row names the same machine and is
  // refused all the same, because the Host must be the channel's own address.
  const std::vector<Case> cases = {
      {{"GET", kImageEditPath, {cookie}}, 200},
      {{"HEAD", kImageEditPath, {cookie}}, 200},
      {{"GET", kImageEditPath, {}}, 403},
      {{"GET", kImageEditPath, {{"Cookie", std::string(kSecretCookie) + "=wrong"}}}, 403},
      {{"GET", kImageEditPath, {cookie, {"Origin", "http://attacker.example"}}}, 403},
      {{"GET", kImageEditPath, {cookie, {"Host", "localhost:" + std::to_string(port)}}, "", false}, 403},
      {{"POST", kImageEditPath, {{"Content-Type", multipart}}, editForm}, 403},
      {{"POST", kImageEditPath, {cookie, {"Origin", "http://attacker.example"}, {"Content-Type", multipart}}, editForm},
       403},
      {{"POST", kImageEditPath, {cookie, {"Content-Type", "application/json"}}, "{}"}, 415},
      {{"PUT", kImageEditPath, {cookie}}, 405},
      {{"DELETE", kImageEditPath, {cookie}}, 405},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::request(port, c.request).status, c.status) << c.request.method << " " << c.request.headers.size();
  }
  EXPECT_TRUE(provider.received().empty()) << "no refused request reached the provider";

  // A form announced too large is refused from its length alone.
  test::TestConnection connection(port);
  // 20,000,000 is over kImageEditFormLimit, which is 10,000,000 + 1,048,576 = 11,048,576. No byte
  // of the body follows, so a channel that waited for it could not give this 413.
  connection.send("POST " + std::string(kImageEditPath) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nCookie: " + cookie.second + "\r\nContent-Type: " + multipart +
                  "\r\nContent-Length: 20000000\r\n\r\n");
  const auto answer = test::parseResponse(connection.readUntil());
  EXPECT_EQ(answer.status, 413);
  EXPECT_EQ(answer.body, "The image exceeds the 10 MB upload limit.");
}

TEST_F(ImageEditRouteTest, ForwardsTheConfirmedEditAndAnswersThePicture) {
  EXPECT_EQ(checkImageEditAvailable(address(), CancelToken()), "openai");
  // Other sides than the 40 by 30 picture that submit sends, so handing the source back would not
  // pass.
  const Bytes edited = pictureOf(48, 36);
  provider.answer([&](const HttpRequest&) {
    return providerJson(200, {{"created", 1},
                              {"data", {{{"b64_json", base64(edited)}}}},
                              {"usage", {{"total_tokens", 1500}, {"input_tokens", 1200}, {"output_tokens", 300}}}});
  });
  MediaFile file;
  ASSERT_EQ(submit(&file), "");
  EXPECT_EQ(*file.bytes, edited);
  EXPECT_EQ(file.name, "photo-ai-edit.png");
  // The route sends the model and the counts to the page only as headers, so this line also shows
  // that they arrived.
  EXPECT_THAT(logText(), HasSubstr("AI API | OpenAI \u00b7 gpt-image-1 \u00b7 photo.png. Returned an edited PNG. 1500 "
                                   "API tokens (1200 input, 300 output)."));

  const auto received = provider.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/v1/images/edits");
  ASSERT_TRUE(received[0].header("authorization"));
  EXPECT_EQ(*received[0].header("authorization"), std::string("Bearer ") + kKey);
  EXPECT_FALSE(received[0].header("cookie")) << "the channel's secret stays on this machine's channel";
  const auto parts = parseMultipartForm(received[0].body, *formBoundary(*received[0].header("content-type")));
  ASSERT_TRUE(parts);
  // Three parts and no more: confirmed and mode are meant for the route and are not passed on.
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].name, "image");
  EXPECT_EQ((*parts)[0].fileName, "source.png");
  EXPECT_EQ((*parts)[0].mediaType, "image/png");
  EXPECT_EQ((*parts)[1].name, "prompt");
  EXPECT_EQ((*parts)[1].text(), "add a rainbow");
  EXPECT_EQ((*parts)[2].name, "model");
  EXPECT_EQ((*parts)[2].text(), "gpt-image-1");
}

TEST_F(ImageEditRouteTest, ProviderFailuresBecomeOneSentenceWithoutTheKey) {
  struct Case {
    std::function<HttpResponse(const HttpRequest&)> answer;  // empty: never answers
    std::string message;
  };
  // Most of these sentences come from forwardImageEdit. The 429 row differs because the page's
  // client has its own words for that status. In the row with "***" the first character is already
  // outside the base64 alphabet, so decoding stops there.
  const std::vector<Case> cases = {
      {[](const HttpRequest&) { return HttpResponse::text(200, "<html>Welcome</html>", "text/html"); },
       "The image provider's answer could not be read."},
      {[](const HttpRequest&) {
         // Sound base64 of a JPEG passes the route, which labels it image/jpeg; the sentence
         // expected here is the client's, not the route's.
         return providerJson(200, {{"data", {{{"b64_json", base64(pictureOf(8, 8, OutputFormat::jpg))}}}}});
       },
       "The editing server did not return an image."},
      {[](const HttpRequest&) { return providerJson(200, {{"data", {{{"url", "https://files.example/1.png"}}}}}); },
       "The image provider answered with a link instead of the picture. Choose a model that returns base64 images."},
      {[](const HttpRequest&) { return providerJson(200, {{"data", {{{"b64_json", "***"}}}}}); },
       "The image provider's picture could not be read."},
      {[](const HttpRequest&) { return providerJson(429, {{"error", {{"message", "Rate limit"}}}}); },
       "The local editing server has reached its request limit."},
      {[](const HttpRequest&) {
         // Port 1 should have no listener, so following the redirect would end in a different
         // sentence.
         return HttpResponse::text(302, "").with("Location", "http://127.0.0.1:1/elsewhere");
       },
       "The image provider answered with a redirect, which Corvelo does not follow. Check the image-edit address."},
      {[](const HttpRequest&) {
         return providerJson(401, {{"error", {{"message", std::string("Incorrect API key provided: ") + kKey}}}});
       },
       "The image provider refused the key (HTTP 401). Check the image-edit key."},
      {[](const HttpRequest&) {
         // Here the provider's text is passed on, so the key inside it has to come out as a single
         // "…".
         return providerJson(400, {{"error", {{"message", std::string("Rejected by the safety system ") + kKey}}}});
       },
       "The image provider refused the edit: Rejected by the safety system \u2026"},
      {[](const HttpRequest&) { return HttpResponse::text(500, "oops"); }, "The image provider answered HTTP 500."},
      {nullptr, "The image provider did not answer in time. Check provider usage before submitting again."},
  };
  // The row that never answers waits out the whole time-out, so it is cut from 5 s to 300 ms.
  start(providerVariables(), 300ms);
  for (const Case& c : cases) {
    provider.answer(c.answer);
    log = ActivityLog();
    // The route runs in this process and writes unexpected failures to stderr, so that is searched
    // for the key as well as the log.
    testing::internal::CaptureStderr();
    const std::string message = submit();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, c.message);
    EXPECT_THAT(logText() + stderrText, Not(HasSubstr(kKey)));
    // The row without an answer leaves its request held at the provider after the route has given
    // up; this lets it go.
    provider.release(HttpResponse::text(503, ""));
  }

  // A provider that cannot be reached at all.
  auto variables = providerVariables();
  variables["CORVELO_IMAGE_EDIT_URL"] = "http://127.0.0.1:1/v1";
  start(variables);
  // Only the start is compared, as the reason in the brackets comes from the transfer code.
  EXPECT_THAT(submit(), HasSubstr("The image provider could not be reached ("));
}

TEST_F(ImageEditRouteTest, OtherRequestsAreAnsweredWhileAnEditWaits) {
  std::string message = "not yet";
  // submit blocks until the provider answers, and no answer is set, so it needs a thread of its
  // own.
  std::thread edit([&] { message = submit(); });
  for (int i = 0; i < 1000 && provider.heldCount() == 0; ++i) std::this_thread::sleep_for(10ms);
  const bool held = provider.heldCount() == 1;
  // An ASSERT would leave the function with edit still joinable, and its destructor would end the
  // whole program.
  EXPECT_TRUE(held) << "the edit did not reach the provider";
  // The provider holds the edit; the channel still answers.
  if (held) {
    EXPECT_EQ(checkImageEditAvailable(address(), CancelToken()), "openai");
  }
  // Release comes before join, or the edit would have to time out first. message is read only
  // after the join, since the other thread writes it.
  provider.release(providerJson(200, {{"data", {{{"b64_json", base64(pictureOf(4, 4))}}}}}));
  edit.join();
  EXPECT_EQ(message, "");
}

TEST_F(ImageEditRouteTest, RefusesUnconfirmedOrOversizedUploadsWithoutForwarding) {
  const int port = channel->port();
  const std::pair<std::string, std::string> cookie{"Cookie", std::string(kSecretCookie) + "=" + channel->secret()};
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    Bytes image;
    std::string error;
  };
  const Bytes small = pictureOf(8, 8);
  // Each row breaks one rule and keeps the others, so the sentence tells which check refused it.
  // 1537 is one over the side limit, with a height of 2 to keep the picture small. The JPEG goes
  // out in a part marked image/png, so its bytes alone give it away.
  const std::vector<Case> cases = {
      {{{"image", ""}, {"prompt", "x"}, {"mode", "openai"}}, small, "Confirm the upload before editing."},
      {{{"image", ""}, {"prompt", "x"}, {"confirmed", "true"}, {"mode", "local"}}, small,
       "Generative editing is unavailable."},
      {{{"image", ""}, {"prompt", "x"}, {"confirmed", "true"}, {"mode", "openai"}}, pictureOf(1537, 2),
       "The image to edit must be at most 1536 pixels per side."},
      {{{"image", ""}, {"prompt", "x"}, {"confirmed", "true"}, {"mode", "openai"}}, pictureOf(8, 8, OutputFormat::jpg),
       "The image to edit must be a PNG file."},
      {{{"image", ""}, {"confirmed", "true"}, {"mode", "openai"}}, small, "Describe the edit to make."},
  };
  for (const Case& c : cases) {
    const auto answer = test::request(
        port, {"POST", kImageEditPath, {cookie, {"Content-Type", "multipart/form-data; boundary=b0undary"}},
               form(c.fields, c.image)});
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(nlohmann::json::parse(answer.body, nullptr, false).value("error", ""), c.error);
  }
  // A 400 alone would not show that nothing was sent on.
  EXPECT_TRUE(provider.received().empty());
}

TEST_F(ImageEditRouteTest, WithoutAProviderSaysHowToSetOneUp) {
  start({});
  // Stays empty if nothing is thrown, and the checks below then fail.
  std::string message;
  try {
    checkImageEditAvailable(address(), CancelToken());
  } catch (const Failure& failure) {
    message = failure.what();
  }
  for (const char* variable : {"CORVELO_IMAGE_EDIT_URL", "CORVELO_IMAGE_EDIT_KEY", "CORVELO_IMAGE_EDIT_MODEL"}) {
    EXPECT_THAT(message, HasSubstr(variable));
  }
  EXPECT_THAT(message, HasSubstr("Generative editing is not set up."));

  // An edit form is answered from its headers: none of its announced
  // 10 MB is sent, and the answer comes all the same.
  const int port = channel->port();
  test::TestConnection connection(port);
  // 10,000,000 is under the form limit of 11,048,576, so the length check lets it through and the
  // 503 has to come from refusalBeforeBody.
  connection.send("POST " + std::string(kImageEditPath) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nCookie: " + std::string(kSecretCookie) + "=" + channel->secret() +
                  "\r\nContent-Type: multipart/form-data; boundary=b0undary\r\nContent-Length: 10000000\r\n\r\n");
  const auto answer = test::parseResponse(connection.readUntil());
  EXPECT_EQ(answer.status, 503);
  EXPECT_THAT(answer.body, HasSubstr("Generative editing is not set up."));
}

TEST(ProviderSettingsTest, EnvironmentAndSettingsFile) {
  test::TestFolder folder;
  const std::string https = "https://api.example.com/v1/";
  struct Case {
    std::map<std::string, std::string> variables;
    std::string expected;  // the base address, or the failure's text, or "none"
  };
  // Nothing set is "none", but two of the three variables are an error, so a half-finished setup
  // is reported. The accepted address loses its final slash. A key with a line break is refused,
  // since the key is later joined into a header line.
  const std::vector<Case> cases = {
      {{}, "none"},
      {{{"CORVELO_IMAGE_EDIT_URL", https}, {"CORVELO_IMAGE_EDIT_KEY", kKey}, {"CORVELO_IMAGE_EDIT_MODEL", "m"}},
       "https://api.example.com/v1"},
      {{{"CORVELO_IMAGE_EDIT_URL", https}, {"CORVELO_IMAGE_EDIT_KEY", kKey}},
       "Set all three of CORVELO_IMAGE_EDIT_URL, CORVELO_IMAGE_EDIT_KEY and CORVELO_IMAGE_EDIT_MODEL to use an "
       "image-edit provider."},
      {{{"CORVELO_IMAGE_EDIT_URL", "http://api.example.com/v1"}, {"CORVELO_IMAGE_EDIT_KEY", kKey},
        {"CORVELO_IMAGE_EDIT_MODEL", "m"}},
       "The image-edit address must start with https://."},
      // The test allowance opens plain http to this machine only.
      {{{"CORVELO_IMAGE_EDIT_URL", "http://api.example.com/v1"}, {"CORVELO_IMAGE_EDIT_KEY", kKey},
        {"CORVELO_IMAGE_EDIT_MODEL", "m"}, {"CORVELO_IMAGE_EDIT_ALLOW_LOOPBACK_HTTP", "1"}},
       "The image-edit address must start with https://."},
      {{{"CORVELO_IMAGE_EDIT_URL", "http://127.0.0.1:9/v1"}, {"CORVELO_IMAGE_EDIT_KEY", kKey},
        {"CORVELO_IMAGE_EDIT_MODEL", "m"}, {"CORVELO_IMAGE_EDIT_ALLOW_LOOPBACK_HTTP", "1"}},
       "http://127.0.0.1:9/v1"},
      {{{"CORVELO_IMAGE_EDIT_URL", "file:///etc/passwd"}, {"CORVELO_IMAGE_EDIT_KEY", kKey},
        {"CORVELO_IMAGE_EDIT_MODEL", "m"}},
       "The image-edit address must start with https://."},
      {{{"CORVELO_IMAGE_EDIT_URL", https}, {"CORVELO_IMAGE_EDIT_KEY", "sk\r\nX-Injected: 1"},
        {"CORVELO_IMAGE_EDIT_MODEL", "m"}},
       "The image-edit key must be one line of text."},
  };
  for (const Case& c : cases) {
    std::string outcome;
    try {
      auto settings = loadProviderSettings(sourcesOf(c.variables, folder.path() / "absent.json"));
      outcome = settings ? settings->baseUrl : "none";
    } catch (const Failure& failure) {
      outcome = failure.what();
    }
    EXPECT_EQ(outcome, c.expected);
  }

  // The settings file holds a key: only a file that no one else can read is taken.
  const std::string path =
      folder.write("image-edit.json", nlohmann::json{{"url", https}, {"key", kKey}, {"model", "m"}}.dump());
  ::chmod(path.c_str(), 0644);
  try {
    // The variables are empty, so the file is what gets read.
    loadProviderSettings(sourcesOf({}, path));
    ADD_FAILURE() << "a world-readable settings file was taken";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "The image-edit settings file " + path +
                                               " can be read by other users; make it yours and readable only by you "
                                               "(chmod 600).");
  }
  ::chmod(path.c_str(), 0600);
  // Only the mode has changed since the refusal, so the permissions alone were the cause.
  const auto fromFile = loadProviderSettings(sourcesOf({}, path));
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->key, kKey);
  EXPECT_EQ(fromFile->model, "m");
  // The environment wins over the file.
  EXPECT_EQ(loadProviderSettings(sourcesOf({{"CORVELO_IMAGE_EDIT_URL", "https://other.example/v1"},
                                            {"CORVELO_IMAGE_EDIT_KEY", "k"},
                                            {"CORVELO_IMAGE_EDIT_MODEL", "m"}},
                                           path))
                ->baseUrl,
            "https://other.example/v1");
}

}  // namespace
}  // namespace corvelo
