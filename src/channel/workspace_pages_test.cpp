// The workspace through the channel of a whole Host: pages of their own,
// upload, state events, blobs and intents.
#include "src/channel/workspace_pages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/probe/test_media.hpp"
#include "src/channel/channel.hpp"
#include "src/lib/host.hpp"
#include "engine/test_folder.hpp"
#include "src/channel/test_page_client.hpp"
#include "src/platform/dialogs.hpp"
#include "src/platform/file_manager.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::request;
using test::TestConnection;
using test::TestRequest;

// Does nothing when asked to show a file, so a test run opens no windows.
class IgnoredFileManager final : public FileManager {
 public:
  void showItem(const std::string&) override {}
};

// The data of the last "state" event in a stream's text.
nlohmann::json lastState(const std::string& stream) {
  // Searches from the end because readUntil returns the whole stream so far, with older states
  // before the newest. Without any state event the result is JSON null; text that does not parse
  // gives a discarded value rather than an exception.
  const auto at = stream.rfind("event: state\ndata: ");
  if (at == std::string::npos) return nullptr;
  const auto start = at + std::string("event: state\ndata: ").size();
  return nlohmann::json::parse(stream.substr(start, stream.find("\n\n", start) - start), nullptr, false);
}

// Starts a whole Host and opens a first page on it, which the helpers use unless a test names
// another. The members depend on their order: host refers to dialogs and fileManager, the port is
// read from the running host, and first needs both port and secret before cookie and page can be
// taken from it.
class WorkspaceChannelTest : public ::testing::Test {
 protected:
  WorkspaceChannelTest()
      : host(dialogs, fileManager, 0),
        port(host.channel().port()),
        first(port, host.channel().secret()),
        cookie(first.cookie()),
        page(first.id()) {}

  // The cookie goes first in the header list, which lets a test remove it by erasing the first
  // entry.
  TestRequest upload(const std::string& name, const Bytes& bytes) {
    return {"POST", "/upload?name=" + name + "&page=" + page, {cookie, {"Content-Type", "application/octet-stream"}},
            std::string(bytes.begin(), bytes.end())};
  }
  test::RawResponse command(const std::string& name, const nlohmann::json& args) { return first.command(name, args); }
  // Addresses a page by its id instead of the first page; an empty id leaves the page parameter
  // out altogether.
  test::RawResponse command(const std::string& name, const nlohmann::json& args, const std::string& onPage) {
    return request(port, {"POST", "/ipc/" + name + (onPage.empty() ? "" : "?page=" + onPage),
                          {cookie, {"Content-Type", "application/json"}}, args.dump()});
  }
  // Parsing throws on a body that is not JSON, so a page that is gone fails the test rather than
  // counting as empty.
  std::size_t itemCount(const std::string& onPage) {
    return nlohmann::json::parse(command("getState", nlohmann::json::object(), onPage).body)["items"].size();
  }
  std::unique_ptr<TestConnection> events() { return first.events(); }
  // The temporary TestPage goes away without sending closePage, so the page stays open on the
  // host, with no stream and its grace period running.
  std::string openPage() { return test::TestPage(port, host.channel().secret()).id(); }

  NoDialogs dialogs;
  IgnoredFileManager fileManager;
  Host host;
  int port;
  test::TestPage first;
  std::pair<std::string, std::string> cookie;
  std::string page;
};

TEST_F(WorkspaceChannelTest, AnUploadBecomesAnItemWhosePicturesAreServed) {
  // Opened before the upload, so that the states which follow are gathered on this one connection.
  auto stream = events();
  // Without the secret nothing is taken.
  TestRequest anonymous = upload("tone.wav", test::wavBytes(8000));
  // Drops the cookie, the first header, and with it the secret; the rest of the request stays
  // valid, so only the missing secret can explain the 403.
  anonymous.headers.erase(anonymous.headers.begin());
  EXPECT_EQ(request(port, anonymous).status, 403);

  const auto answer = request(port, upload("tone.wav", test::wavBytes(16000)));
  ASSERT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json added = nlohmann::json::parse(answer.body);
  ASSERT_EQ(added["added"].size(), 1u);

  // The upload's answer does not wait for the preview, so the test reads on until a state mentions
  // it.
  const nlohmann::json state = lastState(stream->readUntil("\"previewType\""));
  ASSERT_EQ(state["items"].size(), 1u);
  const nlohmann::json& item = state["items"][0];
  // The id in the upload's answer is the one the state uses, so a client can match the two.
  EXPECT_EQ(item["id"], added["added"][0]);
  EXPECT_EQ(item["kind"], "audio");
  EXPECT_EQ(state["view"], "fileEditor");
  const auto preview = request(port, {"GET", item["preview"].get<std::string>(), {cookie}});
  EXPECT_EQ(preview.status, 200);
  // 16044 is the 44-byte WAV header plus 16000 bytes of sound.
  EXPECT_EQ(preview.body.size(), 16044u);
  EXPECT_EQ(preview.header("content-type"), "audio/wav");

  // A clip gets a thumbnail too.
  test::TestFolder folder;
  // One second of a generated 320x240 test picture at 10 frames a second, encoded as VP8, which
  // keeps the clip small.
  const Bytes clip = test::makeMedia(folder, "clip.webm",
                                     "-f lavfi -i testsrc=size=320x240:rate=10 -t 1 -c:v libvpx -b:v 200k");
  ASSERT_FALSE(clip.empty());
  ASSERT_EQ(request(port, upload("clip.webm", clip)).status, 200);
  // The search covers all text received since connecting, so this wait works only as long as no
  // earlier state had a thumbnail field.
  const nlohmann::json withClip = lastState(stream->readUntil("\"thumbnail\""));
  ASSERT_EQ(withClip["items"].size(), 2u);
  const auto thumbnail = request(port, {"GET", withClip["items"][1]["thumbnail"].get<std::string>(), {cookie}});
  EXPECT_EQ(thumbnail.status, 200);
  EXPECT_EQ(thumbnail.header("content-type"), "image/jpeg");
  // One item showed the file editor; the second item switches the view to the batch editor.
  EXPECT_EQ(withClip["view"], "batchEditor");
}

// Checks that a command which changes the workspace answers a higher version than the state read
// before it, and that badly formed arguments get 400.
TEST_F(WorkspaceChannelTest, IntentsAnswerTheirVersion) {
  ASSERT_EQ(request(port, upload("a.wav", test::wavBytes(8000))).status, 200);
  const nlohmann::json state = nlohmann::json::parse(command("getState", nlohmann::json::object()).body);
  ASSERT_EQ(state["items"].size(), 1u);
  const std::string id = state["items"][0]["id"];

  const auto toggled = command("toggleItemEnabled", {{"id", id}, {"stayInBatch", true}});
  ASSERT_EQ(toggled.status, 200);
  EXPECT_GT(nlohmann::json::parse(toggled.body)["version"].get<int>(), state["version"].get<int>());
  // The arguments are an empty object, so the command has no item to work on.
  EXPECT_EQ(command("editItem", nlohmann::json::object()).status, 400);
  // The value is a string where a boolean is expected; it is refused rather than converted.
  EXPECT_EQ(command("setLogOpen", {{"open", "yes"}}).status, 400);
  // In a browser there is no dialog: the reason shows in the message line.
  ASSERT_EQ(command("pickFiles", nlohmann::json::object()).status, 200);
  EXPECT_THAT(nlohmann::json::parse(command("getState", nlohmann::json::object()).body)["message"].get<std::string>(),
              ::testing::HasSubstr("upload"));
}

// Asks for the waveform of a stretch of an uploaded sound, then tells two kinds of refusal apart:
// 422 for an item that is not there and 400 for arguments of the wrong type.
TEST_F(WorkspaceChannelTest, TheTrimEditorGetsTheSoundOfItsWindow) {
  ASSERT_EQ(request(port, upload("a.wav", test::wavBytes(16000))).status, 200);
  const std::string id = nlohmann::json::parse(command("getState", nlohmann::json::object()).body)["items"][0]["id"];
  const auto answer = command("trimContext", {{"id", id}, {"from", 0}, {"to", 1}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json context = nlohmann::json::parse(answer.body);
  EXPECT_EQ(context["kind"], "waveform");
  EXPECT_EQ(context["peaks"].size(), 128u);
  EXPECT_EQ(context["sampled"], false);
  // Well formed, but no item has this id, so the answer carries a sentence meant for the user.
  const auto gone = command("trimContext", {{"id", "nope"}, {"from", 0}, {"to", 1}});
  EXPECT_EQ(gone.status, 422);
  EXPECT_EQ(gone.body, "This file is no longer in the workspace.");
  // Here the item exists and only the type is wrong: "0" is a string, not a number.
  EXPECT_EQ(command("trimContext", {{"id", id}, {"from", "0"}, {"to", 1}}).status, 400);
}

TEST_F(WorkspaceChannelTest, EachPageHasItsOwnWorkspaceAndNothingWithoutTheSecretTouchesIt) {
  ASSERT_EQ(request(port, upload("a.wav", test::wavBytes(8000))).status, 200);
  const nlohmann::json state = nlohmann::json::parse(command("getState", nlohmann::json::object()).body);
  // Kept now because the state cannot be read once the page is closed, and the path is needed then
  // to show that the file went too.
  const auto blob = state["items"][0]["preview"].get<std::string>();

  // Loads of the start page, with or without a key, as another site's
  // picture or a second tab would make them, change nothing.
  for (const std::string target : {"/", "/?key=wrong", "/index.html", "/favicon.ico", "/?lab=1"}) {
    request(port, {"GET", target});
    request(port, {"GET", target, {cookie}});
  }
  EXPECT_EQ(itemCount(page), 1u);
  // Opening a page needs the secret.
  EXPECT_EQ(request(port, {"POST", "/ipc/openPage", {{"Content-Type", "application/json"}}, "{}"}).status, 403);

  // A second page starts empty and leaves the first alone.
  const std::string second = openPage();
  EXPECT_NE(second, page);
  EXPECT_EQ(itemCount(second), 0u);
  EXPECT_EQ(itemCount(page), 1u);

  // A page that leaves releases its workspace and its files; its name no longer works.
  ASSERT_EQ(command("closePage", nlohmann::json::object()).status, 200);
  // The cookie is still sent, so the 404 comes from the released file and not from a missing
  // secret.
  EXPECT_EQ(request(port, {"GET", blob, {cookie}}).status, 404);
  const auto gone = command("getState", nlohmann::json::object());
  EXPECT_EQ(gone.status, 410);
  EXPECT_EQ(gone.body, kPageGone);
  // A request that names no page is answered as gone too, although the page just released now has
  // an empty id.
  EXPECT_EQ(command("getState", nlohmann::json::object(), "").status, 410);
  EXPECT_EQ(request(port, upload("b.wav", test::wavBytes(8000))).status, 410);
  // Closing the first page left the second one reachable and still empty.
  EXPECT_EQ(itemCount(second), 0u);
}

// A desktop whose folder dialog answers a prepared folder.
class FolderDialogs final : public Dialogs {
 public:
  bool available() const override { return true; }
  void pickFiles(std::function<void(std::vector<std::string>)> done) override { done({}); }
  void pickFolder(std::function<void(std::optional<std::string>)> done) override { done(folder); }
  // Empty at first, which the dialog reports as a cancelled choice; a test sets it to make the
  // next dialog succeed.
  std::optional<std::string> folder;
};

// Follows one file from upload through export to disk, with the messages read from the page's
// event stream.
TEST(WorkspaceDesktopSave, ARunSavesIntoTheChosenFolderThroughTheHost) {
  test::TestFolder exports;
  FolderDialogs dialogs;
  IgnoredFileManager fileManager;
  Host host(dialogs, fileManager, 0);
  test::TestPage page(host.channel().port(), host.channel().secret());
  auto command = [&](const std::string& name, const nlohmann::json& args) { return page.command(name, args); };
  // Held to the end of the test: closing it would start the grace period, after which the page and
  // its items are released.
  auto events = page.events();
  TestConnection& stream = *events;

  const Bytes clip = test::wavBytes(16000);
  const auto uploaded = page.upload("tone.wav", std::string(clip.begin(), clip.end()));
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;

  // Cancelling the dialog chooses nothing; then a folder is chosen.
  auto picked = command("chooseExportFolder", nlohmann::json::object());
  ASSERT_EQ(picked.status, 200) << picked.body;
  // A cancelled dialog is no error: the command answers 200 with a null folder.
  EXPECT_TRUE(nlohmann::json::parse(picked.body)["folder"].is_null());
  dialogs.folder = exports.path().string();
  picked = command("chooseExportFolder", nlohmann::json::object());
  ASSERT_EQ(picked.status, 200) << picked.body;
  EXPECT_EQ(nlohmann::json::parse(picked.body)["folder"]["label"], exports.path().string());
  EXPECT_EQ(command("setSaveDestination", {{"kind", "desktop"}, {"conflict", "keep-both"}}).status, 200);
  // Differs from the accepted request only in the conflict rule, so the 400 shows that overwriting
  // is refused for this destination.
  EXPECT_EQ(command("setSaveDestination", {{"kind", "desktop"}, {"conflict", "overwrite"}}).status, 400);

  ASSERT_EQ(command("exportItems", nlohmann::json::object()).status, 200);
  // The command's answer does not carry the result; the test waits for the sentence that reports
  // the finished run.
  const nlohmann::json state = lastState(stream.readUntil("exports complete. Saved"));
  const std::string name = state["items"][0]["outputName"];
  EXPECT_EQ(state["message"], "1 of 1 exports complete. Saved 1 file to " + exports.path().string() + ". " + name);
  EXPECT_EQ(state["save"]["destinationText"], exports.path().string());
  // The size on disk must equal the size the state reports, which shows that the file was written
  // in full.
  EXPECT_EQ(std::filesystem::file_size(exports / name), state["items"][0]["result"]["bytes"].get<std::uint64_t>());

  // Saving again keeps both files.
  ASSERT_EQ(command("saveOutputs", nlohmann::json::object()).status, 200);
  // The number goes before the last dot: a name such as "tone.ogg" becomes "tone (2).ogg".
  const std::string numbered = name.substr(0, name.rfind('.')) + " (2)" + name.substr(name.rfind('.'));
  // This name appears in the stream only after the second save, so older states cannot end the
  // wait early.
  const nlohmann::json again = lastState(stream.readUntil(numbered));
  EXPECT_EQ(again["message"], "Saved 1 file to " + exports.path().string() + ". " + numbered);
}

// Pages that are gone: a stream closed past the grace period, a page that
// never opened one, and the limit on pages kept at once.
TEST(WorkspacePageLifetime, APageIsReleasedOnceItsStreamStaysClosedAndTheLimitMakesRoomOrRefuses) {
  NoDialogs dialogs;
  IgnoredFileManager fileManager;
  PageLimits limits;
  // Two pages make the limit quick to reach, and 150 ms keeps the waits for released pages short.
  limits.maxPages = 2;
  limits.grace = std::chrono::milliseconds(150);
  Host host(dialogs, fileManager, 0, limits);
  const int port = host.channel().port();
  const std::pair<std::string, std::string> cookie{"Cookie", "corvelo_key=" + host.channel().secret()};
  auto command = [&](const std::string& name, const std::string& page) {
    // With an empty page the target ends in "?page=", which is how openPage is sent here, before
    // any id exists.
    return request(port, {"POST", "/ipc/" + name + "?page=" + page, {cookie, {"Content-Type", "application/json"}}, "{}"});
  };
  auto open = [&] { return nlohmann::json::parse(command("openPage", "").body)["page"].get<std::string>(); };
  auto stream = [&](const std::string& page) {
    auto connection = std::make_unique<TestConnection>(port);
    connection->send("GET /events?page=" + page + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nCookie: " + cookie.second + "\r\n\r\n");
    // The host counts the stream before it sends this line, so once the line is here the page is
    // safe from the grace period and from eviction.
    connection->readUntil("retry: 1000");
    return connection;
  };
  // Waits for the page to be released, at most a few seconds.
  auto releasedSoon = [&](const std::string& page) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      // Asking for the state neither counts as a stream nor restarts the grace timer, so polling
      // does not keep the page alive.
      if (command("getState", page).status == 410) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };

  const std::string shown = open();
  // Must follow the opening within the 150 ms grace period, or the page would be released first.
  auto shownStream = stream(shown);
  const std::string neverShown = open();
  // No stream was ever opened, so the timer started at opening is what releases this page.
  EXPECT_TRUE(releasedSoon(neverShown));

  const std::string left = open();
  auto leftStream = stream(left);
  // Both kept pages show: a third is refused with its sentence.
  const auto refused = command("openPage", "");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, kTooManyPages);

  // Destroying the connection closes the socket; the host notices the ended stream and starts the
  // grace period then.
  leftStream.reset();
  EXPECT_TRUE(releasedSoon(left));
  // The page whose stream stayed open outlived every grace period above.
  EXPECT_EQ(command("getState", shown).status, 200);
  // Once its stream closed, that page makes room for new ones.
  shownStream.reset();
  // Only the shown page is live at this point, so the first opening fits within the limit of two,
  // and the second succeeds only by releasing a page without a stream. Refusals are retried until
  // the deadline, since the host learns of the closed stream with some delay.
  int opened = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (opened < 2 && std::chrono::steady_clock::now() < deadline) {
    if (command("openPage", "").status == 200) ++opened;
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace corvelo
