#pragma once
// The loopback channel between the program and its page: the embedded files
// (public), and the commands, event stream and blobs, which need the
// process's secret. Only requests addressed to the channel's own host and
// origin are answered.
#include <atomic>
#include <cstdint>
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

class Channel {
 public:
  Channel(const EmbeddedFiles& files, const CommandTable& commands, EventHub& events,
          BlobStore& blobs, std::uint16_t port = 0);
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
  void serveEvents(const std::shared_ptr<Responder>& responder);
  void serveBlob(const HttpRequest& request, const std::shared_ptr<Responder>& responder);
  void serveEmbedded(const HttpRequest& request, const std::shared_ptr<Responder>& responder);

  const EmbeddedFiles& files_;
  const CommandTable& commands_;
  EventHub& events_;
  BlobStore& blobs_;
  std::string secret_;
  std::atomic<bool> closing_{false};
  std::unique_ptr<HttpServer> server_;
};

}  // namespace corvelo
