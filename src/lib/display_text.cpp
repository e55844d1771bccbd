/*
 * Turns raw bytes into valid UTF-8 through GLib, whose allocated result is freed once copied.
 */
#include "src/lib/display_text.hpp"

#include <glib.h>

#include <memory>

namespace corvelo {

std::string displayText(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
  return std::string(valid.get());
}

}  // namespace corvelo
