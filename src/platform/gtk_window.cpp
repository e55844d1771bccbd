/*
 * Runs the GTK window around a WebKit view and hands it to the program through one exported
 * function that returns a table of two entries. runDesktopWindow keeps the shared WindowState on
 * its stack and lends it to the signal handlers while the event loop runs. Activation builds the
 * view, connects downloads and drops, stores the cookie, and loads the page only once the cookie
 * call has completed. Dialog requests are passed to the main context, and their answers come back
 * there through callbacks.
 */
#include "src/platform/gtk_window.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <iostream>
#include <memory>

#include "src/lib/app_identity.hpp"
#include "src/platform/window_module.hpp"

namespace corvelo {
namespace {

// Takes an untyped pointer, so one deleter serves each GObject type; unique_ptr does not call it
// for null.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Files without a local path, such as some remote locations, are left out, so the result can be
// shorter than the list. Each item arrives with its own reference, which the smart pointer drops.
std::vector<std::string> localPaths(GListModel* files) {
  std::vector<std::string> paths;
  const guint count = g_list_model_get_n_items(files);
  for (guint i = 0; i < count; ++i) {
    GObjectPtr<GFile> file(G_FILE(g_list_model_get_item(files, i)));
    std::unique_ptr<char, decltype(&g_free)> path(g_file_get_path(file.get()), &g_free);
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

// Runs `task` on the window's thread.
void onWindowThread(std::function<void()> task) {
  // GLib carries only a plain pointer, so the task moves to the heap and the destroy callback
  // deletes it after the run. If the caller already owns the main context, the task may run before
  // this function returns.
  auto* owned = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removes the source after one run; otherwise the task would repeat.
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Carries the callback through the signal's data pointer, from showing the dialog to its response.
struct DialogRequest {
  std::function<void(GtkFileChooser*, bool accepted)> finish;
};

// Does not wait for the user's choice: finish gets it later, on the window's thread. The lambda
// copies the title pointer and not its text, so the title must outlive the call; both callers pass
// literals.
void showChooser(const char* title, GtkFileChooserAction action, bool multiple,
                 std::function<void(GtkFileChooser*, bool)> finish) {
  onWindowThread([=] {
    // No owner window and no start folder: the system places the dialog.
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title, nullptr, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
    auto* request = new DialogRequest{finish};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response,
                                                          gpointer data) {
                       // Takes the request back from the raw pointer, so it is freed when the
                       // handler returns.
                       std::unique_ptr<DialogRequest> owned(static_cast<DialogRequest*>(data));
                       owned->finish(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
                       // Drops the reference held since the dialog was created. It must come after
                       // finish, which still reads the chosen files from the dialog.
                       g_object_unref(dialog);
                     }),
                     request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

// Borrows the options, which must outlive the event loop. The view stays null until onActivate
// sets it.
struct WindowState {
  const WindowOptions* options;
  WebKitWebView* view = nullptr;
};

// ---- downloads ---------------------------------------------------------------
// Each download is saved under a free name in the download folder and never
// replaces a file; its end is logged as one line.

constexpr const char* kDownloadFailedKey = "corvelo-download-failed";

// Returns TRUE on both ways out, which tells WebKit that the destination was dealt with here. An
// exception from downloadPath is caught so that it does not travel through C code; it leaves path
// empty and so ends in the refusal below.
gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  std::optional<std::string> path;
  try {
    path = state->options->downloadPath(suggested ? suggested : "");
  } catch (const std::exception& error) {
    std::cerr << "corvelo: no place for a download: " << error.what() << "\n";
  }
  if (!path) {
    std::cerr << "corvelo: download refused: no free name for \"" << (suggested ? suggested : "") << "\"\n";
    webkit_download_cancel(download);
    return TRUE;
  }
  // Should a file appear at this path after the name was picked, the download fails instead of
  // replacing it.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

void onDownloadFailed(WebKitDownload* download, GError* error, gpointer) {
  // Marks the download object itself, so onDownloadFinished can tell a failed one without a
  // separate list.
  g_object_set_data(G_OBJECT(download), kDownloadFailedKey, GINT_TO_POINTER(1));
  const char* destination = webkit_download_get_destination(download);
  std::cerr << "corvelo: download failed: " << (destination ? destination : "(no destination)") << ": "
            << (error ? error->message : "unknown error") << "\n";
}

// Comes after "failed" too; only a download that did not fail is reported here.
void onDownloadFinished(WebKitDownload* download, gpointer) {
  if (g_object_get_data(G_OBJECT(download), kDownloadFailedKey)) return;
  const char* destination = webkit_download_get_destination(download);
  std::cerr << "corvelo: download saved: " << (destination ? destination : "(no destination)") << "\n";
}

// The handlers are connected for each download separately; only the destination handler needs the
// window state.
void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
  g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), nullptr);
}

// Returning FALSE turns the drop down when the value is no file list. Files without a local path
// are skipped, so the host's callback can receive fewer paths than were dropped, or none.
gboolean onDrop(GtkDropTarget*, const GValue* value, double, double, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  std::vector<std::string> paths;
  GSList* files = gdk_file_list_get_files(list);
  for (GSList* item = files; item; item = item->next) {
    std::unique_ptr<char, decltype(&g_free)> path(g_file_get_path(G_FILE(item->data)), &g_free);
    if (path) paths.emplace_back(path.get());
  }
  // Frees only the list's nodes; the files still belong to the dropped value.
  g_slist_free(files);
  state->options->onDrop(paths);
  return TRUE;
}

void onActivate(GtkApplication* application, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), identity::kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 900);

  // The page learns it runs in the window from a flag set before any script.
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  WebKitUserScript* flag = webkit_user_script_new(
      "window.__CORVELO_HOST__ = true;", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), flag);
  // The content manager holds its own reference to the script, so the local one can go.
  webkit_user_script_unref(flag);

  WebKitNetworkSession* session = webkit_network_session_get_default();
  // The content manager and session can be given only at construction, hence g_object_new with
  // properties.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                            content.get(), "network-session", session, nullptr));
  state->view = view;
  g_signal_connect(session, "download-started", G_CALLBACK(onDownloadStarted), state);
  // The page shows its own menus.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, gpointer) -> gboolean {
                     // TRUE marks the event as handled, which keeps WebKit's own menu from
                     // opening.
                     return TRUE;
                   }),
                   nullptr);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));

  // Drops of files from the file manager are the host's: the page gets only
  // tokens and names through the event, never the files' contents.
  GtkDropTarget* drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // In the capture phase the window sees a drop before the web view inside it, which would
  // otherwise take the files itself.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop), GTK_PHASE_CAPTURE);
  g_signal_connect(drop, "drop", G_CALLBACK(onDrop), state);
  gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(drop));

  // The channel's secret goes in as a cookie the page cannot read, before
  // the first load.
  SoupCookie* cookie = soup_cookie_new(state->options->cookieName.c_str(),
                                       state->options->secret.c_str(), "127.0.0.1", "/", -1);
  soup_cookie_set_http_only(cookie, TRUE);
  // Strict keeps the cookie out of requests that another site starts. The age of -1 given above
  // makes it last for the session only.
  soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_STRICT);
  // Adding the cookie is asynchronous, so the load waits in its callback; loading right after this
  // call could send the first request without the cookie. A failure is logged and the page is
  // loaded all the same.
  webkit_cookie_manager_add_cookie(
      webkit_network_session_get_cookie_manager(session), cookie, nullptr,
      +[](GObject* manager, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<WindowState*>(data);
        GError* error = nullptr;
        if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error)) {
          std::cerr << "corvelo: could not hand the page its key: " << error->message << "\n";
          g_error_free(error);
        }
        webkit_web_view_load_uri(state->view, state->options->pageAddress.c_str());
      },
      state);
  soup_cookie_free(cookie);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

// A cancelled dialog calls done with an empty list, so the receiver gets an answer either way.
void GtkDialogs::pickFiles(std::function<void(std::vector<std::string>)> done) {
  showChooser("Add files to Corvelo", GTK_FILE_CHOOSER_ACTION_OPEN, true,
              [done](GtkFileChooser* chooser, bool accepted) {
                if (!accepted) return done({});
                GObjectPtr<GListModel> files(gtk_file_chooser_get_files(chooser));
                done(localPaths(files.get()));
              });
}

// Gives nullopt when the dialog is cancelled, no folder comes back, or the folder has no local
// path.
void GtkDialogs::pickFolder(std::function<void(std::optional<std::string>)> done) {
  showChooser("Choose Corvelo export folder", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false,
              [done](GtkFileChooser* chooser, bool accepted) {
                if (!accepted) return done(std::nullopt);
                GObjectPtr<GFile> folder(gtk_file_chooser_get_file(chooser));
                std::unique_ptr<char, decltype(&g_free)> path(
                    folder ? g_file_get_path(folder.get()) : nullptr, &g_free);
                if (!path) return done(std::nullopt);
                done(std::string(path.get()));
              });
}

int runDesktopWindow(const WindowOptions& options) {
  // Unlike gtk_init, this check returns false without a display, so the reason can be printed and
  // 1 returned.
  if (!gtk_init_check()) {
    std::cerr << "could not launch Corvelo codec lab: no display could be opened\n";
    return 1;
  }
  // Lives on this stack frame, which is enough because the handlers run inside g_application_run
  // below.
  WindowState state{&options};
  GObjectPtr<GtkApplication> application(
      gtk_application_new(identity::kApplicationId, G_APPLICATION_NON_UNIQUE));
  g_signal_connect(application.get(), "activate", G_CALLBACK(onActivate), &state);
  // Our own arguments were read already; GTK gets none.
  return g_application_run(G_APPLICATION(application.get()), 0, nullptr);
}

}  // namespace corvelo

namespace {
// The dialogs object is built on the first call and then shared by later callers.
corvelo::Dialogs& windowDialogs() {
  static corvelo::GtkDialogs dialogs;
  return dialogs;
}
const corvelo::WindowModule kWindowModule{&windowDialogs, &corvelo::runDesktopWindow};
}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, because the loader looks
// up exactly this name with dlsym.
extern "C" __attribute__((visibility("default"))) const corvelo::WindowModule* corvelo_window_module() {
  return &kWindowModule;
}
