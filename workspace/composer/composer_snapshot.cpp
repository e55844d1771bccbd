/*
 * Turns the composer's panel into the single JSON object the view draws from. composerJson reads
 * the panel, the items it covers and the saved prompt drafts, and changes none of them; the
 * helpers above it choose the wording and build the nested parts. Parts that do not apply are sent
 * as null or empty text, so the object has the same keys in every state. The flags that enable
 * buttons are worked out here as well, from the panel and the workspace together.
 */
#include "workspace/composer/composer_snapshot.hpp"

#include "workspace/composer/assistant_composer.hpp"
#include "workspace/composer/composer_texts.hpp"
#include "workspace/derived_values.hpp"

namespace corvelo {
namespace {

// The batch view is tested first, so a batch holding one video still gets the batch hint. A lone
// video gets follow-up ideas only once it is set to GIF and has some history; before that it gets
// the meme hint. With no item at all the image hint is the fallback.
std::string placeholderOf(const Workspace& workspace, const std::vector<const SourceItem*>& items,
                          const ComposerPanel& panel) {
  if (isBatchView(workspace)) return "Try “optimize these images for under 250 KB each”";
  const SourceItem* item = items.size() == 1 ? items.front() : nullptr;
  if (item && item->facts.kind == SourceKind::video) {
    if (item->settings.format == OutputFormat::gif && !panel.history.empty()) {
      return "Try “crop to square”, “zoom in”, or “set background to blue”";
    }
    return "Try “make this an animated GIF meme with the text:” and add a caption on each line";
  }
  return "Try “optimize this image for under 250 KB”";
}

// Editing an earlier request takes precedence over the history test, since the same field then
// holds that request.
std::string fieldLabelOf(const ComposerPanel& panel) {
  if (panel.editingIndex) return "Edit Ask Corvelo request";
  return panel.history.empty() ? "What should the output do?" : "Ask AI update";
}

nlohmann::json listJson(const std::string& heading, const std::vector<std::string>& lines) {
  return {{"heading", heading}, {"lines", lines}};
}

// Gives null when no edit is waiting. A confirmation whose selection has since changed is still
// sent, with a status worked out from the current key, but it can no longer be confirmed.
nlohmann::json confirmationJson(const Workspace& workspace, const ComposerPanel& panel) {
  if (!panel.confirmation) return nullptr;
  const EditConfirmation& confirmation = *panel.confirmation;
  // The key stored with the confirmation is compared with the key of the present selection.
  // Without this the user could confirm an upload for items other than the ones listed. canConfirm
  // also needs a mode, which is unset at first, and an idle panel.
  const bool unchanged = confirmation.selectionKey == selectionKey(workspace);
  return {{"reason", confirmation.reason},
          {"sources", confirmationNames(confirmation)},
          {"prompt", confirmation.prompt},
          {"status", confirmationStatus(confirmation, selectionKey(workspace))},
          {"checking", confirmation.checking},
          {"error", confirmation.error ? nlohmann::json(*confirmation.error) : nlohmann::json(nullptr)},
          {"canConfirm", confirmation.mode.has_value() && unchanged && !panel.busy}};
}

// Only a batch shows the number: 1 gives "Keep 1 version" and 3 gives "Keep 3 versions".
std::string keepLabelOf(bool batch, std::size_t count) {
  if (!batch) return "Keep as new version";
  return "Keep " + std::to_string(count) + (count == 1 ? " version" : " versions");
}

}  // namespace

nlohmann::json composerJson(const Workspace& workspace) {
  const ComposerPanel& panel = workspace.composer;
  const bool batch = isBatchView(workspace);
  const std::vector<const SourceItem*> items = composerItems(workspace);
  std::size_t skipped = 0;
  // Five enabled items of which composerItems returns three give 2, shown as "2 other media
  // excluded". Both sizes are unsigned, so composerItems must never return more items than are in
  // scope, or the difference wraps round to a huge number.
  if (batch) skipped = itemsInScope(workspace).size() - items.size();

  // The batch has one draft of its own, while the others are looked up by the panel's context. A
  // context with no draft, or a draft without a prompt, gives an empty field.
  std::string prompt = workspace.batchAssistDraft.prompt;
  if (!batch) {
    auto found = workspace.fileAssistDrafts.find(panel.context);
    prompt = found == workspace.fileAssistDrafts.end() ? "" : found->second.value("prompt", "");
  }
  nlohmann::json history = nlohmann::json::array();
  for (const RequestHistoryEntry& entry : panel.history) {
    history.push_back({{"summary", entry.summary}, {"request", entry.request}});
  }
  nlohmann::json previews = nlohmann::json::array();
  for (const LocalPreview& preview : panel.previews) {
    previews.push_back({{"source", preview.sourceId},
                        {"name", preview.sourceName},
                        {"fileName", preview.file.name},
                        {"url", preview.address.url()}});
  }
  // Stays null when there is nothing to list, which the view can tell apart from a heading with no
  // lines.
  nlohmann::json problems = nullptr;
  if (!panel.problems.empty()) {
    std::vector<std::string> lines;
    for (const ComposerProblem& problem : panel.problems) lines.push_back(problem.name + " · " + problem.message);
    problems = listJson(problemsHeading(panel.problems.size()), lines);
  }
  nlohmann::json applied = nullptr;
  if (!panel.applied.empty()) {
    applied = listJson(appliedHeading(panel.applied.size(), batch), appliedLines(panel.applied, batch));
  }
  const bool hasItems = !items.empty();
  nlohmann::json ids = nlohmann::json::array();
  for (const SourceItem* item : items) ids.push_back(item->id);

  // Exporting and adding disable the whole composer, whereas panel.busy is passed on separately
  // and only blocks keeping and confirming here. Previews also cannot be kept while a confirmation
  // is waiting. shownPreview is null without previews, because index 0 would then point at
  // nothing.
  return {
      {"context", panel.context},
      {"batch", batch},
      {"items", std::move(ids)},
      {"skipped", skipped},
      {"skippedNote", batch && skipped > 0 ? std::to_string(skipped) + " other media excluded" : ""},
      {"disabled", workspace.exporting || workspace.adding},
      {"prompt", prompt},
      {"fieldLabel", fieldLabelOf(panel)},
      {"placeholder", placeholderOf(workspace, items, panel)},
      {"privacyHint", hasItems ? "Uploads require confirmation." : "Select an image or open a video to apply a request."},
      {"history", std::move(history)},
      {"editingIndex", panel.editingIndex ? nlohmann::json(*panel.editingIndex) : nlohmann::json(nullptr)},
      {"editingText", panel.editingText},
      {"busy", panel.busy},
      {"status", panel.status},
      {"message", panel.message},
      {"summary", panel.summary},
      {"collapsed", panel.collapsed},
      {"showToggle", !panel.summary.empty() || !panel.history.empty()},
      {"applied", std::move(applied)},
      {"problems", std::move(problems)},
      {"previews", std::move(previews)},
      {"shownPreview", panel.previews.empty() ? nlohmann::json(nullptr) : nlohmann::json(panel.shownPreview)},
      {"keepLabel", keepLabelOf(batch, panel.previews.size())},
      {"canKeep", !panel.previews.empty() && !panel.busy && !panel.confirmation},
      {"confirmation", confirmationJson(workspace, panel)},
      {"editRun", panel.editRun},
      {"stopRequested", panel.stopRequested},
      {"showStop", panel.editRun && batch},
      {"focus", {{"seq", panel.focus.seq},
                 {"entry", panel.focus.entry ? nlohmann::json(*panel.focus.entry) : nlohmann::json(nullptr)}}},
  };
}

}  // namespace corvelo
