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

#include "src/lib/http_message.hpp"

namespace corvelo {

class EmbeddedFiles;
class CommandTable;
class EventHub;
class BlobStore;
class HttpServer;
class Responder;

inline constexpr std::string_view kSecretCookie = "corvelo_key";

// The largest upload: the workspace's whole budget and one byte more, so a
// file just too large still reaches the budget check and its message.
inline constexpr std::size_t kUploadLimit = 104'857'601;

// What the channel hands to the program besides commands.
struct ChannelHooks {
  // The start page was served: a new page starts a new workspace.
  std::function<void()> pageLoaded;
  // POST /upload?name=…: an authorised file upload. `respond` runs once, from any thread.
  std::function<void(std::string name, Bytes bytes, std::function<void(HttpResponse)> respond)> upload;
};

class Channel {
 public:
  Channel(const EmbeddedFiles& files, const CommandTable& commands, EventHub& events,
          BlobStore& blobs, std::uint16_t port = 0, ChannelHooks hooks = {});
  ~Channel();

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT"
  std::string origin() const;
  const std::string& secret() const { return secret_; }
  // The address that opens the page with the secret: ".../?key=SECRET".
  std::string startAddress() const;
  // From now on every request is refused; used while the program shuts down.
  void close() { closing_ = true; }

 private:
  void handle(HttpRequest&& request, const std::shared_ptr<Responder>& responder);
  bool authorised(const HttpRequest& request) const;
  void serveCommand(HttpRequest&& request, const std::shared_ptr<Responder>& responder);
  void serveUpload(HttpRequest&& request, const std::shared_ptr<Responder>& responder);
  void serveEvents(const std::shared_ptr<Responder>& responder);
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
