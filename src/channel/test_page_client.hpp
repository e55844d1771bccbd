#pragma once
// A page of the workspace as tests drive it over the channel: opened with
// the secret, then commands, uploads and its event stream name it.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "src/channel/test_http_client.hpp"

namespace corvelo::test {

class TestPage {
 public:
  TestPage(int port, std::string secret)
      : port_(port), cookie_{"Cookie", "corvelo_key=" + std::move(secret)} {
    const auto opened = command("openPage");
    const auto answer = nlohmann::json::parse(opened.body, nullptr, false);
    if (answer.is_object() && answer.contains("page")) id_ = answer["page"].get<std::string>();
  }

  const std::string& id() const { return id_; }
  const std::pair<std::string, std::string>& cookie() const { return cookie_; }

  RawResponse command(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) const {
    return request(port_, {"POST", "/ipc/" + name + (id_.empty() ? "" : "?page=" + id_),
                           {cookie_, {"Content-Type", "application/json"}}, args.dump()});
  }
  nlohmann::json state() const { return nlohmann::json::parse(command("getState").body, nullptr, false); }
  RawResponse upload(const std::string& name, const std::string& bytes) const {
    return request(port_, {"POST", "/upload?name=" + name + "&page=" + id_,
                           {cookie_, {"Content-Type", "application/octet-stream"}}, bytes});
  }
  // The page's open event stream, read up to its first line.
  std::unique_ptr<TestConnection> events() const {
    auto stream = std::make_unique<TestConnection>(port_);
    stream->send("GET /events?page=" + id_ + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                 "\r\nCookie: " + cookie_.second + "\r\n\r\n");
    stream->readUntil("retry: 1000");
    return stream;
  }

 private:
  int port_;
  std::pair<std::string, std::string> cookie_;
  std::string id_;
};

}  // namespace corvelo::test
