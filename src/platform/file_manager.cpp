#include "src/platform/file_manager.hpp"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/failure.hpp"

extern char** environ;

namespace corvelo {
namespace {

template <class T>
struct GObjectDeleter {
  void operator()(T* object) const { g_object_unref(object); }
};
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

bool showOverDBus(const std::string& path) {
  GError* rawError = nullptr;
  std::unique_ptr<GDBusConnection, GObjectDeleter<GDBusConnection>> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
  std::unique_ptr<GError, GErrorDeleter> error(rawError);
  if (!bus) return false;

  std::unique_ptr<gchar, GFreeDeleter> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return false;
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", uri.get());
  rawError = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &rawError);
  error.reset(rawError);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

void openFolder(const std::string& path) {
  std::string folder = path;
  auto slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), folder.data(), nullptr};
  pid_t pid = 0;
  int result = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (result != 0) throwOsError(result);
  // Reap the opener whenever it ends; nobody waits for it.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

void DesktopFileManager::showItem(const std::string& path) {
  if (showOverDBus(path)) return;
  openFolder(path);
}

}  // namespace corvelo
