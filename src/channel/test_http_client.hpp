/*
 * Sends a request over a fresh loopback socket and splits what comes back into status, headers and
 * body. The request function builds the text from a TestRequest, reads until the server closes,
 * and hands everything to parseResponse. Tests of event streams hold a TestConnection themselves,
 * because its destructor closes the socket and so ends the stream.
 */
#pragma once
// A blocking HTTP/1.1 client for tests of the channel: one request per
// connection, answered until the server closes or a stream delivers enough.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvelo::test {

struct RawResponse {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  // Matches lower-case names only; an absent header gives an empty string, just like a header with
  // an empty value.
  std::string header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

class TestConnection {
 public:
  explicit TestConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A receive that waits five seconds fails, and readUntil takes that as the end, so a silent
    // server cannot hang a test.
    timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect");
    }
  }
  ~TestConnection() { ::close(fd_); }

  void send(const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
      // test program.
      ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      sent += static_cast<std::size_t>(n);
    }
  }

  // Reads until `enough` occurs in what was read, or the server closes.
  std::string readUntil(const std::string& enough = {}) {
    char buffer[65536];
    for (;;) {
      if (!enough.empty() && received_.find(enough) != std::string::npos) break;
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    // Returns everything since connecting, not just the new part, so a later call can be met by
    // text that arrived earlier.
    return received_;
  }

 private:
  int fd_ = -1;
  std::string received_;
};

inline RawResponse parseResponse(const std::string& text) {
  RawResponse response;
  auto headEnd = text.find("\r\n\r\n");
  if (headEnd == std::string::npos || text.size() < 12) return response;
  // In "HTTP/1.1 200 OK" the code starts at offset 9, after eight characters and a space.
  response.status = std::stoi(text.substr(9, 3));
  std::size_t position = text.find("\r\n") + 2;
  // The last header line ends at headEnd itself, so position then becomes headEnd + 2 and the loop
  // stops.
  while (position < headEnd) {
    auto end = text.find("\r\n", position);
    std::string line = text.substr(position, end - position);
    auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    response.headers.emplace(name, value);
    position = end + 2;
  }
  response.body = text.substr(headEnd + 4);
  return response;
}

struct TestRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool defaultHost = true;
};

inline RawResponse request(int port, const TestRequest& spec) {
  TestConnection connection(port);
  std::string text = spec.method + " " + spec.target + " HTTP/1.1\r\n";
  if (spec.defaultHost) text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& [name, value] : spec.headers) text += name + ": " + value + "\r\n";
  // A POST states its length even when the body is empty, as Content-Length: 0.
  if (!spec.body.empty() || spec.method == "POST") {
    text += "Content-Length: " + std::to_string(spec.body.size()) + "\r\n";
  }
  text += "Connection: close\r\n\r\n" + spec.body;
  connection.send(text);
  return parseResponse(connection.readUntil());
}

}  // namespace corvelo::test
