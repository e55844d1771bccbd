#pragma once
// A small HTTP/1.1 server on the loopback interface: requests with a
// Content-Length body, keep-alive, one response per request or one open
// stream (Server-Sent Events). Requests are handed to one handler on the
// server's thread; the handler answers at once or later from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/lib/http_message.hpp"

namespace corvelo {

// The answer side of one request. Exactly one of send() or openStream().
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void send(HttpResponse response) = 0;
  // Sends the status line and headers; the connection then carries the
  // pushed text until either side closes it.
  virtual void openStream(HttpResponse head) = 0;
  // Queues text on an open stream; false once the stream has closed.
  virtual bool push(std::string text) = 0;
};

using HttpHandler = std::function<void(HttpRequest&&, std::shared_ptr<Responder>)>;

struct HttpLimits {
  std::size_t maxHeaderBytes = 64 * 1024;
  std::size_t maxBodyBytes = 700u * 1024 * 1024;
};

class HttpServer {
 public:
  // Listens on 127.0.0.1:port (0 for any free port) and serves on its own thread.
  HttpServer(std::uint16_t port, HttpHandler handler, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvelo
