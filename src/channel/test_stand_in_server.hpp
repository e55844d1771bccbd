#pragma once
// A stand-in HTTP server on the loopback address for tests of outgoing
// requests: it records every request it receives, body included, and
// answers with `answer`, or holds the request unanswered while `answer` is
// empty.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/channel/http_server.hpp"

namespace corvelo::test {

class StandInServer {
 public:
  StandInServer()
      : server_(
            0,
            [](const HttpRequest&) {
              HeadDecision decision;
              decision.bodyLimit = 32u << 20;
              return decision;
            },
            [this](HttpRequest&& request, std::shared_ptr<Responder> responder) {
              std::lock_guard lock(mutex_);
              received_.push_back(std::move(request));
              if (answer_) return responder->send(answer_(received_.back()));
              held_.push_back(std::move(responder));
            }) {}
  ~StandInServer() { release(HttpResponse::text(503, "")); }
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  void answer(std::function<HttpResponse(const HttpRequest&)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  // Answers the held requests.
  void release(const HttpResponse& response) {
    std::lock_guard lock(mutex_);
    for (auto& responder : held_) responder->send(response);
    held_.clear();
  }
  std::vector<HttpRequest> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t heldCount() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  int port() const { return server_.port(); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

 private:
  std::mutex mutex_;
  std::function<HttpResponse(const HttpRequest&)> answer_;
  std::vector<HttpRequest> received_;
  std::vector<std::shared_ptr<Responder>> held_;
  HttpServer server_;  // last: it stops before the rest goes
};

}  // namespace corvelo::test
