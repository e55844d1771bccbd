#include "src/channel/http_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <deque>
#include <list>
#include <system_error>
#include <iostream>
#include <limits>
#include <thread>

namespace corvelo {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

using HeadParser = http::request_parser<http::empty_body>;
using BodyParser = http::request_parser<http::vector_body<std::uint8_t>>;

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isHttpParseError(const error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_method).category();
}

// The request line and headers as the channel reads them.
HttpRequest requestHead(const http::request<http::empty_body>& message) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  const std::string_view target(message.target().data(), message.target().size());
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  for (const auto& field : message) {
    request.headers.emplace_back(lowerAscii(std::string_view(field.name_string().data(), field.name_string().size())),
                                 std::string(field.value()));
  }
  return request;
}

using SpanResponse = http::response<http::span_body<const char>>;

template <class Message>
void fillHead(Message& message, const HttpResponse& response) {
  message.version(11);
  message.result(static_cast<unsigned>(response.status));
  const std::string_view reason = statusReason(response.status);
  message.reason(beast::string_view(reason.data(), reason.size()));
  for (const auto& [name, value] : response.headers) message.insert(name, value);
}

class Connection;

}  // namespace

struct HttpServer::Impl {
  Impl(std::uint16_t port, HeadCheck checkIn, HttpHandler handlerIn, HttpLimits limitsIn)
      : check(std::move(checkIn)),
        handler(std::move(handlerIn)),
        limits(limitsIn),
        acceptor(context, tcp::endpoint(net::ip::make_address("127.0.0.1"), port)),
        backoff(context) {
    accept();
    thread = std::thread([this] { context.run(); });
  }
  ~Impl() {
    context.stop();
    if (thread.joinable()) thread.join();
  }

  void accept();
  // A connection ended (on the server's thread): a paused accept loop goes on.
  void connectionClosed() {
    --open;
    resumeAccepting();
  }
  // A connection can now make room for a new one (it waits for a request or
  // writes an answer): a paused accept loop goes on.
  void resumeAccepting() {
    if (acceptPaused) {
      acceptPaused = false;
      accept();
    }
  }
  // Closes the connection that has waited longest for a request; false when
  // every connection is busy with one.
  bool closeOldestWaiting();
  // Closes the connection whose answer has been on its way longest: a peer
  // that asks and never reads holds its slot until its write times out.
  bool closeOldestAnswering();

  HeadCheck check;
  HttpHandler handler;
  HttpLimits limits;
  net::io_context context{1};
  tcp::acceptor acceptor;
  net::steady_timer backoff;
  std::atomic<std::size_t> open{0};
  // Connections waiting for a request, oldest first: under pressure they
  // make room for new ones, so a flood of idle connections cannot keep a
  // proper request out.
  std::list<std::weak_ptr<Connection>> waiting;
  // Connections writing an answer, oldest write first: under pressure, when
  // none waits, the one stuck longest makes room, so peers that never read
  // their answers cannot keep a proper request out either.
  std::list<std::weak_ptr<Connection>> answering;
  bool acceptPaused = false;
  std::thread thread;
};

namespace {

class Connection : public Responder, public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

  void start() { readHead(); }

  void send(HttpResponse response) override {
    net::post(stream_.get_executor(), [self = shared_from_this(), response = std::move(response)]() mutable {
      self->write(std::move(response));
    });
  }

  void openStream(HttpResponse head, std::function<void()> closed) override {
    net::post(stream_.get_executor(),
              [self = shared_from_this(), head = std::move(head), closed = std::move(closed)]() mutable {
                self->startStream(std::move(head), std::move(closed));
              });
  }

  bool push(std::string text) override {
    if (closed_.load()) return false;
    net::post(stream_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      if (self->closed_.load()) return;
      self->queue_.push_back(std::move(text));
      self->flushQueue();
    });
    return true;
  }

 private:
  void readHead() {
    waitingAt_ = server_.waiting.insert(server_.waiting.end(), weak_from_this());
    server_.resumeAccepting();
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(server_.limits.maxHeaderBytes));
    // The route's own limit is set once the headers were judged.
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    // Slow senders of headers and idle keep-alive connections end here.
    stream_.expires_after(server_.limits.idleTimeout);
    http::async_read_header(stream_, buffer_, *head_, [self = shared_from_this()](error_code error, std::size_t) {
      self->onHead(error);
    });
  }

  void onHead(const error_code& error) {
    leaveWaiting();
    if (error == http::error::header_limit) return refuse(HttpResponse::text(431, "Request headers are too large."));
    if (error && isHttpParseError(error) && error != http::error::end_of_stream) {
      return refuse(HttpResponse::text(400, "The request could not be read."));
    }
    if (error) return close();
    const auto& message = head_->get();
    if (message.version() != 11 && message.version() != 10) {
      return refuse(HttpResponse::text(400, "The request could not be read."));
    }
    request_ = requestHead(message);
    keepAlive_ = message.keep_alive();
    headRequest_ = message.method() == http::verb::head;

    HeadDecision decision;
    try {
      decision = server_.check(request_);
    } catch (const std::exception& failure) {
      std::cerr << "corvelo: request check failed: " << failure.what() << "\n";
      return refuse(HttpResponse::text(500, "The request could not be handled."));
    }
    if (decision.refusal) return refuse(std::move(*decision.refusal));
    if (head_->is_done()) return dispatch();

    // A body: refused from its announced length before a byte of it is read.
    const auto length = head_->content_length();
    if ((length && *length > decision.bodyLimit) || decision.bodyLimit == 0) {
      return refuse(HttpResponse::text(413, decision.tooLargeText));
    }
    body_.emplace(std::move(*head_));
    head_.reset();
    body_->body_limit(decision.bodyLimit);
    tooLargeText_ = std::move(decision.tooLargeText);
    const std::uint64_t expected = length.value_or(decision.bodyLimit);
    stream_.expires_after(server_.limits.bodyTimeout + std::chrono::seconds(expected >> 20));
    const auto& expect = body_->get()[http::field::expect];
    if (beast::iequals(expect, "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      net::async_write(stream_, net::buffer(kContinue), [self = shared_from_this()](error_code error, std::size_t) {
        if (error) return self->close();
        self->readBody();
      });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *body_, [self = shared_from_this()](error_code error, std::size_t) {
      if (error == http::error::body_limit) return self->refuse(HttpResponse::text(413, self->tooLargeText_));
      if (error && isHttpParseError(error) && error != http::error::end_of_stream) {
        return self->refuse(HttpResponse::text(400, "The request could not be read."));
      }
      if (error) return self->close();
      self->request_.body = std::move(self->body_->get().body());
      self->body_.reset();
      self->dispatch();
    });
  }

  void dispatch() {
    head_.reset();
    // The handler may take its time (a dialog, a conversion); the answer's
    // write has its own time-out.
    stream_.expires_never();
    try {
      server_.handler(std::move(request_), shared_from_this());
    } catch (const std::exception& error) {
      std::cerr << "corvelo: request handler failed: " << error.what() << "\n";
      write(HttpResponse::text(500, "The request could not be handled."));
    }
  }

  // Answers and closes: what is left of the request is never kept.
  void refuse(HttpResponse response) {
    keepAlive_ = false;
    headRequest_ = false;
    lingering_ = true;
    write(std::move(response));
  }

  // After a refusal the peer may still be sending; closing at once would
  // reset the connection before it read the answer. Its further bytes are
  // dropped for a moment, up to a small amount, then the connection closes.
  void linger(std::size_t dropped) {
    static constexpr std::size_t kMostDropped = 1 << 20;
    if (dropped == 0) {
      error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      stream_.expires_after(std::chrono::seconds(1));
    }
    if (dropped >= kMostDropped) return close();
    auto scratch = std::make_shared<std::array<char, 16384>>();
    stream_.async_read_some(net::buffer(*scratch),
                            [self = shared_from_this(), scratch, dropped](error_code error, std::size_t n) {
                              if (error) return self->close();
                              self->linger(dropped + n);
                            });
  }

  void write(HttpResponse response) {
    if (closed_.load() || answered_) return;
    answered_ = true;
    auto owned = std::make_shared<HttpResponse>(std::move(response));
    auto message = std::make_shared<SpanResponse>();
    fillHead(*message, *owned);
    message->keep_alive(keepAlive_);
    const std::size_t size = owned->bodySize();
    message->content_length(size);
    if (!headRequest_) {
      const char* data = owned->sharedBody
                             ? reinterpret_cast<const char*>(owned->sharedBody->data() + owned->sharedOffset)
                             : owned->body.data();
      message->body() = beast::span<const char>(data, size);
    }
    stream_.expires_after(server_.limits.writeTimeout);
    answeringAt_ = server_.answering.insert(server_.answering.end(), weak_from_this());
    server_.resumeAccepting();
    http::async_write(stream_, *message,
                      [self = shared_from_this(), owned, message](error_code error, std::size_t) {
                        self->leaveAnswering();
                        if (error) return self->close();
                        if (self->lingering_) return self->linger(0);
                        if (!self->keepAlive_) return self->close();
                        self->answered_ = false;
                        self->readHead();
                      });
  }

  void startStream(HttpResponse head, std::function<void()> closed) {
    if (closed_.load() || answered_) {
      if (closed) closed();
      return;
    }
    answered_ = true;
    onStreamClosed_ = std::move(closed);
    auto message = std::make_shared<http::response<http::empty_body>>();
    fillHead(*message, head);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*message);
    writing_ = true;
    stream_.expires_after(server_.limits.writeTimeout);
    http::async_write_header(stream_, *serializer,
                             [self = shared_from_this(), message, serializer](error_code error, std::size_t) {
                               self->writing_ = false;
                               if (error) return self->close();
                               self->flushQueue();
                             });
    watchForClose();
  }

  void flushQueue() {
    if (writing_ || queue_.empty() || closed_.load()) return;
    writing_ = true;
    auto text = std::make_shared<std::string>(std::move(queue_.front()));
    queue_.pop_front();
    // A page that stops reading its stream is cut off.
    stream_.expires_after(server_.limits.writeTimeout);
    net::async_write(stream_, net::buffer(*text), [self = shared_from_this(), text](error_code error, std::size_t) {
      self->writing_ = false;
      if (error) return self->close();
      self->flushQueue();
    });
  }

  // A stream's client sends nothing more; a finished read means it went away.
  void watchForClose() {
    auto scratch = std::make_shared<std::array<char, 256>>();
    stream_.socket().async_read_some(net::buffer(*scratch),
                                     [self = shared_from_this(), scratch](error_code error, std::size_t) {
                                       if (error) return self->close();
                                       self->watchForClose();
                                     });
  }

  void leaveWaiting() {
    if (waitingAt_) server_.waiting.erase(*std::exchange(waitingAt_, std::nullopt));
  }

  void leaveAnswering() {
    if (answeringAt_) server_.answering.erase(*std::exchange(answeringAt_, std::nullopt));
  }

 public:
  void close() {
    leaveWaiting();
    leaveAnswering();
    if (closed_.exchange(true)) return;
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    server_.connectionClosed();
    if (onStreamClosed_) std::exchange(onStreamClosed_, nullptr)();
  }

  friend struct HttpServer::Impl;

  beast::tcp_stream stream_;
  HttpServer::Impl& server_;
  std::optional<std::list<std::weak_ptr<Connection>>::iterator> waitingAt_;
  std::optional<std::list<std::weak_ptr<Connection>>::iterator> answeringAt_;
  beast::flat_buffer buffer_;
  std::optional<HeadParser> head_;
  std::optional<BodyParser> body_;
  HttpRequest request_;
  std::string tooLargeText_;
  bool keepAlive_ = true;
  bool headRequest_ = false;
  bool answered_ = false;
  bool lingering_ = false;
  bool writing_ = false;
  std::deque<std::string> queue_;
  std::function<void()> onStreamClosed_;
  std::atomic<bool> closed_{false};
};

}  // namespace

bool HttpServer::Impl::closeOldestWaiting() {
  while (!waiting.empty()) {
    std::shared_ptr<Connection> oldest = waiting.front().lock();
    if (!oldest) {
      waiting.pop_front();
      continue;
    }
    oldest->close();
    return true;
  }
  return false;
}

bool HttpServer::Impl::closeOldestAnswering() {
  while (!answering.empty()) {
    std::shared_ptr<Connection> oldest = answering.front().lock();
    if (!oldest) {
      answering.pop_front();
      continue;
    }
    oldest->close();
    return true;
  }
  return false;
}

void HttpServer::Impl::accept() {
  acceptor.async_accept([this](error_code error, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (error) {
      // Out of descriptors or memory: make room by closing an idle
      // connection, or wait a moment rather than spin.
      if (closeOldestWaiting()) return accept();
      backoff.expires_after(std::chrono::milliseconds(100));
      backoff.async_wait([this](error_code) { accept(); });
      return;
    }
    if (open.load() >= limits.maxConnections && !closeOldestWaiting()) closeOldestAnswering();
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    ++open;
    std::make_shared<Connection>(std::move(socket), *this)->start();
    // Every connection busy with a request (a handler at work, an event
    // stream): new ones wait in the listen queue until one of these ends.
    if (open.load() >= limits.maxConnections && waiting.empty() && answering.empty()) {
      acceptPaused = true;
      return;
    }
    accept();
  });
}

namespace {
std::unique_ptr<HttpServer::Impl> listening(std::uint16_t port, HeadCheck check, HttpHandler handler,
                                            HttpLimits limits) {
  try {
    return std::make_unique<HttpServer::Impl>(port, std::move(check), std::move(handler), limits);
  } catch (const boost::system::system_error& error) {
    // The standard form, which callers turn into their sentence ("port …
    // cannot be used (Address already in use)").
    throw std::system_error(error.code().value(), std::system_category(), "listen");
  }
}
}  // namespace

HttpServer::HttpServer(std::uint16_t port, HeadCheck check, HttpHandler handler, HttpLimits limits)
    : impl_(listening(port, std::move(check), std::move(handler), limits)) {}

HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::size_t HttpServer::openConnections() const { return impl_->open.load(); }

}  // namespace corvelo
