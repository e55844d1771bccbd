/*
 * Runs a real channel on a loopback port and checks its answers over actual sockets. The fixture
 * builds the served files, a small command table, an event hub and a blob store, then hands them
 * to a Channel and keeps its port and secret for the requests. Most tests use the simple client,
 * while those about timing, streams or unsent bodies write raw bytes through a TestConnection.
 * Counters raised by the handlers show whether a refused request still reached a command or an
 * upload.
 */
#include "src/channel/channel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <regex>
#include <chrono>
#include <fstream>
#include <unistd.h>

#include "engine/failure.hpp"
#include "src/channel/blob_store.hpp"
#include "src/commands/commands.hpp"
#include "src/lib/embedded_files.hpp"
#include "src/channel/event_hub.hpp"
#include "src/commands/phone_media_commands.hpp"
#include "src/channel/test_http_client.hpp"

namespace corvelo {
namespace {

using ::testing::HasSubstr;

using corvelo::test::request;
using corvelo::test::TestRequest;

// A tiny table of served files, packed the way the build packs them.
struct PackedFiles {
  // Compresses the files one after another into a single blob and records for each entry its
  // offset, packed size and original size. The offset is the blob's length before the append, so
  // the order of the two last steps in the loop matters.
  explicit PackedFiles(std::vector<std::pair<std::string, std::string>> files) {
    for (const auto& [path, content] : files) {
      // compressBound gives the worst-case size. compress2 then overwrites `size` with the bytes
      // really written, and only that many are appended to the blob.
      uLongf size = compressBound(static_cast<uLong>(content.size()));
      std::string packed(size, '\0');
      compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()), 9);
      paths.push_back(path);
      entries.push_back({nullptr, blob.size(), size, content.size()});
      blob.append(packed.data(), size);
    }
    // The pointers are taken only after the last push_back. A growing vector moves its strings,
    // and a short string keeps its characters inside itself, so a pointer taken earlier could
    // dangle.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].path = paths[i].c_str();
  }
  // The table only points into this object's vectors and blob, so the object must outlive the
  // table's users and must not be copied or changed in the meantime.
  EmbeddedTable table() const {
    return {entries.data(), entries.size(), reinterpret_cast<const unsigned char*>(blob.data())};
  }
  std::vector<std::string> paths;
  std::vector<EmbeddedEntry> entries;
  std::string blob;
};

// A function-local static is built once and lives until the process ends, which keeps the table's
// pointers valid for every test's fixture.
const PackedFiles& testFiles() {
  static const PackedFiles files({
      {"/index.html", "<script nonce=\"__CORVELO_SCRIPT_NONCE__\">1</script>start"},
      {"/sample-credits.html", "credits"},
      {"/assets/app.js", "console.log(1)"},
  });
  return files;
}

// Each test gets a new fixture, so the counters, subscribers and blobs start empty and the channel
// has a port of its own. The commands are registered before the channel is built, because it
// starts with the table it is handed.
class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() : files(testFiles().table()) {
    commands.add("count", [this](const nlohmann::json&, Reply reply) {
      ++calls;
      reply(nlohmann::json{{"calls", calls.load()}});
    });
    // Throws instead of replying, to show how a Failure raised inside a handler turns into an HTTP
    // answer.
    commands.add("fail", [](const nlohmann::json&, Reply) { throw Failure("Nothing to do."); });
    addPhoneMediaCommands(commands);
    ChannelHooks hooks;
    hooks.upload = [this](std::string, std::string, Bytes, std::function<void(HttpResponse)> respond) {
      ++uploads;
      respond(HttpResponse::text(200, "{}", "application/json"));
    };
    // The copy captures the same fixture, so ordinary uploads and layer files raise the same
    // `uploads` counter.
    hooks.layerUpload = hooks.upload;
    HttpLimits limits;
    // Short enough for the idle test to finish quickly. Any test that holds a connection without
    // sending has to act within these 300 ms.
    limits.idleTimeout = std::chrono::milliseconds(300);
    limits.maxConnections = 4;
    // With port 0 the system picks a free port, so the real one must be read back from the channel
    // afterwards.
    channel = std::make_unique<Channel>(files, commands, events, blobs, 0, std::move(hooks), limits);
    port = channel->port();
    // An unrelated cookie comes first, so every authorised request also checks that the key is
    // found among several cookies.
    cookie = {"Cookie", "other=1; corvelo_key=" + channel->secret()};
  }

  // Content-Type must stay the first header, because tests replace it through headers[0]. The
  // cookie is appended after it.
  TestRequest command(const std::string& name, const std::string& body, bool withKey = true) {
    TestRequest spec{"POST", "/ipc/" + name, {{"Content-Type", "application/json"}}, body};
    if (withKey) spec.headers.push_back(cookie);
    return spec;
  }

  EmbeddedFiles files;
  CommandTable commands;
  EventHub events;
  BlobStore blobs;
  // Declared after the files, commands, events and blobs it refers to. Members are destroyed in
  // reverse order, so the channel goes before them.
  std::unique_ptr<Channel> channel;
  int port = 0;
  std::pair<std::string, std::string> cookie;
  // Atomic because the handlers run on a different thread from the test, which is blocked waiting
  // for the answer.
  std::atomic<int> calls{0};
  std::atomic<int> uploads{0};
};

// Resident memory of this process, in bytes.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  // The kernel reports counts of pages: the total program size first, then the resident part. The
  // first is read only to get past it.
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(ChannelTest, ServesPagesUnderThePolicyWithAFreshNoncePerResponse) {
  auto first = request(port, {});
  auto second = request(port, {"GET", "/some/unknown/address"});
  ASSERT_EQ(first.status, 200);
  std::smatch match;
  // The match keeps iterators into the searched string, so the page is held in a named variable
  // that outlives it.
  const std::string page = first.body;
  ASSERT_TRUE(std::regex_search(page, match, std::regex("nonce=\"([0-9a-f]{32})\"")));
  EXPECT_THAT(first.header("content-security-policy"),
              HasSubstr("script-src 'self' 'wasm-unsafe-eval' 'nonce-" + match[1].str() + "'"));
  EXPECT_THAT(first.header("content-security-policy"),
              HasSubstr("connect-src 'self' ipc: http://127.0.0.1:" + std::to_string(port)));
  // An unknown address gets the start page, with a nonce of its own.
  EXPECT_EQ(second.status, 200);
  EXPECT_THAT(second.body, HasSubstr("start"));
  // The first response's nonce must not turn up in the second, so a nonce cannot be cached along
  // with the page.
  EXPECT_THAT(second.body, ::testing::Not(HasSubstr(match[1].str())));
  // The path names no extension, yet sample-credits.html is served rather than the start page.
  EXPECT_EQ(request(port, {"GET", "/sample-credits"}).body, "credits");
  auto script = request(port, {"GET", "/assets/app.js"});
  EXPECT_EQ(script.header("content-type"), "text/javascript; charset=utf-8");
  // The policy belongs to pages; a script file goes out without one.
  EXPECT_EQ(script.header("content-security-policy"), "");
}

TEST_F(ChannelTest, RefusesRequestsForOtherHostsAndOrigins) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  // Only the numeric loopback host with the port counts as the channel's own. Even localhost with
  // the right port is refused.
  const std::string own = "127.0.0.1:" + std::to_string(port);
  const Case cases[] = {
      {{{"Host", own}}, 200},
      {{{"Host", "localhost:" + std::to_string(port)}}, 403},
      {{{"Host", "attacker.example:" + std::to_string(port)}}, 403},
      {{}, 403},
      {{{"Host", own}, {"Origin", "http://attacker.example"}}, 403},
      {{{"Host", own}, {"Origin", "null"}}, 403},
      {{{"Host", own}, {"Origin", "http://" + own}}, 200},
  };
  for (const auto& c : cases) {
    // Each row supplies its own Host header, or none, so the client must not add one; that is what
    // the final false is for.
    TestRequest spec{"GET", "/", c.headers, "", false};
    EXPECT_EQ(request(port, spec).status, c.status) << ::testing::PrintToString(c.headers);
  }
}

// The refusals come first and the counter is read after them, so the later answer of exactly 1
// also proves that none of them ran the command.
TEST_F(ChannelTest, CommandsNeedTheSecretAndJsonAndDoNothingWithout) {
  EXPECT_EQ(request(port, command("count", "{}", false)).status, 403);
  auto wrongKey = command("count", "{}", false);
  wrongKey.headers.push_back({"Cookie", "corvelo_key=" + std::string(64, '0')});
  EXPECT_EQ(request(port, wrongKey).status, 403);
  auto plainText = command("count", "{}");
  plainText.headers[0].second = "text/plain";
  EXPECT_EQ(request(port, plainText).status, 415);
  // The secret is present here, so the method alone is the reason for the refusal.
  EXPECT_EQ(request(port, {"GET", "/ipc/count", {cookie}}).status, 405);
  EXPECT_EQ(calls.load(), 0);

  // An empty body is accepted as a command without arguments, while a JSON array is refused
  // because arguments must form an object.
  auto answer = request(port, command("count", ""));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(nlohmann::json::parse(answer.body)["calls"], 1);
  EXPECT_EQ(request(port, command("count", "[1]")).status, 400);
}

TEST_F(ChannelTest, AnswersFailuresAsPlainText) {
  auto failed = request(port, command("fail", "{}"));
  EXPECT_EQ(failed.status, 422);
  EXPECT_EQ(failed.body, "Nothing to do.");
  auto unknown = request(port, command("nope", "{}"));
  EXPECT_EQ(unknown.body, "command nope not found");

  // The name arrives percent-encoded: %3A is ':' and %7C is '|'. The next request sends the same
  // kind of name unencoded, and both must find their command.
  auto platform = request(port, command("plugin%3Anative-media%7Cget_platform", R"({"payload":{}})"));
  EXPECT_EQ(platform.status, 200);
  EXPECT_EQ(nlohmann::json::parse(platform.body), nlohmann::json({{"available", false}}));
  auto pick = request(port, command("plugin:native-media|pick_media", R"({"payload":{}})"));
  EXPECT_EQ(pick.body, "Native mobile media is available only on iOS and Android");
  // Here the JSON itself is valid but lacks the required key, which gives 400 rather than the 422
  // of a Failure.
  auto missing = request(port, command("plugin:native-media|get_platform", "{}"));
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "command plugin:native-media|get_platform missing required key payload");
}

TEST_F(ChannelTest, HandsTheSecretOverAsACookieAndDropsItFromTheAddress) {
  // The redirect drops only the key and keeps lab=1, so the secret does not stay in the address
  // bar. HttpOnly hides the cookie from page scripts, and SameSite=Strict keeps browsers from
  // sending it with requests started by other sites.
  auto opened = request(port, {"GET", "/?lab=1&key=" + channel->secret()});
  EXPECT_EQ(opened.status, 302);
  EXPECT_EQ(opened.header("location"), "/?lab=1");
  EXPECT_EQ(opened.header("set-cookie"),
            "corvelo_key=" + channel->secret() + "; Path=/; HttpOnly; SameSite=Strict");
  // A wrong key is not an error: the page is served as usual, but no cookie is handed out.
  auto guessed = request(port, {"GET", "/?key=" + std::string(64, 'a')});
  EXPECT_EQ(guessed.status, 200);
  EXPECT_EQ(guessed.header("set-cookie"), "");
}

TEST_F(ChannelTest, ServesBlobsWithRangesOnlyWithTheSecret) {
  auto bytes = std::make_shared<const Bytes>(Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  const std::string id = blobs.add(bytes, "video/mp4");
  EXPECT_EQ(request(port, {"GET", "/blob/" + id}).status, 403);

  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string contentRange;
  };
  // Both ends of a range are inclusive. For ten bytes, "bytes=-3" means the last three, 10 - 3 = 7
  // up to 9; an end of 100 is cut to 9; and a start of 10 lies just past the last byte, so it
  // gives 416 with only the total size.
  const Case cases[] = {
      {"", 200, "0123456789", ""},
      {"bytes=0-", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=8-100", 206, "89", "bytes 8-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
  };
  for (const auto& c : cases) {
    TestRequest spec{"GET", "/blob/" + id, {cookie}};
    if (!c.range.empty()) spec.headers.push_back({"Range", c.range});
    auto answer = request(port, spec);
    EXPECT_EQ(answer.status, c.status) << c.range;
    if (c.status != 416) {
      EXPECT_EQ(answer.body, c.body) << c.range;
    }
    EXPECT_EQ(answer.header("content-range"), c.contentRange) << c.range;
  }
  // The file name stays percent-encoded in the header, in the filename* form that carries UTF-8,
  // so the space in "my clip.mp4" goes out as %20.
  auto download = request(port, {"GET", "/blob/" + id + "?download=my%20clip.mp4", {cookie}});
  EXPECT_EQ(download.header("content-disposition"), "attachment; filename*=UTF-8''my%20clip.mp4");
  // Releasing the blob takes effect for the next request: the same authorised address now finds
  // nothing.
  blobs.release(id);
  EXPECT_EQ(request(port, {"GET", "/blob/" + id, {cookie}}).status, 404);
}

TEST_F(ChannelTest, StreamsEventsOnlyWithTheSecret) {
  EXPECT_EQ(request(port, {"GET", "/events"}).status, 403);
  EXPECT_EQ(events.subscriberCount(), 0u);

  // An event stream has no end, so a raw connection reads up to a marker instead of waiting for a
  // complete response.
  corvelo::test::TestConnection stream(port);
  stream.send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nCookie: " +
              cookie.second + "\r\n\r\n");
  // The hub keeps no past events. Waiting for the stream's opening text makes sure the sink is
  // subscribed before anything is published.
  stream.readUntil("retry:");
  ASSERT_EQ(events.subscriberCount(), 1u);
  events.publish("corvelo-source-drop", nlohmann::json::array({{{"token", "t"}, {"name", "a b.mov"}}}));
  // The JSON library sorts object keys, so "name" comes before "token" although the payload was
  // built the other way round.
  EXPECT_THAT(stream.readUntil("\"token\":\"t\"}]\n\n"),
              HasSubstr("event: corvelo-source-drop\ndata: [{\"name\":\"a b.mov\",\"token\":\"t\"}]\n\n"));
}

// What a hostile page or local user sends: every row is answered from the
// request line and headers alone, with the body still unsent, and nothing
// runs. The answer comes although the client never sends the body.
TEST_F(ChannelTest, HostileRequestsAreRefusedFromTheirHeadersAlone) {
  // These pieces each end their own line but not the header block. The blank line that ends it is
  // added when a row is sent.
  const std::string own = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string key = "Cookie: " + cookie.second + "\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const std::string octets = "Content-Type: application/octet-stream\r\n";
  const std::string big = "Content-Length: 209715200\r\n";
  struct Case {
    std::string name;
    std::string head;
    int status;
  };
  // The rows also fix the order of the checks. The same 200 MB upload gives 403 without the cookie
  // and 413 with it, so the secret is checked before the size. Posing as JSON it gives 415, so the
  // media type is checked before the size too. The size rows for uploads and layer files sit one
  // byte over their limits: 104,857,601 and 16,000,002.
  const Case cases[] = {
      {"700 MB announced, no cookie, foreign host",
       "POST /ipc/count HTTP/1.1\r\nHost: attacker.example\r\n" + json + "Content-Length: 700000000\r\n", 403},
      {"700 MB announced, no cookie", "POST /ipc/count HTTP/1.1\r\n" + own + json + "Content-Length: 700000000\r\n",
       403},
      {"200 MB upload without the cookie", "POST /upload?name=a.mp4 HTTP/1.1\r\n" + own + octets + big, 403},
      {"200 MB upload for a foreign host",
       "POST /upload?name=a.mp4 HTTP/1.1\r\nHost: attacker.example\r\n" + key + octets + big, 403},
      {"200 MB upload with the cookie", "POST /upload?name=a.mp4 HTTP/1.1\r\n" + own + key + octets + big, 413},
      {"100 MB and one byte of upload", "POST /upload?name=a.mp4 HTTP/1.1\r\n" + own + key + octets +
       "Content-Length: 104857601\r\n", 413},
      {"5 MB of command arguments", "POST /ipc/count HTTP/1.1\r\n" + own + key + json + "Content-Length: 5242880\r\n",
       413},
      {"two Host headers, the own one first",
       "GET /events HTTP/1.1\r\n" + own + "Host: attacker.example\r\n" + key, 400},
      {"two Host headers, both own", "POST /ipc/count HTTP/1.1\r\n" + own + own + key + json +
       "Content-Length: 2\r\n", 400},
      {"JSON with a malformed parameter", "POST /ipc/count HTTP/1.1\r\n" + own + key +
       "Content-Type: application/json;x\r\nContent-Length: 2\r\n", 415},
      {"JSONP", "POST /ipc/count HTTP/1.1\r\n" + own + key + "Content-Type: application/jsonp\r\nContent-Length: 2\r\n",
       415},
      {"two media types", "POST /ipc/count HTTP/1.1\r\n" + own + key + json + "Content-Type: text/plain\r\n" +
       "Content-Length: 2\r\n", 415},
      {"an upload posing as JSON", "POST /upload?name=a.mp4 HTTP/1.1\r\n" + own + key + json + big, 415},
      {"a layer file without the cookie", "POST /upload-layer?name=a.png HTTP/1.1\r\n" + own + octets +
       "Content-Length: 10\r\n", 403},
      {"a layer file over 16 MB", "POST /upload-layer?name=a.png HTTP/1.1\r\n" + own + key + octets +
       "Content-Length: 16000002\r\n", 413},
      {"a layer file without a name", "POST /upload-layer HTTP/1.1\r\n" + own + key + octets +
       "Content-Length: 10\r\n", 400},
  };
  // Taken before the rows run, so the check at the end sees what they made the process allocate.
  const std::size_t before = residentBytes();
  for (const auto& c : cases) {
    test::TestConnection connection(port);
    connection.send(c.head + "\r\n");
    const auto answer = test::parseResponse(connection.readUntil("\r\n\r\n"));
    EXPECT_EQ(answer.status, c.status) << c.name;
  }
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(uploads.load(), 0);
  // The rows announce up to 700 MB. Reserving and touching buffers according to the announced
  // length would exceed this 32 MiB margin.
  EXPECT_LT(residentBytes(), before + 32 * 1024 * 1024);

  // The forms that are meant are taken.
  for (const std::string type : {"application/json; charset=utf-8", "Application/JSON", "application/json;charset=\"utf-8\""}) {
    auto spec = command("count", "{}");
    spec.headers[0].second = type;
    EXPECT_EQ(request(port, spec).status, 200) << type;
  }
}

// A body sent without a length is cut off at the route's limit.
TEST_F(ChannelTest, AChunkedBodyIsCutOffAtTheLimit) {
  test::TestConnection connection(port);
  connection.send("POST /ipc/count HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nCookie: " +
                  cookie.second + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
  // The chunk length is hexadecimal: 10000 is 65,536 bytes.
  const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  try {
    // The 4 MiB limit equals 64 chunks. The loop sends up to 66, which is past the limit, and
    // never the closing empty chunk, so the answer must come from the limit and not from the end
    // of the body.
    for (std::size_t sent = 0; sent <= kCommandLimit + 0x10000; sent += 0x10000) connection.send(chunk);
  } catch (const std::runtime_error&) {
    // The server may stop taking bytes once it answered.
  }
  EXPECT_EQ(test::parseResponse(connection.readUntil("\r\n\r\n")).status, 413);
  EXPECT_EQ(calls.load(), 0);
}

// Idle connections and slow senders of headers are closed; while every
// connection slot is taken, a proper request waits and is then served.
TEST_F(ChannelTest, IdleAndSlowPeersAreCutOffAndFreeTheirSlots) {
  const auto closedByServer = [](test::TestConnection& connection) {
    const auto start = std::chrono::steady_clock::now();
    connection.readUntil();
    // The client gives up after 5 s; the server's 0.3 s idle limit comes first.
    return std::chrono::steady_clock::now() - start < std::chrono::seconds(4);
  };
  test::TestConnection idle(port);
  EXPECT_TRUE(closedByServer(idle));
  test::TestConnection slow(port);
  // The blank line that ends the headers is left out, so the request never becomes complete.
  slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n");
  EXPECT_TRUE(closedByServer(slow));

  std::vector<std::unique_ptr<test::TestConnection>> hogs;
  // Six silent connections compete for the four slots. The pointers keep them open on the client's
  // side, so a slot becomes free only when the server's idle limit closes one.
  for (int i = 0; i < 6; ++i) hogs.push_back(std::make_unique<test::TestConnection>(port));
  EXPECT_EQ(request(port, command("count", "{}")).status, 200);
}

}  // namespace
}  // namespace corvelo
