/*
 * Shows a file to the user in up to two steps: it asks over the session bus for the file to be
 * selected, and without a reply it runs xdg-open on the containing folder. The first step answers
 * only true or false and drops its error text, so each failure there leads to the second. The
 * second step blocks until its child ends and throws when the child cannot start or does not end
 * with status 0.
 */
#include "src/platform/file_manager.hpp"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "engine/failure.hpp"
#include "src/lib/unique_fd.hpp"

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
  // GLib wants a null error slot at the start of a call; ownership of an earlier error already
  // went to the smart pointer.
  rawError = nullptr;
  // The variant takes in the builder's content and the call consumes the floating variant, so
  // neither is freed here. The wait ends after 3000 ms with a null reply.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &rawError);
  error.reset(rawError);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

// The opener's own words on why it failed: the first line it wrote to its
// error output, or its exit status.
std::string openerFailure(const std::string& errorOutput, int status) {
  // Without a newline, find gives npos and substr keeps the whole text. "no method\r\nmore"
  // becomes "no method.".
  std::string line = errorOutput.substr(0, errorOutput.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return "The folder could not be opened (xdg-open exited with status " + std::to_string(status) + ").";
  if (line.back() != '.') line += '.';
  return line;
}

// Opens the folder with the desktop's opener and waits for its answer (it
// hands the folder to the file manager and ends), so a failure is reported.
void openFolder(const std::string& path) {
  std::string folder = path;
  auto slash = folder.find_last_of('/');
  // "/a/b.mov" gives "/a", "/b.mov" gives "/", and a bare "b.mov" gives ".".
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
  std::string program = "xdg-open";
  // The array points into program and folder, so both must stay alive and unchanged until the
  // spawn.
  std::vector<char*> argv{program.data(), folder.data(), nullptr};
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) throwOsError(errno);
  UniqueFd readEnd(errorPipe[0]);
  UniqueFd writeEnd(errorPipe[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard error loses close-on-exec, while both original pipe ends close in
  // the child.
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) throwOsError(result);
  // The parent's write end must close first, or the read loop would never see the end of the pipe.
  writeEnd.reset();
  std::string errorOutput;
  char buffer[1024];
  ssize_t count = 0;
  // Output past 4096 bytes is still read but dropped, so a talkative child never blocks on a full
  // pipe.
  while ((count = ::read(readEnd.get(), buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
    if (count > 0 && errorOutput.size() < 4096) errorOutput.append(buffer, static_cast<std::size_t>(count));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  // A child ended by a signal is given as 128 plus its number: signal 9 reads as status 137.
  throw Failure(openerFailure(errorOutput, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
}

}  // namespace

void DesktopFileManager::showItem(const std::string& path) {
  if (showOverDBus(path)) return;
  openFolder(path);
}

}  // namespace corvelo
