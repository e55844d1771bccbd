/*
 * Turns a Workspace into the JSON document the view draws from, reading the state and changing
 * none of it. stateSnapshot converts each queue item through itemJson, builds the main object, and
 * then lets putRunAndSave and the joined-output functions add their keys to it. Media appears as
 * blob URLs, and button labels and permissions are worked out here so the view needs no rules of
 * its own. The caller passes in the version and the time, which the undo countdown is measured
 * against.
 */
#include "workspace/state_snapshot.hpp"

#include <algorithm>
#include <cctype>

#include "engine/gif/gif_trim_fits.hpp"
#include "engine/json_fields.hpp"
#include "engine/settings/settings_json.hpp"
#include "engine/settings/output_geometry.hpp"
#include "workspace/composer/composer_snapshot.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/preview/editor_tabs.hpp"
#include "workspace/runs/export_list.hpp"
#include "workspace/joined/joined_snapshot.hpp"

namespace corvelo {
namespace {

// Gives an absent value as an explicit null, so the key is in the document either way and the view
// can tell "not set" from a field it does not know.
template <class T>
nlohmann::json orNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The caller checks that an output is held before calling; there is no null form here.
nlohmann::json outputJson(const HeldOutput& held) {
  return {{"url", held.address.url()}, {"mimeType", held.output.mimeType}, {"bytes", held.output.bytes}};
}

// Starting from array() matters: a default-made json value is null, so an empty list would reach
// the view as null instead of []. The pointers are dereferenced unchecked and must not be null.
nlohmann::json idsJson(const std::vector<const SourceItem*>& items) {
  nlohmann::json ids = nlohmann::json::array();
  for (const SourceItem* item : items) ids.push_back(item->id);
  return ids;
}

// Reports the newest deletion, the one undoDeletion would take back. Once that one is dismissed
// the answer is null, even if older deletions are still waiting; they are counted in
// "pendingDeletions" all the same.
nlohmann::json pendingDeletionJson(const Workspace& workspace, std::chrono::steady_clock::time_point now) {
  const auto& pending = workspace.pendingDeletions;
  if (pending.empty() || pending.back().dismissed) return nullptr;
  const PendingDeletion& latest = pending.back();
  // A deadline 2.4 seconds ahead gives 2400. If the snapshot is taken after the deadline but
  // before the timer has run, the difference is negative and is raised to 0 below.
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(latest.deadline - now).count();
  return {{"id", latest.item.id},
          {"name", latest.item.name},
          {"remainingMs", std::max<std::int64_t>(0, remaining)},
          {"durationMs", kUndoPeriod.count()}};
}

// Escapes byte by byte, so a character of several UTF-8 bytes becomes several escapes: "a b" gives
// "a%20b" and "é" gives "%C3%A9".
std::string percentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type is needed: a plain char may be negative for bytes above 127, which isalnum
  // does not accept and which would index before the start of `hex`.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      // The high four bits pick the first digit and the low four the second: 0xC3 gives 12 and 3,
      // written "C3".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The export and save controls: what the buttons read and allow.
void putRunAndSave(nlohmann::json& snapshot, const Workspace& workspace) {
  const auto list = exportList(workspace);
  const bool batchView = isBatchView(workspace);
  std::string exportLabel = "Export file";
  // Tested before plain exporting, because `exporting` is still set while a run saves; in the
  // other order "Saving…" would never show.
  if (workspace.exporting && workspace.saving) {
    exportLabel = "Saving\u2026";
  } else if (workspace.exporting) {
    exportLabel = "Exporting\u2026";
  } else if (batchView) {
    // Counts the enabled items, not those with results: one gives "Export 1 file", none or several
    // take the plural.
    const std::size_t enabled = enabledItems(workspace).size();
    exportLabel = "Export " + std::to_string(enabled) + (enabled == 1 ? " file" : " files");
  }
  const SaveDestination& destination = workspace.saveDestination;
  nlohmann::json destinationJson = {{"kind", destination.kind}};
  // An empty list takes the ZIP wording as well, since the test is for exactly one. A chosen
  // folder replaces either text with its label.
  std::string destinationText = list.size() == 1 ? "Download file" : "Download a ZIP";
  if (destination.isFolder()) {
    destinationJson["label"] = destination.label;
    destinationText = destination.label;
  }
  std::string saveButtonLabel = "Download export";
  if (destination.isFolder()) {
    saveButtonLabel = "Save completed exports to folder";
  } else if (batchView) {
    saveButtonLabel = "Download completed exports (ZIP)";
  }
  const auto current = itemsInScope(workspace);
  // One finished result in scope is enough to allow saving. The test looks at the items in scope
  // rather than at the export list, so it does not depend on what the next run would convert.
  const bool anyOutput = std::any_of(current.begin(), current.end(), [](const SourceItem* item) { return item->result.has_value(); });
  nlohmann::json downloads = nlohmann::json::array();
  for (const StartedDownload& download : workspace.downloads) {
    // The name is escaped in the address, where a space or "&" would break the query, and kept as
    // it is in "name" for display.
    downloads.push_back({{"id", download.id},
                         {"url", download.blob.url() + "?download=" + percentEncoded(download.name)},
                         {"name", download.name}});
  }
  snapshot["exportList"] = idsJson(list);
  snapshot["exportLabel"] = exportLabel;
  // An edited picture offered by the assistant is kept or discarded first.
  // A GIF whose trim does not fit waits for a shorter trim: its preview
  // already says so, and the export would only fail.
  const bool gifTooLong = list.size() == 1 && gifTrimTooLong(list.front()->settings);
  // Every condition must hold: no run or add under way, no assistant picture waiting for a
  // decision, something to export, and a trim that fits. The trim is judged for a list of one;
  // with several files a long GIF does not block the others.
  snapshot["canExport"] = !workspace.exporting && !workspace.adding && workspace.composer.previews.empty() &&
                          !list.empty() && !gifTooLong;
  // Cancelling is offered while files are converted and withdrawn once saving has begun, though
  // `exporting` is still true then.
  snapshot["canCancel"] = workspace.exporting && !workspace.saving;
  snapshot["save"] = {
      {"destination", std::move(destinationJson)},
      {"conflict", workspace.conflict},
      {"inProgress", workspace.saveInProgress},
      {"foldersAvailable", workspace.foldersAvailable},
      {"heading", list.size() == 1 ? "Save file" : "Save files"},
      {"destinationText", destinationText},
      {"saveButtonLabel", saveButtonLabel},
      {"canSave", !workspace.exporting && anyOutput},
  };
  snapshot["downloads"] = std::move(downloads);
}

// The edited item's preview: what shows and whether it fits what is asked now.
nlohmann::json previewJson(const Workspace& workspace, const SourceItem* current) {
  const PreviewPane& pane = workspace.preview;
  // Without a current item the whole preview is null. With one, the object has at least the item's
  // id and the loading flag, even before anything can be shown.
  if (!current) return nullptr;
  nlohmann::json json = {{"item", current->id}, {"loading", pane.loading}};
  if (pane.error) json["error"] = *pane.error;
  const auto& shown = pane.shown;
  // What the pane shows may still belong to the item edited before. Its addresses are then held
  // back, so the view does not put one item's picture under another's name; loading and error are
  // reported anyway.
  if (!shown || shown->itemId != current->id) return json;
  // A prefix test, not equality: a preview made for key "k1" still counts as current when the
  // pane's key has grown to "k1|x", but not when it is "k2".
  json["current"] = pane.key.starts_with(shown->key);
  if (shown->original) json["original"] = shown->original->url();
  if (shown->output) json["output"] = shown->output->url();
  if (shown->clip) {
    json["clip"] = shown->clip->url();
    json["clipType"] = shown->clip->mediaType;
  }
  putIfPresent(json, "start", shown->start);
  putIfPresent(json, "end", shown->end);
  putIfPresent(json, "note", shown->note);
  return json;
}

}  // namespace

// Describes one item by itself. The planned output name is not here because it depends on the rest
// of the queue; stateSnapshot adds it.
nlohmann::json itemJson(const Workspace& workspace, const SourceItem& item) {
  const SourceFacts& facts = item.facts;
  nlohmann::json json = {
      {"id", item.id},
      {"name", item.name},
      {"kind", kindName(facts.kind)},
      {"inputFormat", facts.inputFormat},
      {"duration", facts.duration},
      {"width", facts.width},
      {"height", facts.height},
      {"audio", facts.audio},
      {"analyticsSource", item.analyticsSource},
      {"fileSize", item.fileSize()},
      {"settings", toJson(item.settings)},
      {"cursor", item.cursor()},
      {"status", item.status},
      {"progress", item.progress},
      {"enabled", isEnabled(workspace, item.id)},
  };
  putIfPresent(json, "frameRate", facts.frameRate);
  putIfPresent(json, "videoBitrate", facts.videoBitrate);
  putIfPresent(json, "audioBitrate", facts.audioBitrate);
  putIfPresent(json, "audioRate", facts.audioRate);
  putIfPresent(json, "audioChannels", facts.audioChannels);
  putIfPresent(json, "sequenceSeconds", facts.sequenceSeconds);
  putIfPresent(json, "sourceToken", item.sourceToken);
  putIfPresent(json, "videoFormatNotice", item.videoFormatNotice);
  putIfPresent(json, "error", item.error);
  putIfPresent(json, "estimate", item.estimate);
  // A source without a picture has width 0 and gets no geometry, so the view must expect the key
  // to be absent.
  if (facts.width > 0) {
    try {
      // Worked out from the current settings rather than from a result, so the size follows a
      // change before anything is converted.
      const OutputGeometry geometry = outputGeometry(facts, item.settings);
      json["geometry"] = {{"width", geometry.width}, {"height", geometry.height}};
    } catch (const std::exception&) {
      // Settings the engine refuses have no size; the conversion says why.
    }
  }
  if (item.thumbnail) json["thumbnail"] = item.thumbnail->url();
  if (item.preview) {
    json["preview"] = item.preview->url();
    json["previewType"] = item.preview->mediaType;
  }
  // The key goes away as soon as clearOutput drops the result, so an output made with older
  // settings is not offered.
  if (item.result) json["result"] = outputJson(*item.result);
  return json;
}

nlohmann::json stateSnapshot(const Workspace& workspace, std::uint64_t version,
                             std::chrono::steady_clock::time_point now) {
  // Names are planned once for the whole workspace, then looked up per item. `at` throws if an
  // item has no planned name, so the plan must cover every item in the queue.
  const auto names = plannedNames(workspace);
  nlohmann::json items = nlohmann::json::array();
  for (const SourceItem& item : workspace.items) {
    nlohmann::json json = itemJson(workspace, item);
    json["outputName"] = names.at(item.id);
    items.push_back(std::move(json));
  }
  // Made as an array for the same reason as in idsJson: an empty log must arrive as [].
  nlohmann::json activity = nlohmann::json::array();
  for (const ActivityEntry& entry : workspace.activity.entries) activity.push_back(toJson(entry));
  nlohmann::json layers = nlohmann::json::array();
  for (const auto& layer : workspace.batchLayers) layers.push_back(layer);
  // Null when no item is being edited; the fields built from it below each handle that case.
  const SourceItem* current = currentItem(workspace);
  const SequenceSettings& sequence = workspace.sequence;

  // The library reads a braced list of pairs that begin with strings as an object. `items`,
  // `activity` and `layers` are moved into it and must not be read afterwards.
  nlohmann::json snapshot = {
      {"version", version},
      {"view", viewName(workspace)},
      {"items", std::move(items)},
      {"selected", workspace.selected},
      {"editing", orNull(workspace.editing)},
      {"currentItem", current ? nlohmann::json(current->id) : nlohmann::json(nullptr)},
      {"batchView", isBatchView(workspace)},
      {"inScope", idsJson(itemsInScope(workspace))},
      {"sourceBytesInUse", sourceBytesInUse(workspace)},
      {"budgetLeft", budgetLeft(workspace)},
      {"batchSession", workspace.batchSession},
      {"tab", workspace.tab},
      {"editorTabs", current ? editorTabs(*current) : std::vector<std::string>{}},
      {"preview", previewJson(workspace, current)},
      {"resultView", workspace.resultView},
      {"saveDocked", workspace.saveDocked},
      {"naming", {{"template", workspace.naming.pattern}, {"overrides", workspace.naming.overrides}}},
      {"sequence",
       {{"seconds", sequence.seconds},
        {"background", sequence.background},
        {"transparent", sequence.transparent},
        {"fps", sequence.fps}}},
      {"joinSelected", workspace.joinSelected},
      {"individualSlides", workspace.individualSlides},
      {"joinVideoFormat", orNull(workspace.joinVideoFormat)},
      {"joinedTrim", {{"start", workspace.joinedTrim.start}, {"end", orNull(workspace.joinedTrim.end)}}},
      {"joinedGif", workspace.joinedGif},
      {"joinedVideoResize", orNull(workspace.joinedVideoResize)},
      {"joinedGifResize", orNull(workspace.joinedGifResize)},
      {"joinedAspectLocked", workspace.joinedAspectLocked},
      {"joinedBackground", orNull(workspace.joinedBackground)},
      {"combined", workspace.combined && workspace.combined->result ? outputJson(*workspace.combined->result)
                                                                     : nlohmann::json(nullptr)},
      {"joinedProgress", workspace.joinedProgress},
      {"batchLayers", std::move(layers)},
      {"showFiles", workspace.showFiles},
      {"managingBatch", workspace.managingBatch},
      {"fileAssistDrafts", workspace.fileAssistDrafts},
      {"batchAssistDraft",
       {{"prompt", workspace.batchAssistDraft.prompt}, {"ids", workspace.batchAssistDraft.ids}}},
      {"composer", composerJson(workspace)},
      {"savedPanels", workspace.savedPanels},
      {"activity", std::move(activity)},
      {"logOpen", workspace.activity.open},
      {"exporting", workspace.exporting},
      {"adding", workspace.adding},
      {"saving", workspace.saving},
      {"busy", isBusy(workspace)},
      {"message", workspace.message},
      {"addPanelOpen", workspace.addPanelOpen},
      {"queueExpanded", workspace.queueExpanded},
      {"pendingDeletion", pendingDeletionJson(workspace, now)},
      {"pendingDeletions", workspace.pendingDeletions.size()},
  };
  // Assigns its keys into the finished object, so a key of the same name above would be
  // overwritten.
  putRunAndSave(snapshot, workspace);
  // Derived once and passed to both calls, so the joined view and its export controls describe the
  // same state.
  const JoinedView joined = deriveJoined(workspace);
  snapshot["joined"] = joinedJson(workspace, joined);
  putJoinedExport(snapshot, workspace, joined);
  return snapshot;
}

}  // namespace corvelo
