#pragma once
// The HTTP/1.1 server of the loopback channel, on Boost.Beast: requests are
// parsed and limited by Beast; idle and slow peers are cut off by stream
// time-outs. Each request is first judged from its line and headers alone;
// only a request that passes has its body read, up to the limit the judge
// set. Handlers run on the server's thread and answer at once or later from
// any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/channel/http_message.hpp"

namespace corvelo {

// The answer side of one request. Exactly one of send() or openStream().
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void send(HttpResponse response) = 0;
  // Sends the status line and headers; the connection then carries the
  // pushed text until either side closes it. `closed` runs once, on the
  // server's thread, when the stream has ended.
  virtual void openStream(HttpResponse head, std::function<void()> closed) = 0;
  // Queues text on an open stream; false once the stream has closed.
  virtual bool push(std::string text) = 0;
};

// What the request line and headers alone decide.
struct HeadDecision {
  // Answered at once; the body is never read and the connection closes.
  std::optional<HttpResponse> refusal;
  // The largest body the route takes, and the answer to a larger one.
  std::size_t bodyLimit = 0;
  std::string tooLargeText = "The request is too large.";
};

// `request` carries everything but the body.
using HeadCheck = std::function<HeadDecision(const HttpRequest& request)>;
using HttpHandler = std::function<void(HttpRequest&&, std::shared_ptr<Responder>)>;

struct HttpLimits {
  std::size_t maxHeaderBytes = 16 * 1024;
  // A connection with no request under way, or whose headers have not all
  // arrived by then, is closed.
  std::chrono::milliseconds idleTimeout{10'000};
  // A body must arrive within this time plus one second per MiB.
  std::chrono::milliseconds bodyTimeout{20'000};
  // A response, or one event of a stream, must be taken within this time.
  std::chrono::milliseconds writeTimeout{30'000};
  // More connections wait in the listen queue until one of these closes.
  std::size_t maxConnections = 256;
};

class HttpServer {
 public:
  // Listens on 127.0.0.1:port (0 for any free port) and serves on its own thread.
  HttpServer(std::uint16_t port, HeadCheck check, HttpHandler handler, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const;
  // Connections open now (for tests and diagnostics).
  std::size_t openConnections() const;

  // The listening side, shared with the connections it made.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvelo
