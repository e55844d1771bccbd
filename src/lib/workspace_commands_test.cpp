// The workspace through the channel of a whole Host: upload, state events,
// blobs, intents and the page-load reset.
#include "src/lib/workspace_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/probe/test_media.hpp"
#include "src/lib/host.hpp"
#include "src/lib/test_folder.hpp"
#include "src/lib/test_http_client.hpp"
#include "src/platform/dialogs.hpp"
#include "src/platform/file_manager.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::request;
using test::TestConnection;
using test::TestRequest;

// Showing an item does nothing here, so a test run never opens a file manager on the desktop.
class NoFileManager final : public FileManager {
 public:
  void showItem(const std::string&) override {}
};

// The data of the last "state" event in a stream's text.
nlohmann::json lastState(const std::string& stream) {
  // The text may hold several state events, and searching from the end finds the newest. Its JSON
  // runs up to the blank line that closes the event. With no such event the result is a JSON null;
  // with text that does not parse it is a discarded value, because exceptions are switched off in
  // the parse call.
  const auto at = stream.rfind("event: state\ndata: ");
  if (at == std::string::npos) return nullptr;
  const auto start = at + std::string("event: state\ndata: ").size();
  return nlohmann::json::parse(stream.substr(start, stream.find("\n\n", start) - start), nullptr, false);
}

// Runs a whole Host for each test and talks to it over HTTP as the page would. The host is given
// port 0, and the port to connect to is read back from its channel.
class WorkspaceChannelTest : public ::testing::Test {
 protected:
  WorkspaceChannelTest() : host(dialogs, fileManager, 0), port(host.channel().port()) {
    cookie = {"Cookie", "corvelo_key=" + host.channel().secret()};
  }

  // Only builds the request, so a test can still change it before sending. The cookie must stay
  // the first header: the test without the secret removes it by position.
  TestRequest upload(const std::string& name, const Bytes& bytes) {
    return {"POST", "/upload?name=" + name, {cookie, {"Content-Type", "application/octet-stream"}},
            std::string(bytes.begin(), bytes.end())};
  }
  test::RawResponse command(const std::string& name, const nlohmann::json& args) {
    return request(port, {"POST", "/ipc/" + name, {cookie, {"Content-Type", "application/json"}}, args.dump()});
  }
  // An open event stream of the page.
  std::unique_ptr<TestConnection> events() {
    auto stream = std::make_unique<TestConnection>(port);
    stream->send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nCookie: " +
                 cookie.second + "\r\n\r\n");
    // Waiting for this line shows that the stream has been answered before the test goes on to
    // cause state changes.
    stream->readUntil("retry: 1000");
    return stream;
  }

  // The order of these members matters. The host is built from the dialogs and the file manager,
  // and the port is read from the host; destruction runs the other way round, so the host goes
  // before the two objects it was given.
  NoDialogs dialogs;
  NoFileManager fileManager;
  Host host;
  int port;
  std::pair<std::string, std::string> cookie;
};

TEST_F(WorkspaceChannelTest, AnUploadBecomesAnItemWhosePicturesAreServed) {
  auto stream = events();
  // Without the secret nothing is taken.
  TestRequest anonymous = upload("tone.wav", test::wavBytes(8000));
  // Drops the cookie, the first header, and leaves the content type, so the missing secret is the
  // only difference from an accepted upload.
  anonymous.headers.erase(anonymous.headers.begin());
  EXPECT_EQ(request(port, anonymous).status, 403);

  const auto answer = request(port, upload("tone.wav", test::wavBytes(16000)));
  ASSERT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json added = nlohmann::json::parse(answer.body);
  ASSERT_EQ(added["added"].size(), 1u);

  // The upload's answer is used only for the new item's id. The preview address comes from the
  // state events, so the test reads on until one mentions a preview type.
  const nlohmann::json state = lastState(stream->readUntil("\"previewType\""));
  ASSERT_EQ(state["items"].size(), 1u);
  const nlohmann::json& item = state["items"][0];
  EXPECT_EQ(item["id"], added["added"][0]);
  EXPECT_EQ(item["kind"], "audio");
  EXPECT_EQ(state["view"], "fileEditor");
  const auto preview = request(port, {"GET", item["preview"].get<std::string>(), {cookie}});
  EXPECT_EQ(preview.status, 200);
  // A plain WAV header of 44 bytes and 16000 bytes of sound.
  EXPECT_EQ(preview.body.size(), 16044u);
  EXPECT_EQ(preview.header("content-type"), "audio/wav");

  // A clip gets a thumbnail too.
  test::TestFolder folder;
  // One second of a generated 320x240 test picture at 10 frames a second, encoded as VP8. The test
  // stops here if no clip could be made.
  const Bytes clip = test::makeMedia(folder, "clip.webm",
                                     "-f lavfi -i testsrc=size=320x240:rate=10 -t 1 -c:v libvpx -b:v 200k");
  ASSERT_FALSE(clip.empty());
  ASSERT_EQ(request(port, upload("clip.webm", clip)).status, 200);
  const nlohmann::json withClip = lastState(stream->readUntil("\"thumbnail\""));
  ASSERT_EQ(withClip["items"].size(), 2u);
  const auto thumbnail = request(port, {"GET", withClip["items"][1]["thumbnail"].get<std::string>(), {cookie}});
  EXPECT_EQ(thumbnail.status, 200);
  EXPECT_EQ(thumbnail.header("content-type"), "image/jpeg");
  // With one item the view was "fileEditor"; the second item moves it to "batchEditor".
  EXPECT_EQ(withClip["view"], "batchEditor");
}

TEST_F(WorkspaceChannelTest, IntentsAnswerTheirVersionAndAPageLoadStartsAfresh) {
  ASSERT_EQ(request(port, upload("a.wav", test::wavBytes(8000))).status, 200);
  const nlohmann::json state = nlohmann::json::parse(command("getState", nlohmann::json::object()).body);
  ASSERT_EQ(state["items"].size(), 1u);
  const std::string id = state["items"][0]["id"];

  const auto toggled = command("toggleItemEnabled", {{"id", id}, {"stayInBatch", true}});
  ASSERT_EQ(toggled.status, 200);
  // The answer carries the version after the change, so it must be higher than the one in the
  // state read before it.
  EXPECT_GT(nlohmann::json::parse(toggled.body)["version"].get<int>(), state["version"].get<int>());
  // Bad arguments are refused with 400: first none at all, then a text where "open" is given as
  // "yes".
  EXPECT_EQ(command("editItem", nlohmann::json::object()).status, 400);
  EXPECT_EQ(command("setLogOpen", {{"open", "yes"}}).status, 400);
  // In a browser there is no dialog: the reason shows in the message line.
  ASSERT_EQ(command("pickFiles", nlohmann::json::object()).status, 200);
  EXPECT_THAT(nlohmann::json::parse(command("getState", nlohmann::json::object()).body)["message"].get<std::string>(),
              ::testing::HasSubstr("upload"));

  // Kept from before the page load, to show at the end that the old address no longer serves
  // anything.
  const auto blob = state["items"][0]["preview"].get<std::string>();
  // A stray request that falls back to the page is not a new page.
  request(port, {"GET", "/favicon.ico", {cookie}});
  EXPECT_EQ(nlohmann::json::parse(command("getState", nlohmann::json::object()).body)["items"].size(), 1u);
  EXPECT_EQ(request(port, {"GET", "/", {cookie}}).status, 200);
  const nlohmann::json fresh = nlohmann::json::parse(command("getState", nlohmann::json::object()).body);
  EXPECT_TRUE(fresh["items"].empty());
  // The version keeps rising across the reset instead of starting again, so the emptied state
  // still counts as newer than the one before it.
  EXPECT_GT(fresh["version"].get<int>(), state["version"].get<int>());
  EXPECT_EQ(request(port, {"GET", blob, {cookie}}).status, 404);
}

// A desktop whose folder dialog answers a prepared folder.
class FolderDialogs final : public Dialogs {
 public:
  bool available() const override { return true; }
  void pickFiles(std::function<void(std::vector<std::string>)> done) override { done({}); }
  // Runs `done` before returning, with whatever `folder` holds at that moment. While it is unset
  // this acts like a cancelled dialog.
  void pickFolder(std::function<void(std::optional<std::string>)> done) override { done(folder); }
  std::optional<std::string> folder;
};

// Follows one file from upload through the folder choice and the export to a second save. It needs
// dialogs that can answer, so it builds its own host, cookie and command helper instead of using
// the fixture, whose dialogs are NoDialogs.
TEST(WorkspaceDesktopSave, ARunSavesIntoTheChosenFolderThroughTheHost) {
  test::TestFolder exports;
  // Declared before the host, so that it outlives the host that uses it.
  FolderDialogs dialogs;
  NoFileManager fileManager;
  Host host(dialogs, fileManager, 0);
  const int port = host.channel().port();
  const std::pair<std::string, std::string> cookie{"Cookie", "corvelo_key=" + host.channel().secret()};
  auto command = [&](const std::string& name, const nlohmann::json& args) {
    return request(port, {"POST", "/ipc/" + name, {cookie, {"Content-Type", "application/json"}}, args.dump()});
  };
  TestConnection stream(port);
  stream.send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nCookie: " + cookie.second +
              "\r\n\r\n");
  stream.readUntil("retry: 1000");

  const Bytes clip = test::wavBytes(16000);
  const auto uploaded = request(port, {"POST", "/upload?name=tone.wav", {cookie, {"Content-Type", "application/octet-stream"}},
                                       std::string(clip.begin(), clip.end())});
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;

  // Cancelling the dialog chooses nothing; then a folder is chosen.
  auto picked = command("chooseExportFolder", nlohmann::json::object());
  ASSERT_EQ(picked.status, 200) << picked.body;
  EXPECT_TRUE(nlohmann::json::parse(picked.body)["folder"].is_null());
  // The host works with this same object, so the next folder request gets the new answer.
  dialogs.folder = exports.path().string();
  picked = command("chooseExportFolder", nlohmann::json::object());
  ASSERT_EQ(picked.status, 200) << picked.body;
  EXPECT_EQ(nlohmann::json::parse(picked.body)["folder"]["label"], exports.path().string());
  // "keep-both" is accepted for the desktop and "overwrite" is refused. The numbered name at the
  // end of the test relies on the accepted setting still being in force.
  EXPECT_EQ(command("setSaveDestination", {{"kind", "desktop"}, {"conflict", "keep-both"}}).status, 200);
  EXPECT_EQ(command("setSaveDestination", {{"kind", "desktop"}, {"conflict", "overwrite"}}).status, 400);

  ASSERT_EQ(command("exportItems", nlohmann::json::object()).status, 200);
  // The 200 above does not carry the outcome, so the test waits on the stream for the closing
  // message before it looks at the folder.
  const nlohmann::json state = lastState(stream.readUntil("exports complete. Saved"));
  const std::string name = state["items"][0]["outputName"];
  EXPECT_EQ(state["message"], "1 of 1 exports complete. Saved 1 file to " + exports.path().string() + ". " + name);
  EXPECT_EQ(state["save"]["destinationText"], exports.path().string());
  // The size on disk must equal the size reported in the state, which shows that the whole output
  // reached the folder.
  EXPECT_EQ(std::filesystem::file_size(exports / name), state["items"][0]["result"]["bytes"].get<std::uint64_t>());

  // Saving again keeps both files.
  ASSERT_EQ(command("saveOutputs", nlohmann::json::object()).status, 200);
  // The number goes before the last dot: an output called "a.wav" would be saved the second time
  // as "a (2).wav".
  const std::string numbered = name.substr(0, name.rfind('.')) + " (2)" + name.substr(name.rfind('.'));
  const nlohmann::json again = lastState(stream.readUntil(numbered));
  // Saving alone reports only the saved file, without the "1 of 1 exports complete" part that a
  // run puts in front.
  EXPECT_EQ(again["message"], "Saved 1 file to " + exports.path().string() + ". " + numbered);
}

}  // namespace
}  // namespace corvelo
