#pragma once
// Fans events out to every open event stream of the page ("state",
// "corvelo-source-drop", …), each as one Server-Sent Events message.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvelo {

class EventHub {
 public:
  // A sink takes one framed message; it answers false once its stream closed.
  using Sink = std::function<bool(const std::string& message)>;

  void subscribe(Sink sink);
  void publish(const std::string& name, const nlohmann::json& payload);
  std::size_t subscriberCount();
  // Forgets every sink: their streams get nothing more.
  void clear();

  // "event: NAME\ndata: JSON\n\n"
  static std::string frame(const std::string& name, const std::string& data);

 private:
  std::mutex mutex_;
  std::vector<Sink> sinks_;
};

}  // namespace corvelo
