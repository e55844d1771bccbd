/*
 * Serves HTTP on the loopback interface from one asio thread. Each accepted socket becomes a
 * Connection, which reads and checks a head, reads the body, calls the handler, writes the
 * response and, when kept alive, waits for the next head. Handlers may answer from other threads
 * because send(), openStream() and push() post their work to the socket's executor; apart from the
 * atomic closed_, connection state needs no lock. Callbacks hold a shared pointer to the
 * connection, which keeps it alive while an operation is pending.
 */
#include "src/lib/http_server.hpp"

#include <asio.hpp>

#include <algorithm>
#include <cctype>
#include <deque>
#include <optional>
#include <iostream>
#include <thread>

namespace corvelo {
namespace {

using asio::ip::tcp;

std::string lowerAscii(std::string text) {
  // The character is taken as unsigned because tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(std::string_view text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// Parses the request line and headers (without the final blank line).
bool parseHead(std::string_view head, HttpRequest& request) {
  auto lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  auto firstSpace = requestLine.find(' ');
  // Without a first space, firstSpace + 1 wraps to 0 and this search fails as well, so one check
  // afterwards covers both.
  auto secondSpace = requestLine.find(' ', firstSpace + 1);
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return false;
  request.method = std::string(requestLine.substr(0, firstSpace));
  std::string_view target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  std::string_view version = requestLine.substr(secondSpace + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
  // Only targets that start with a slash are accepted, which rules out "*" and full URLs.
  if (target.empty() || target.front() != '/') return false;
  auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

  // A request without headers has no line break left: "GET / HTTP/1.1" is 14 bytes and position
  // starts at 14, so the loop is skipped.
  std::size_t position = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (position < head.size()) {
    auto end = head.find("\r\n", position);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(position, end - position);
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string name = lowerAscii(std::string(line.substr(0, colon)));
    // Refuses "Host : x" as well as continuation lines, which begin with a blank.
    if (name.find_first_of(" \t") != std::string::npos) return false;
    request.headers.emplace_back(std::move(name), trimmed(line.substr(colon + 1)));
    position = end + 2;
  }
  return true;
}

std::string headText(const HttpResponse& response, bool withLength) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     std::string(statusReason(response.status)) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  // A stream's length is not known when its head is sent, so openStream() leaves it out.
  if (withLength) head += "Content-Length: " + std::to_string(response.bodySize()) + "\r\n";
  head += "\r\n";
  return head;
}

class Connection : public Responder, public std::enable_shared_from_this<Connection> {
 public:
  // The buffer's size limit is what bounds the head: once it is full without a blank line, the
  // read ends with not_found and readHead() answers 431.
  Connection(tcp::socket socket, const HttpHandler& handler, const HttpLimits& limits)
      : socket_(std::move(socket)),
        handler_(handler),
        limits_(limits),
        buffer_(limits.maxHeaderBytes) {}

  void start() { readHead(); }

  // Posting also defers the write when the handler answers at once on the server's thread, so it
  // starts after dispatch() has returned.
  void send(HttpResponse response) override {
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), response = std::move(response)]() mutable {
                 self->write(std::move(response));
               });
  }

  void openStream(HttpResponse head) override {
    asio::post(socket_.get_executor(), [self = shared_from_this(), head = std::move(head)] {
      self->streaming_ = true;
      self->queue_.push_back(headText(head, false));
      self->flushQueue();
      self->watchForClose();
    });
  }

  // True means only that the text was accepted for queuing; it is dropped if the connection closes
  // before it is written.
  bool push(std::string text) override {
    if (closed_.load()) return false;
    asio::post(socket_.get_executor(), [self = shared_from_this(), text = std::move(text)] {
      // The connection may have closed between the check in push() and this callback.
      if (self->closed_.load()) return;
      self->queue_.push_back(text);
      self->flushQueue();
    });
    return true;
  }

 private:
  void readHead() {
    asio::async_read_until(
        socket_, buffer_, "\r\n\r\n",
        [self = shared_from_this()](std::error_code error, std::size_t headBytes) {
          if (error) {
            if (error == asio::error::not_found) self->refuse(431, "Request headers are too large.");
            else self->close();
            return;
          }
          self->onHead(headBytes);
        });
  }

  void onHead(std::size_t headBytes) {
    // headBytes ends just after the blank line, so minus 4 cuts off "\r\n\r\n". The buffer may
    // hold more than that, and those bytes stay for the body.
    std::string head(asio::buffers_begin(buffer_.data()),
                     asio::buffers_begin(buffer_.data()) + static_cast<std::ptrdiff_t>(headBytes - 4));
    buffer_.consume(headBytes);
    // The object is reused on a kept-alive connection, so the previous request's headers must not
    // remain.
    request_ = HttpRequest{};
    if (!parseHead(head, request_)) return refuse(400, "The request could not be read.");
    // Only Content-Length is understood here; the end of a chunked body could not be found, and
    // its bytes would be read as the next request.
    if (request_.header("transfer-encoding")) {
      return refuse(501, "Chunked request bodies are not accepted.");
    }
    std::size_t length = 0;
    if (const std::string* value = request_.header("content-length")) {
      // At most 12 digits keeps stoull within 64 bits. The default body limit, 700 * 1024 * 1024 =
      // 734003200, needs only nine.
      if (value->empty() || value->find_first_not_of("0123456789") != std::string::npos ||
          value->size() > 12) {
        return refuse(400, "The request length could not be read.");
      }
      length = std::stoull(*value);
    }
    // Checked before the body is reserved, so a huge announced length allocates nothing.
    if (length > limits_.maxBodyBytes) return refuse(413, "The request is too large.");
    keepAlive_ = true;
    if (const std::string* connection = request_.header("connection")) {
      if (lowerAscii(*connection) == "close") keepAlive_ = false;
    }
    // Part of the body may already sit in the buffer behind the head.
    request_.body.reserve(length);
    // With a length of 10 and 4 bytes buffered, 4 are copied and 6 read from the socket. If more
    // than the length is buffered, the rest stays for the next head.
    const std::size_t buffered = std::min(length, buffer_.size());
    request_.body.append(asio::buffers_begin(buffer_.data()),
                         asio::buffers_begin(buffer_.data()) + static_cast<std::ptrdiff_t>(buffered));
    buffer_.consume(buffered);
    if (request_.body.size() == length) return dispatch();
    const std::size_t already = request_.body.size();
    request_.body.resize(length);
    asio::async_read(socket_, asio::buffer(request_.body.data() + already, length - already),
                     [self = shared_from_this()](std::error_code error, std::size_t) {
                       if (error) return self->close();
                       self->dispatch();
                     });
  }

  void dispatch() {
    // Must be noted before the request is moved into the handler, since write() needs it later.
    head_ = request_.method == "HEAD";
    try {
      handler_(std::move(request_), shared_from_this());
    } catch (const std::exception& error) {
      std::cerr << "corvelo: request handler failed: " << error.what() << "\n";
      write(HttpResponse::text(500, "The request could not be handled."));
    }
  }

  void refuse(int status, std::string text) {
    keepAlive_ = false;
    write(HttpResponse::text(status, std::move(text)));
  }

  void write(HttpResponse response) {
    if (closed_.load()) return;
    if (!keepAlive_) response.headers.emplace_back("Connection", "close");
    // The asio buffers only point at their data, so the callback holds the response and the head
    // text until the write is done.
    auto owned = std::make_shared<HttpResponse>(std::move(response));
    auto head = std::make_shared<std::string>(headText(*owned, true));
    std::vector<asio::const_buffer> buffers{asio::buffer(*head)};
    // A HEAD answer states the body's length but carries no body.
    if (!head_) {
      if (owned->sharedBody) {
        buffers.push_back(asio::buffer(owned->sharedBody->data() + owned->sharedOffset,
                                       owned->sharedLength));
      } else {
        buffers.push_back(asio::buffer(owned->body));
      }
    }
    asio::async_write(socket_, buffers,
                      [self = shared_from_this(), owned, head](std::error_code error, std::size_t) {
                        if (error || !self->keepAlive_) return self->close();
                        // The next head is read only after this response is written, so requests
                        // are handled one at a time and answers keep their order.
                        self->readHead();
                      });
  }

  void flushQueue() {
    // Only one write may run at a time, or the bytes of two texts could mix. Each finished write
    // calls back here for the next text.
    if (writing_ || queue_.empty() || closed_.load()) return;
    writing_ = true;
    auto text = std::make_shared<std::string>(std::move(queue_.front()));
    queue_.pop_front();
    asio::async_write(socket_, asio::buffer(*text),
                      [self = shared_from_this(), text](std::error_code error, std::size_t) {
                        self->writing_ = false;
                        if (error) return self->close();
                        self->flushQueue();
                      });
  }

  // A stream's client sends nothing more; a finished read means it went away.
  void watchForClose() {
    auto scratch = std::make_shared<std::array<char, 256>>();
    socket_.async_read_some(asio::buffer(*scratch),
                            [self = shared_from_this(), scratch](std::error_code error, std::size_t) {
                              if (error) return self->close();
                              self->watchForClose();
                            });
  }

  void close() {
    // Closing the socket ends pending operations with an error, and their callbacks call close()
    // again; only the first call gets through.
    if (closed_.exchange(true)) return;
    std::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  tcp::socket socket_;
  // Refers to the server's own handler, as limits_ does to its limits, so neither is copied for
  // each connection.
  const HttpHandler& handler_;
  const HttpLimits& limits_;
  asio::streambuf buffer_;
  HttpRequest request_;
  bool keepAlive_ = true;
  bool head_ = false;
  bool streaming_ = false;
  bool writing_ = false;
  std::deque<std::string> queue_;
  std::atomic<bool> closed_{false};
};

}  // namespace

struct HttpServer::Impl {
  Impl(std::uint16_t port, HttpHandler handlerIn, HttpLimits limitsIn)
      : handler(std::move(handlerIn)),
        limits(limitsIn),
        acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)) {
    // The first accept is queued before the thread starts, so no other thread is using the
    // acceptor yet.
    accept();
    thread = std::thread([this] { context.run(); });
  }
  ~Impl() {
    work.reset();
    // Stops the loop even with connections open; the join must follow before the members the
    // thread uses are destroyed.
    context.stop();
    if (thread.joinable()) thread.join();
  }

  void accept() {
    acceptor.async_accept([this](std::error_code error, tcp::socket socket) {
      if (!error) {
        // Sends small writes, such as pushed stream texts, without waiting to merge them.
        socket.set_option(tcp::no_delay(true));
        std::make_shared<Connection>(std::move(socket), handler, limits)->start();
      }
      // A failed accept does not end serving; the loop goes on as long as the acceptor is open.
      if (acceptor.is_open()) accept();
    });
  }

  // Declared before the context and so destroyed after it, because callbacks still held by the
  // context own connections that refer to the handler and limits.
  HttpHandler handler;
  HttpLimits limits;
  asio::io_context context;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
      asio::make_work_guard(context)};
  tcp::acceptor acceptor;
  std::thread thread;
};

HttpServer::HttpServer(std::uint16_t port, HttpHandler handler, HttpLimits limits)
    : impl_(std::make_unique<Impl>(port, std::move(handler), limits)) {}

// Defined here because the unique_ptr needs the complete Impl to delete it.
HttpServer::~HttpServer() = default;

// Asks the socket itself, so a server created with port 0 reports the port the system chose.
std::uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

}  // namespace corvelo
