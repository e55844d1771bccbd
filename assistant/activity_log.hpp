#pragma once
// The processing log: where each piece of work happened. At most 100
// entries, oldest first; ids keep counting after old entries are dropped.
#include <cstdint>
#include <deque>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvelo {

inline constexpr std::size_t kActivityLimit = 100;
inline constexpr const char* kPlaceOnDevice = "On device";
inline constexpr const char* kPlaceServer = "Harrowmere server";
inline constexpr const char* kPlaceProvider = "AI API";

struct ActivityEntry {
  std::int64_t id = 0;
  std::string time;  // local wall-clock time, as text
  std::string place;
  std::string detail;
};

struct ActivityLog {
  std::deque<ActivityEntry> entries;
  std::string active = kPlaceOnDevice;  // where the assistant is working now
  bool open = false;

  // Appends an entry stamped with the current local time.
  void log(const std::string& place, const std::string& detail);
  void log(const std::string& place, const std::string& detail, std::string time);
  // Empties and closes the log.
  void clear();
};

nlohmann::json toJson(const ActivityEntry& entry);

// The current local time as the log shows it.
std::string localTimeText();

}  // namespace corvelo
