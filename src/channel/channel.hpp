#pragma once
// The loopback channel between the program and its page: the embedded files
// (public), and the commands, event stream and blobs, which need the
// process's secret. Only requests addressed to the channel's own host and
// origin are answered.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/commands/commands.hpp"
#include "src/channel/http_message.hpp"
#include "src/channel/http_server.hpp"

namespace corvelo {

class EmbeddedFiles;
class CommandTable;
class EventHub;
class BlobStore;

inline constexpr std::string_view kSecretCookie = "corvelo_key";

// The largest upload: the workspace's whole budget. A file announced larger
// can never fit, so it is refused from its length with the budget's message
// before a byte of it is read.
inline constexpr std::size_t kUploadLimit = 104'857'600;
// The largest layer file upload: one byte over the 16,000,000-byte limit,
// so a file just too large still reaches the check and its message.
inline constexpr std::size_t kLayerUploadLimit = 16'000'001;
// The largest command: "write_export_file" carries up to 150 MB as a JSON
// list of numbers (at most four characters a byte).
inline constexpr std::size_t kFileCommandLimit = 157'286'400u * 4 + 64 * 1024;
// Every other command's arguments.
inline constexpr std::size_t kCommandLimit = 4u * 1024 * 1024;

// What the channel hands to the program besides its own commands. Each page
// load names itself with `page=` in the query of its requests.
struct ChannelHooks {
  // A command the table does not hold, for the page `page` (maybe empty).
  std::function<void(std::string page, std::string name, nlohmann::json args, Reply reply)> pageCommand;
  // GET /events?page=…: opens that page's event stream through `responder`,
  // or answers that the page is gone.
  std::function<void(std::string page, std::shared_ptr<Responder> responder)> pageEvents;
  // POST /upload?name=…&page=…: an authorised file upload. `respond` runs once, from any thread.
  std::function<void(std::string page, std::string name, Bytes bytes, std::function<void(HttpResponse)> respond)>
      upload;
  // POST /upload-layer?name=…&page=…: an authorised layer file (a picture or
  // a sound for a layer), kept by the page's workspace. `respond` runs once.
  std::function<void(std::string page, std::string name, Bytes bytes, std::function<void(HttpResponse)> respond)>
      layerUpload;
  // GET and POST /api/corvelo/image-edit: the assistant's editing service,
  // reached with the secret like every route. `respond` runs once, from any thread.
  std::function<void(HttpRequest request, std::function<void(HttpResponse)> respond)> imageEdit;
  // An authorised edit's answer when it can be given from the headers alone
  // (no provider set up), before its form is read.
  std::function<std::optional<HttpResponse>()> imageEditRefusal;
};

// The status line and headers of an event stream.
HttpResponse eventStreamHead();

class Channel {
 public:
  Channel(const EmbeddedFiles& files, const CommandTable& commands, EventHub& events,
          BlobStore& blobs, std::uint16_t port = 0, ChannelHooks hooks = {}, HttpLimits limits = {});
  ~Channel();

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT"
  std::string origin() const;
  const std::string& secret() const { return secret_; }
  // The address that opens the page with the secret: ".../?key=SECRET".
  std::string startAddress() const;
  // From now on every request is refused; used while the program shuts down.
  void close() { closing_ = true; }
  std::size_t openConnections() const;

 private:
  // Everything decided from the request line and headers.
  HeadDecision check(const HttpRequest& request) const;
  void handle(HttpRequest&& request, const std::shared_ptr<Responder>& responder);
  bool authorised(const HttpRequest& request) const;
  void serveCommand(HttpRequest&& request, const std::shared_ptr<Responder>& responder);
  void serveUpload(HttpRequest&& request, const std::shared_ptr<Responder>& responder);
  void serveEvents(const HttpRequest& request, const std::shared_ptr<Responder>& responder);
  void serveBlob(const HttpRequest& request, const std::shared_ptr<Responder>& responder);
  void serveEmbedded(const HttpRequest& request, const std::shared_ptr<Responder>& responder);

  const EmbeddedFiles& files_;
  const CommandTable& commands_;
  EventHub& events_;
  BlobStore& blobs_;
  ChannelHooks hooks_;
  std::string secret_;
  std::atomic<bool> closing_{false};
  std::unique_ptr<HttpServer> server_;
};

}  // namespace corvelo
