/*
 * Appends entries to a bounded queue and turns an entry into JSON. The shorter log reads the clock
 * and passes on to the longer one, which picks the id and trims the front.
 */
#include "assistant/activity_log.hpp"

#include <ctime>

#include <nlohmann/json.hpp>

namespace corvelo {

void ActivityLog::log(const std::string& place, const std::string& detail) {
  log(place, detail, localTimeText());
}

void ActivityLog::log(const std::string& place, const std::string& detail, std::string time) {
  // Counts on from the newest entry, so trimming the front reuses no id: with 51 to 150 held, the
  // next is 151.
  const std::int64_t id = entries.empty() ? 1 : entries.back().id + 1;
  entries.push_back({id, std::move(time), place, detail});
  while (entries.size() > kActivityLimit) entries.pop_front();
}

void ActivityLog::clear() {
  // Ids restart at 1 only because the list is empty afterwards.
  entries.clear();
  open = false;
}

nlohmann::json toJson(const ActivityEntry& entry) {
  return {{"id", entry.id}, {"time", entry.time}, {"place", entry.place}, {"detail", entry.detail}};
}

std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // The locale's time format.
  const std::size_t length = std::strftime(text, sizeof text, "%X", &local);
  return std::string(text, length);
}

}  // namespace corvelo
