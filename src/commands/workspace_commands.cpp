/*
 * Connects one workspace session to its surroundings in both directions. Outward, the host side
 * serves the session's requests for files, blobs, folders and state events by calling the
 * program's stores directly or by invoking existing commands. Inward, the registered commands read
 * their arguments on the calling thread, post to the core thread and answer from there, mostly
 * with the session's version. The two meet in the folder choice, which goes from a command through
 * the session and a host callback back to the reply. Session, core and stores are held by
 * reference and must outlive both halves.
 */
#include "src/commands/workspace_commands.hpp"

#include <future>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"
#include "engine/layers/parse_subtitles.hpp"
#include "engine/settings/settings_json.hpp"
#include "src/export_files/export_directories.hpp"
#include "src/channel/blob_store.hpp"
#include "src/commands/command_args.hpp"
#include "src/commands/commands.hpp"
#include "src/commands/composer_commands.hpp"
#include "src/lib/embedded_files.hpp"
#include "src/commands/joined_commands.hpp"
#include "src/channel/event_hub.hpp"
#include "src/source_files/source_files.hpp"
#include "workspace/core.hpp"
#include "workspace/samples/samples.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {

// Adapter from the workspace's host interface to the program's stores. It owns none of them.
// Commands are looked up by name on each call, so the table may still be filled after this object
// is built, as long as the names exist before the first pick or reveal.
class WorkspaceHostSide::Impl final : public WorkspaceHost {
 public:
  Impl(SourceFiles& sourceFiles, BlobStore& blobs, EventHub& events, const EmbeddedFiles& files,
           const CommandTable& commands, ExportDirectories* folders, bool foldersAvailable)
      : sourceFiles_(sourceFiles),
        blobs_(blobs),
        events_(events),
        files_(files),
        commands_(commands),
        folders_(folders),
        foldersAvailable_(folders && foldersAvailable) {}

  Bytes readSourceFile(const std::string& token) override { return sourceFiles_.read(token); }
  void releaseSourceFile(const std::string& token) override { sourceFiles_.release(token); }

  void pickSourceFiles(std::function<void(PickedFiles)> done) override {
    // Through the host command, so the dialog's rules and texts are its own.
    commands_.invoke("pick_source_files", nlohmann::json::object(), [done](CommandResult result) {
      // One result carries both outcomes: a JSON list fills files, a CommandFailure fills failure.
      // An empty or null list leaves both unset, which reaches done as "nothing picked". Each
      // entry must have string `token` and `name` fields, since at() and get() throw otherwise.
      PickedFiles picked;
      if (const auto* list = std::get_if<nlohmann::json>(&result)) {
        for (const auto& ref : *list) {
          picked.files.push_back({ref.at("token").get<std::string>(), ref.at("name").get<std::string>()});
        }
      } else if (const auto* failure = std::get_if<CommandFailure>(&result)) {
        picked.failure = failure->text;
      }
      done(std::move(picked));
    });
  }

  std::optional<std::string> revealSourceFile(const std::string& token) override {
    // Through the host command, so its checks and failure texts are its own.
    // It answers before returning; the promise only guards against a later answer.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    commands_.invoke("reveal_source_file", nlohmann::json{{"token", token}}, [answer](CommandResult result) {
      std::optional<std::string> failure;
      // A successful answer has no text to pass on, so an empty optional means the file was
      // revealed.
      if (const auto* refused = std::get_if<CommandFailure>(&result)) failure = refused->text;
      answer->set_value(std::move(failure));
    });
    return answer->get_future().get();
  }

  bool exportFoldersAvailable() const override { return foldersAvailable_; }

  void pickExportDirectory(std::function<void(PickedFolder)> done) override {
    commands_.invoke("pick_export_directory", nlohmann::json::object(), [done](CommandResult result) {
      PickedFolder picked;
      if (const auto* ref = std::get_if<nlohmann::json>(&result)) {
        // The command answers null when no folder was chosen. Then neither token nor failure is
        // set, and chooseExportFolder below turns that into a null folder instead of an error.
        if (ref->is_object()) {
          picked.token = ref->at("token").get<std::string>();
          picked.label = ref->at("label").get<std::string>();
        }
      } else if (const auto* failure = std::get_if<CommandFailure>(&result)) {
        picked.failure = failure->text;
      }
      done(std::move(picked));
    });
  }

  std::optional<std::string> writeExportFile(const std::string& token, const std::string& name,
                                             std::span<const std::uint8_t> bytes,
                                             const std::string& conflict) override {
    // In-process, with the same checks and texts as "write_export_file"; the
    // bytes are read where the workspace holds them.
    if (!folders_) throw Failure("Choose an export folder first");
    return folders_->write(token, name, bytes, conflict);
  }

  std::string addBlob(SharedBytes bytes, const std::string& mediaType) override {
    return blobs_.add(std::move(bytes), mediaType);
  }
  void releaseBlob(const std::string& id) override { blobs_.release(id); }
  void publishState(const nlohmann::json& snapshot) override { events_.publish("state", snapshot); }
  SharedBytes programFile(const std::string& path) override { return files_.content(path); }

 private:
  SourceFiles& sourceFiles_;
  BlobStore& blobs_;
  EventHub& events_;
  const EmbeddedFiles& files_;
  const CommandTable& commands_;
  ExportDirectories* folders_;
  bool foldersAvailable_;
};

namespace {

// Reads the live session, so it belongs after the change it reports, in the same core-thread task.
// At version 7 it gives {"version": 7}.
nlohmann::json versionJson(const WorkspaceSession& session) { return {{"version", session.version()}}; }

// Reads a list of ids that may be left out. An absent key and a null both give nullopt, while []
// gives an engaged but empty list, so the session can tell "no list given" from "no ids". ["a",
// "b"] gives two ids; ["a", 3] or a bare "a" throws an ArgumentError naming the key and the
// command.
std::optional<std::vector<std::string>> optionalIds(const nlohmann::json& args, const std::string& command,
                                                    const char* key) {
  auto found = args.find(key);
  if (found == args.end() || found->is_null()) return std::nullopt;
  // The array test short-circuits, so a string or an object is refused before its elements are
  // looked at. all_of is true for an empty array, which makes [] valid.
  const bool valid = found->is_array() && std::all_of(found->begin(), found->end(),
                                                      [](const nlohmann::json& id) { return id.is_string(); });
  if (!valid) {
    throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command +
                        "`: invalid type, expected a sequence of strings");
  }
  return found->get<std::vector<std::string>>();
}

}  // namespace

// Two steps on two threads: bind turns the arguments into a change on the calling thread, then the
// change runs in a task on the core thread. If bind throws, nothing has been posted and the
// session is untouched.
void addIntent(CommandTable& table, Core& core, WorkspaceSession& session, const char* name, IntentBinding bind) {
  table.add(name, [&core, &session, bind = std::move(bind)](const nlohmann::json& args, Reply reply) {
    std::function<void()> change = bind(args);
    // change and reply are copied into the task because the handler returns before it runs; args
    // must not be used here, since it is just a reference into the finished call. What bind needs
    // from it has to be copied into the change.
    core.post([&session, change, reply] {
      replyWith(reply, [&]() -> CommandResult {
        // The change and the version are read in one task, so no other core task can come between
        // them and the answered version already includes the change.
        change();
        return versionJson(session);
      });
    });
  });
}

WorkspaceHostSide::WorkspaceHostSide(SourceFiles& sourceFiles, BlobStore& blobs, EventHub& events,
                                     const EmbeddedFiles& files, const CommandTable& commands,
                                     ExportDirectories* folders, bool foldersAvailable)
    : impl_(std::make_unique<Impl>(sourceFiles, blobs, events, files, commands, folders, foldersAvailable)) {}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
WorkspaceHostSide::~WorkspaceHostSide() = default;

// The reference is into this object's own Impl and ends with it, so a session using it must be
// gone before the WorkspaceHostSide is.
WorkspaceHost& WorkspaceHostSide::host() { return *impl_; }

void addWorkspaceCommands(CommandTable& table, Core& core, WorkspaceSession& session) {
  // An intent: its arguments are read at once (argument errors answer 400),
  // the change runs on the core thread, the answer names the version showing it.
  auto intent = [&table, &core, &session](const char* name, IntentBinding bind) {
    addIntent(table, core, session, name, std::move(bind));
  };
  // An addition answers once it ended.
  auto addition = [&table, &core, &session](const char* name,
                                             std::function<void(const nlohmann::json&, std::function<void()>)> run) {
    table.add(name, [&core, &session, run](const nlohmann::json& args, Reply reply) {
      // args is copied into the task, and run reads it on the core thread. An addition that
      // requires an argument is therefore registered by hand below, so that a missing one is
      // refused before posting.
      core.post([&session, run, args, reply] {
        // The version is read when the addition calls back, not when it starts, so it covers what
        // was added meanwhile.
        run(args, [&session, reply] { reply(versionJson(session)); });
      });
    });
  };

  table.add("getState", [&core, &session](const nlohmann::json&, Reply reply) {
    core.post([&session, reply] { reply(session.snapshot()); });
  });
  // Needs no session state, so it answers at once without a trip to the core thread.
  table.add("listSamples", [](const nlohmann::json&, Reply reply) { reply(sampleGroupsJson()); });

  intent("editItem", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "editItem", "id");
    return [&session, id] { session.editItem(id); };
  });
  intent("backToBatch", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.backToBatch(); };
  });
  intent("toggleItemEnabled", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "toggleItemEnabled", "id");
    const bool stay = optionalBool(args, "toggleItemEnabled", "stayInBatch").value_or(false);
    return [&session, id, stay] {
      // Tested when the change runs, not when the arguments are read, since an export or an
      // addition may begin while the task waits in the queue. A toggle refused this way is no
      // error: the caller gets the unchanged session's version.
      const Workspace& state = session.state();
      if (!(state.exporting || state.adding || state.saving)) session.toggleItemEnabled(id, stay);
    };
  });
  intent("moveItem", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string dragged = requireString(args, "moveItem", "draggedId");
    std::string target = requireString(args, "moveItem", "targetId");
    return [&session, dragged, target] { session.moveItem(dragged, target); };
  });
  intent("deleteItem", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "deleteItem", "id");
    return [&session, id] { session.deleteItem(id); };
  });
  intent("undoDeletion", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.undoDeletion(); };
  });
  intent("dismissDeletion", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.dismissDeletion(); };
  });
  intent("changeItemSettings", [&session](const nlohmann::json& args) -> std::function<void()> {
    // Stays a default SettingsChange when `change` is absent or null, so a caller can send just
    // the full `settings`. Both objects are parsed before posting, so a parse that throws leaves
    // the session as it was.
    SettingsChange change;
    if (args.contains("change") && !args["change"].is_null()) {
      change = settingsChangeFromJson(requireObject(args, "changeItemSettings", "change"));
    }
    std::optional<OutputSettings> full;
    if (args.contains("settings") && !args["settings"].is_null()) {
      full = settingsFromJson(requireObject(args, "changeItemSettings", "settings"));
    }
    auto ids = optionalIds(args, "changeItemSettings", "itemIds");
    return [&session, change, full, ids] {
      const Workspace& state = session.state();
      // Ignored during an export or an addition, as with the toggle above, but a running save does
      // not hold it back.
      if (!(state.exporting || state.adding)) session.changeItemSettings(change, ids, full);
    };
  });
  intent("openAddPanel", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.openAddPanel(); };
  });
  intent("closeAddPanel", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.closeAddPanel(); };
  });
  intent("setQueueExpanded", [&session](const nlohmann::json& args) -> std::function<void()> {
    const bool expanded = requireBool(args, "setQueueExpanded", "expanded");
    return [&session, expanded] { session.setQueueExpanded(expanded); };
  });
  intent("setLogOpen", [&session](const nlohmann::json& args) -> std::function<void()> {
    const bool open = requireBool(args, "setLogOpen", "open");
    return [&session, open] { session.setLogOpen(open); };
  });
  intent("showMessage", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string text = requireString(args, "showMessage", "text");
    // Left out, the prefix is an empty string. A null counts as present and goes to requireString.
    std::string prefix = args.contains("prefix") ? requireString(args, "showMessage", "prefix") : "";
    return [&session, text, prefix] { session.showMessage(text, prefix); };
  });

  intent("openFiles", [&session](const nlohmann::json& args) -> std::function<void()> {
    const bool managingBatch = optionalBool(args, "openFiles", "managingBatch").value_or(false);
    return [&session, managingBatch] { session.openFiles(managingBatch); };
  });
  intent("closeFiles", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.closeFiles(); };
  });
  intent("enableAllFiles", [&session](const nlohmann::json& args) -> std::function<void()> {
    const bool enabled = requireBool(args, "enableAllFiles", "enabled");
    return [&session, enabled] { session.enableAllFiles(enabled); };
  });
  intent("finishFiles", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.finishFiles(); };
  });
  intent("downloadOriginal", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "downloadOriginal", "id");
    return [&session, id] { session.downloadOriginal(id); };
  });
  intent("revealOriginal", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "revealOriginal", "id");
    return [&session, id] { session.revealOriginal(id); };
  });

  table.add("setDefaultPattern", [&core, &session](const nlohmann::json& args, Reply reply) {
    // An absent or null pattern is handed on as nullopt, which keeps it distinct from an empty
    // string.
    std::optional<std::string> stored;
    if (args.contains("pattern") && !args["pattern"].is_null()) stored = requireString(args, "setDefaultPattern", "pattern");
    core.post([&session, stored, reply] {
      session.setDefaultPattern(stored);
      reply(versionJson(session));
    });
  });
  // Shared check for the two naming commands; the command name is passed in so that the error
  // names the one called. The handlers capture this lambda by value, because they outlive the
  // function it is declared in.
  auto renameMode = [](const nlohmann::json& args, const std::string& command) {
    std::string mode = requireString(args, command, "mode");
    if (mode != "file" && mode != "pattern") {
      throw ArgumentError("invalid args `mode` for command `" + command + "`: expected \"file\" or \"pattern\"");
    }
    return mode;
  };
  intent("renameOutput", [&session, renameMode](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "renameOutput", "id");
    std::string mode = renameMode(args, "renameOutput");
    std::string text = requireString(args, "renameOutput", "text");
    return [&session, id, mode, text] { session.renameOutput(id, mode, text); };
  });
  table.add("previewOutputName", [&core, &session, renameMode](const nlohmann::json& args, Reply reply) {
    std::string id = requireString(args, "previewOutputName", "id");
    std::string mode = renameMode(args, "previewOutputName");
    std::string text = requireString(args, "previewOutputName", "text");
    core.post([&session, id, mode, text, reply] {
      // A question rather than an intent: it answers the name itself, or null when the session
      // gives none, and no version.
      auto name = session.previewOutputName(id, mode, text);
      reply(nlohmann::json{{"name", name ? nlohmann::json(*name) : nlohmann::json(nullptr)}});
    });
  });
  intent("exportItems", [&session](const nlohmann::json& args) -> std::function<void()> {
    auto ids = optionalIds(args, "exportItems", "ids");
    // The answer goes out once exportItems returns. No completion callback is handed over, so the
    // reply does not tell that an export has ended.
    return [&session, ids] { session.exportItems(ids); };
  });
  intent("cancelExport", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.cancelExport(); };
  });
  intent("saveOutputs", [&session](const nlohmann::json& args) -> std::function<void()> {
    auto ids = optionalIds(args, "saveOutputs", "ids");
    return [&session, ids] { session.save(ids); };
  });
  table.add("chooseExportFolder", [&core, &session](const nlohmann::json&, Reply reply) {
    core.post([&session, reply] {
      session.chooseExportFolder([&session, reply](PickedFolder picked) {
        // Three outcomes: a failure answers its text, no token answers a null folder, and a chosen
        // folder answers its label, for example {"version": 7, "folder": {"label": "Clips"}}. The
        // token itself is not sent in this answer.
        if (picked.failure) return reply(CommandFailure{*picked.failure});
        nlohmann::json folder = picked.token ? nlohmann::json{{"label", picked.label}} : nlohmann::json(nullptr);
        reply(nlohmann::json{{"version", session.version()}, {"folder", std::move(folder)}});
      });
    });
  });
  intent("setSaveDestination", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string kind = requireString(args, "setSaveDestination", "kind");
    std::string conflict = requireString(args, "setSaveDestination", "conflict");
    // Both strings are read before either is compared, so a missing `conflict` is reported ahead
    // of a wrong `kind`. Just the listed words get through to the session.
    if (kind != "download" && kind != "desktop") {
      throw ArgumentError("invalid args `kind` for command `setSaveDestination`: expected \"download\" or \"desktop\"");
    }
    if (conflict != "keep-both" && conflict != "skip") {
      throw ArgumentError("invalid args `conflict` for command `setSaveDestination`: expected \"keep-both\" or \"skip\"");
    }
    return [&session, kind, conflict] { session.setSaveDestination(kind, conflict); };
  });

  intent("setTab", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string tab = requireString(args, "setTab", "tab");
    return [&session, tab] { session.setTab(tab); };
  });
  intent("setSaveDocked", [&session](const nlohmann::json& args) -> std::function<void()> {
    const bool docked = requireBool(args, "setSaveDocked", "docked");
    return [&session, docked] { session.setSaveDocked(docked); };
  });
  intent("setImageDefaultDuration", [&session](const nlohmann::json& args) -> std::function<void()> {
    const double seconds = requireNumber(args, "setImageDefaultDuration", "seconds");
    return [&session, seconds] { session.setImageDefaultDuration(seconds); };
  });
  intent("setImageDuration", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "setImageDuration", "id");
    const double seconds = requireNumber(args, "setImageDuration", "seconds");
    const bool makeDefault = optionalBool(args, "setImageDuration", "makeDefault").value_or(false);
    return [&session, id, seconds, makeDefault] { session.setImageDuration(id, seconds, makeDefault); };
  });
  intent("useDefaultImageDuration", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "useDefaultImageDuration", "id");
    return [&session, id] { session.useDefaultImageDuration(id); };
  });
  intent("setPreviewPosition", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string id = requireString(args, "setPreviewPosition", "id");
    const double seconds = requireNumber(args, "setPreviewPosition", "seconds");
    return [&session, id, seconds] { session.setPreviewPosition(id, seconds); };
  });
  table.add("trimContext", [&core, &session](const nlohmann::json& args, Reply reply) {
    std::string id = requireString(args, "trimContext", "id");
    const double from = requireNumber(args, "trimContext", "from");
    const double to = requireNumber(args, "trimContext", "to");
    core.post([&session, id, from, to, reply] {
      session.trimContext(id, from, to, [reply](JobOutcome<nlohmann::json> outcome) {
        // take() either hands over the job's value or throws what ended it, so the reply is made
        // inside the try. Cancelled is caught ahead of the general handler, giving an aborted
        // request its own text and 409 instead of the exception's message.
        try {
          reply(outcome.take());
        } catch (const Cancelled&) {
          reply(CommandFailure{"Aborted", false, 409});
        } catch (const std::exception& failure) {
          reply(CommandFailure{failure.what()});
        }
      });
    });
  });

  // A subtitle file's text, read by the page, as the cues of a new layer;
  // a file that is not plain cues answers its sentence.
  table.add("readSubtitles", [](const nlohmann::json& args, Reply reply) {
    const std::string text = requireString(args, "readSubtitles", "text");
    // The argument is read outside the try, so a missing `text` stays an argument error and just a
    // Failure while parsing becomes the answered sentence. No session is involved, so the parsing
    // runs on the calling thread.
    try {
      reply(nlohmann::json{{"cues", cuesJson(parseSubtitles(text))}});
    } catch (const Failure& failure) {
      reply(CommandFailure{failure.what()});
    }
  });

  // The Batch Editor's shared layers, as the whole new list of layer records.
  intent("setBatchLayers", [&session](const nlohmann::json& args) -> std::function<void()> {
    // The key is required, and its absence has its own message: {} reports a missing key, while
    // {"layers": null} and {"layers": [1]} report a wrong type. {"layers": []} is valid and passes
    // on an empty list.
    auto found = args.find("layers");
    if (found == args.end()) throw ArgumentError("command setBatchLayers missing required key layers");
    const bool valid = found->is_array() && std::all_of(found->begin(), found->end(),
                                                        [](const nlohmann::json& layer) { return layer.is_object(); });
    if (!valid) {
      throw ArgumentError("invalid args `layers` for command `setBatchLayers`: invalid type, expected a sequence of objects");
    }
    std::vector<nlohmann::json> layers = found->get<std::vector<nlohmann::json>>();
    // mutable lets the closure move its list into the session instead of copying it. That makes it
    // good for one run, which suffices because bind builds a new closure for each command.
    return [&session, layers = std::move(layers)]() mutable { session.setBatchLayers(std::move(layers)); };
  });

  // The intent lambda is handed over as the registrar, so the composer's commands get the same
  // argument, thread and version handling as those above.
  addComposerCommands(intent, session);

  addition("pickFiles", [&session](const nlohmann::json&, std::function<void()> done) {
    session.pickFiles(std::move(done));
  });
  // Not an addition, because its id is required and must be checked before posting. The reply
  // still waits for the session's callback.
  table.add("loadSample", [&core, &session](const nlohmann::json& args, Reply reply) {
    std::string id = requireString(args, "loadSample", "id");
    core.post([&session, id, reply] { session.addSample(id, [&session, reply] { reply(versionJson(session)); }); });
  });
  addition("addGeneratedSample", [&session](const nlohmann::json&, std::function<void()> done) {
    session.addGeneratedSample(std::move(done));
  });
  addition("addGeneratedSamples", [&session](const nlohmann::json&, std::function<void()> done) {
    session.addGeneratedSamples(std::move(done));
  });
  // Follows loadSample: the id is checked at once, and the version is answered when the scenario
  // has called back.
  table.add("loadScenario", [&core, &session](const nlohmann::json& args, Reply reply) {
    std::string id = requireString(args, "loadScenario", "id");
    core.post([&session, id, reply] { session.loadScenario(id, [&session, reply] { reply(versionJson(session)); }); });
  });
  addJoinedCommands(table, core, session);
}

}  // namespace corvelo
