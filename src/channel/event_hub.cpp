#include "src/channel/event_hub.hpp"

#include <nlohmann/json.hpp>

namespace corvelo {

void EventHub::subscribe(Sink sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

std::string EventHub::frame(const std::string& name, const std::string& data) {
  // The JSON dump has no raw line breaks, so one data line carries it.
  return "event: " + name + "\ndata: " + data + "\n\n";
}

void EventHub::publish(const std::string& name, const nlohmann::json& payload) {
  const std::string message = frame(name, payload.dump());
  std::lock_guard lock(mutex_);
  std::erase_if(sinks_, [&](const Sink& sink) { return !sink(message); });
}

void EventHub::clear() {
  std::lock_guard lock(mutex_);
  sinks_.clear();
}

std::size_t EventHub::subscriberCount() {
  std::lock_guard lock(mutex_);
  return sinks_.size();
}

}  // namespace corvelo
