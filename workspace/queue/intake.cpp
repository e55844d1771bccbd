// Adding sources: the one intake routine and every way into it (host files,
// the dialog, drops, samples, the generated clip, uploads, the assistant).
#include <algorithm>

#include "engine/failure.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/samples/generated_clip.hpp"
#include "engine/item_id.hpp"
#include "workspace/queue/media_types.hpp"
#include "workspace/queue/prepared_source.hpp"
#include "workspace/queue/queue_operations.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

constexpr const char* kBudgetText = "This prototype supports up to 100 MB of source files per session.";
constexpr const char* kBudgetWithDeletionsText =
    "This session holds up to 100 MB including recently deleted files. Try again after Undo expires.";
constexpr const char* kWaitText = "Wait for the current operation to finish and try again.";

// Strips whitespace at both ends; text of nothing but whitespace gives an empty string. For "
// ab\n" the first kept index is 1 and the last is 2, so two characters remain.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The file's own type wins, then the one its name suggests, then the generic binary type, so the
// result is never empty.
std::string playbackType(const MediaFile& file) {
  if (!file.mimeType.empty()) return file.mimeType;
  std::string type = mediaTypeForName(file.name);
  return type.empty() ? "application/octet-stream" : type;
}

// The outside sample address is refused, as the page's own policy refuses
// connections to other sites; the program's files are read in place.
SampleFetch programFilesFetch(WorkspaceHost& host) {
  // The host is captured by reference and used whenever a sample is fetched, so it must outlive
  // the returned function. A missing file is answered as a 404 response, while an outside address
  // throws.
  return [&host](const SampleEntry& sample, const std::string& address) {
    if (!address.starts_with("/fixtures/")) throw SampleRequestFailed("outside address refused");
    SampleResponse response;
    response.body = host.programFile(address);
    if (!response.body) {
      response.status = 404;
      return response;
    }
    response.mediaType = sample.mediaType;
    response.declaredLength = static_cast<std::int64_t>(response.body->size());
    return response;
  };
}

}  // namespace

// The state of one addition, shared by the callbacks that carry it from file to file. `next` moves
// on only when a file is finished with, and `added` pairs a file's index with its new item id: if
// the second of three files fails, it holds indexes 0 and 2.
struct WorkspaceSession::IntakeRun {
  std::vector<MediaFile> files;
  std::optional<std::string> token;
  std::string origin;
  std::size_t next = 0;
  AddedFiles added;
  std::function<void(AddedFiles)> done;
  std::uint64_t generation = 0;
};

// The same for files named by host tokens. Reports are gathered here because each file goes
// through its own `addFiles`, which clears the workspace's message.
struct WorkspaceSession::HostRun {
  std::vector<HostFileRef> refs;
  std::size_t next = 0;
  std::vector<std::string> reports;
  std::function<void()> done;
  std::uint64_t generation = 0;
};

// An override from the options comes first; otherwise samples are read from the program's own
// files.
SampleFetch WorkspaceSession::sampleFetch() const {
  return options_.sampleFetch ? options_.sampleFetch : programFilesFetch(host_);
}

void WorkspaceSession::reportFailure(const std::string& name, const std::string& text) {
  // Appends one line for each failed file, so the failures of one addition add up in the message.
  state_.message += name + ": Error: " + text + "\n";
}

// ---- the intake ------------------------------------------------------------

void WorkspaceSession::addFiles(std::vector<MediaFile> files, std::optional<std::string> token,
                                std::string origin, std::function<void(AddedFiles)> done) {
  // There is no busy check here: callers refuse first, and `hostNext` calls this with the flag
  // already set.
  state_.adding = true;
  state_.message.clear();
  changed();
  auto run = std::make_shared<IntakeRun>();
  run->files = std::move(files);
  run->token = std::move(token);
  run->origin = std::move(origin);
  run->done = std::move(done);
  // Remembers which workspace the run belongs to. Each later step compares it before touching the
  // state, since a job can finish after that workspace was replaced.
  run->generation = generation_;
  intakeNext(run);
}

// Handles one file, then calls itself for the next, so items join the queue in the order given. A
// stale run ends with an empty list, even if some files had been added before.
void WorkspaceSession::intakeNext(const std::shared_ptr<IntakeRun>& run) {
  if (stale(run->generation)) {
    if (run->done) run->done({});
    return;
  }
  if (run->next == run->files.size()) return intakeFinish(run);
  const MediaFile& file = run->files[run->next];
  const std::int64_t size = file.bytes ? static_cast<std::int64_t>(file.bytes->size()) : 0;
  // Asked again for each file, with the items added before it already in the queue. A file that
  // fills the budget exactly still fits, and a refused one does not end the run: a smaller one
  // after it may be taken.
  if (sourceBytesInUse(state_) + size > kSourceBudget) {
    reportFailure(file.name, state_.pendingDeletions.empty() ? kBudgetText : kBudgetWithDeletionsText);
    ++run->next;
    changed();
    return intakeNext(run);
  }
  // The job works on its own copy of the file record and leaves the run alone; the run and the
  // state are touched only in the completion. `next` has not moved meanwhile, so it still names
  // the same file there.
  core_.runJob([file] { return prepareSource(file); }, [this, run](JobOutcome<PreparedSource> outcome) {
    if (stale(run->generation)) return intakeNext(run);
    const MediaFile& file = run->files[run->next];
    try {
      // A failure in the job comes out of `take` as an exception, is reported under the file's
      // name, and the run goes on.
      PreparedSource prepared = outcome.take();
      SourceItem item;
      item.id = newItemId();
      item.name = file.name;
      item.file = std::move(prepared.probed.file);
      item.facts = std::move(prepared.probed.facts);
      item.sourceToken = run->token;
      item.analyticsSource = run->origin;
      item.videoFormatNotice = std::move(prepared.settings.videoFormatNotice);
      item.settings = std::move(prepared.settings.settings);
      if (prepared.thumbnail) {
        item.thumbnail = holdBytes(std::make_shared<const Bytes>(std::move(prepared.thumbnail->bytes)),
                                   prepared.thumbnail->mimeType);
      }
      if (prepared.stillPreview) {
        // A still made for preview is shown in place of the source and kept for later previews. It
        // must be held before the move on the following line empties it.
        item.preview = holdBytes(prepared.stillPreview->bytes, playbackType(*prepared.stillPreview));
        item.previewFile = std::move(prepared.stillPreview);
      } else {
        item.preview = holdBytes(item.file.bytes, playbackType(item.file));
      }
      // The id is read here and for the selection before the item is moved into the list.
      run->added.push_back({run->next, item.id});
      state_.selected.push_back(item.id);
      state_.items.push_back(std::move(item));
    } catch (const std::exception& error) {
      reportFailure(file.name, error.what());
    }
    ++run->next;
    changed();
    intakeNext(run);
  });
}

void WorkspaceSession::intakeFinish(const std::shared_ptr<IntakeRun>& run) {
  // Leaves the editor and the result view even when nothing was added; a caller that wants them
  // back has to restore them, as `keepEditedVersions` does.
  state_.editing.reset();
  state_.resultView = false;
  if (!run->added.empty()) state_.addPanelOpen = false;
  // Cleared before `done` runs, so the callback finds the workspace free or may set the flag
  // again, as `hostAfterRef` does.
  state_.adding = false;
  changed();
  if (run->done) run->done(std::move(run->added));
}

// ---- files of the host -------------------------------------------------------

void WorkspaceSession::addHostFiles(std::vector<HostFileRef> refs, std::function<void()> done) {
  // The adding flag is left to the callers: `pickFiles` and `takeDrop` set it before this and
  // clear it in `done`.
  auto run = std::make_shared<HostRun>();
  run->refs = std::move(refs);
  run->done = std::move(done);
  run->generation = generation_;
  hostNext(run);
}

void WorkspaceSession::hostNext(const std::shared_ptr<HostRun>& run) {
  if (stale(run->generation)) {
    // The workspace these files were meant for is gone.
    for (std::size_t i = run->next; i < run->refs.size(); ++i) releaseToken(run->refs[i].token);
    if (run->done) run->done();
    return;
  }
  // After the last file the gathered reports become the message, one to a line. With no files at
  // all, or no failures, this clears it.
  if (run->next == run->refs.size()) {
    std::string message;
    for (const std::string& report : run->reports) message += (message.empty() ? "" : "\n") + report;
    state_.message = std::move(message);
    changed();
    if (run->done) run->done();
    return;
  }
  const HostFileRef ref = run->refs[run->next];
  // A plain reference lets the job reach the host without capturing the session.
  WorkspaceHost& host = host_;
  core_.runJob([&host, token = ref.token] { return host.readSourceFile(token); },
               [this, run, ref](JobOutcome<Bytes> outcome) {
                 // `next` still points at this file, so `hostNext` releases its token together
                 // with those of the files not yet read.
                 if (stale(run->generation)) return hostNext(run);
                 Bytes bytes;
                 try {
                   bytes = outcome.take();
                 } catch (const std::exception& error) {
                   // No item was made from this file, so `hostAfterRef` will release its token.
                   run->reports.push_back(ref.name + ": " + error.what());
                   return hostAfterRef(run);
                 }
                 // Files of the host carry no media type: the name decides.
                 MediaFile file{ref.name, "", std::make_shared<const Bytes>(std::move(bytes)), 0};
                 // Files go in one at a time so that each item carries its own token. The message
                 // is copied out before the next call clears it, and trimmed so that joining the
                 // reports leaves no blank lines.
                 addFiles({std::move(file)}, ref.token, "user", [this, run](AddedFiles) {
                   const std::string report = trimmed(state_.message);
                   if (!report.empty()) run->reports.push_back(report);
                   hostAfterRef(run);
                 });
               });
}

void WorkspaceSession::hostAfterRef(const std::shared_ptr<HostRun>& run) {
  const std::string& token = run->refs[run->next].token;
  // A token lives on as long as an item refers to it; one whose file was refused or failed is
  // given back here. Moving `next` on afterwards keeps a stale run from releasing it a second
  // time.
  const bool held = std::any_of(state_.items.begin(), state_.items.end(),
                                [&](const SourceItem& item) { return item.sourceToken == token; });
  if (!held) releaseToken(token);
  ++run->next;
  if (!stale(run->generation)) {
    // `intakeFinish` has just cleared the flag. It is set again so that no other addition starts
    // between two files; the caller's `done` clears it at the end.
    state_.adding = true;
    changed();
  }
  hostNext(run);
}

void WorkspaceSession::pickFiles(std::function<void()> done) {
  if (state_.exporting || state_.adding) {
    if (done) done();
    return;
  }
  // Set before the dialog opens, so a second pick, a drop or a sample is refused while it is up.
  state_.adding = true;
  state_.message.clear();
  changed();
  const std::uint64_t generation = generation_;
  host_.pickSourceFiles([this, generation, done = std::move(done)](PickedFiles picked) mutable {
    // The host's answer is posted to the core, where the state may be changed. Both lambdas are
    // mutable because they move `done` and the picked files onward.
    core_.post([this, generation, done = std::move(done), picked = std::move(picked)]() mutable {
      if (stale(generation)) {
        // The files were picked for a workspace that is gone, so their tokens go back unused.
        for (const HostFileRef& ref : picked.files) releaseToken(ref.token);
        if (done) done();
        return;
      }
      auto finish = [this, generation, done = std::move(done)] {
        if (!stale(generation)) {
          state_.adding = false;
          changed();
        }
        if (done) done();
      };
      if (picked.failure) {
        // The message is set first, so that the change announced by `finish` already includes it.
        state_.message = *picked.failure;
        return finish();
      }
      addHostFiles(std::move(picked.files), std::move(finish));
    });
  });
}

void WorkspaceSession::takeDrop(std::vector<HostFileRef> refs, std::function<void()> done) {
  if (state_.exporting || state_.adding) {
    // The drop hands over its tokens with the call, so a refused drop has to release them itself.
    for (const HostFileRef& ref : refs) releaseToken(ref.token);
    if (done) done();
    return;
  }
  state_.adding = true;
  changed();
  const std::uint64_t generation = generation_;
  addHostFiles(std::move(refs), [this, generation, done = std::move(done)] {
    if (!stale(generation)) {
      state_.adding = false;
      changed();
    }
    if (done) done();
  });
}

// ---- samples, the generated clip, uploads ----------------------------------------

void WorkspaceSession::addSample(const std::string& id, std::function<void()> done) {
  if (state_.exporting || state_.adding) {
    if (done) done();
    return;
  }
  state_.adding = true;
  state_.message.clear();
  changed();
  // Read on the core before the job starts and passed along as a limit for the load. `intakeNext`
  // still checks the file's real size against what is free by then.
  const std::int64_t budget = budgetLeft(state_);
  const std::uint64_t generation = generation_;
  // The default argument lets the same function end the early exits, called with nothing, and
  // serve as the callback of `addFiles`, which passes the added files.
  auto finish = [this, generation, done = std::move(done)](AddedFiles = {}) {
    if (!stale(generation)) {
      state_.adding = false;
      changed();
    }
    if (done) done();
  };
  core_.runJob([id, budget, fetch = sampleFetch()] { return loadSample(id, budget, fetch); },
               [this, generation, finish](JobOutcome<MediaFile> outcome) {
                 if (stale(generation)) return finish();
                 MediaFile file;
                 try {
                   file = outcome.take();
                 } catch (const std::exception& error) {
                   state_.message = error.what();
                   return finish();
                 }
                 addFiles({std::move(file)}, std::nullopt, "sample", finish);
               });
}

void WorkspaceSession::addGeneratedSample(std::function<void()> done) {
  auto make = options_.generatedClip ? options_.generatedClip : std::function<MediaFile()>(generatedTestClip);
  addMadeFiles([make] { return std::vector<MediaFile>{make()}; }, std::move(done));
}

// Runs `make` in a job, since producing the files may take a while, then sends them through the
// usual intake. If it throws, nothing is added and the error becomes the message.
void WorkspaceSession::addMadeFiles(std::function<std::vector<MediaFile>()> make, std::function<void()> done) {
  if (state_.exporting || state_.adding) {
    if (done) done();
    return;
  }
  state_.adding = true;
  changed();
  const std::uint64_t generation = generation_;
  auto finish = [this, generation, done = std::move(done)](AddedFiles = {}) {
    if (!stale(generation)) {
      state_.adding = false;
      changed();
    }
    if (done) done();
  };
  core_.runJob([make = std::move(make)] { return make(); },
               [this, generation, finish](JobOutcome<std::vector<MediaFile>> outcome) {
                 if (stale(generation)) return finish();
                 std::vector<MediaFile> files;
                 try {
                   files = outcome.take();
                 } catch (const std::exception& error) {
                   state_.message = std::string("Error: ") + error.what();
                   return finish();
                 }
                 addFiles(std::move(files), std::nullopt, "sample", finish);
               });
}

void WorkspaceSession::addUpload(MediaFile file, std::function<void(std::optional<AddedFiles>)> done) {
  // No value means the upload was refused because the workspace was busy; an empty list means it
  // was tried and nothing was added. `done` is called unchecked, so it must not be empty.
  if (state_.exporting || state_.adding) return done(std::nullopt);
  addFiles({std::move(file)}, std::nullopt, "user", [done = std::move(done)](AddedFiles added) {
    done(std::move(added));
  });
}

// ---- the assistant -------------------------------------------------------------

void WorkspaceSession::addAssistantFile(MediaFile file, std::function<void(AssistantAddition)> done) {
  if (state_.exporting || state_.adding) return done({kWaitText, {}});
  addFiles({std::move(file)}, std::nullopt, "user", [this, done = std::move(done)](AddedFiles added) {
    if (!added.empty()) return done({std::nullopt, std::move(added)});
    // `addFiles` cleared the message at its start, so what it holds now is the reason this file
    // failed.
    const std::string text = trimmed(state_.message);
    done({text.empty() ? "This file could not be opened." : text, {}});
  });
}

void WorkspaceSession::keepEditedVersions(std::vector<MediaFile> files, bool batch,
                                          std::function<void(AssistantAddition)> done) {
  // Two additions must never overlap, whoever asks.
  if (state_.exporting || state_.adding) return done({kWaitText, {}});
  // Kept from before the intake, which closes the editor whatever its outcome.
  const auto editing = state_.editing;
  const auto selected = state_.selected;
  const std::uint64_t generation = generation_;
  addFiles(std::move(files), std::nullopt, "edited",
           [this, editing, selected, batch, generation, done = std::move(done)](AddedFiles added) {
             if (stale(generation)) return done({"Could not add the edited versions.", {}});
             if (!added.empty()) {
               // For a batch the selection becomes exactly the new versions; otherwise the first
               // of them opens in the editor.
               if (batch) {
                 state_.selected.clear();
                 for (const AddedFile& file : added) state_.selected.push_back(file.id);
               } else {
                 // Qualified because the session has a member of the same name, which would hide
                 // the free function.
                 corvelo::editItem(state_, added.front().id);
               }
               changed();
               return done({std::nullopt, std::move(added)});
             }
             // Nothing was added, so the user gets back the item being edited and the selection as
             // they were.
             state_.editing = editing;
             state_.selected = selected;
             changed();
             const std::string text = trimmed(state_.message);
             done({text.empty() ? "Could not add the edited versions." : text, {}});
           });
}

}  // namespace corvelo
