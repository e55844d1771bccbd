/*
 * Turns the workspace and the JoinedView derived from it into the JSON that the page shows for a
 * joined or combined output. joinedJson first writes what the view alone can tell, then asks for
 * the output's record; with a record it also computes the configuration key and adds the size,
 * editor, comparison and preview. Stored results carry the key they were made for, and a mismatch
 * keeps an old size or comparison from passing as the present one. putJoinedExport overwrites
 * export and save fields of a snapshot, so it has to run after whatever else writes those fields.
 * Neither function changes the workspace.
 */
#include "workspace/joined/joined_snapshot.hpp"

#include <algorithm>
#include <cctype>

#include "workspace/derived_values.hpp"
#include "workspace/runs/output_naming.hpp"

namespace corvelo {
namespace {

std::string upper(std::string text) {
  // The parameter is unsigned char because toupper is undefined for negative values, which a plain
  // char can hold for bytes outside ASCII.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string formatLabel(const std::string& format) {
  // GIF is handled first because the general rule below would call it a plain video or audio
  // format. "mp3", for instance, becomes "MP3 audio" there.
  if (format == "gif") return "Animated GIF \u00b7 no audio";
  return upper(format) + (isJoinVisual(format) ? " video" : " audio");
}

nlohmann::json presetsJson(const std::vector<DimensionPreset>& presets) {
  // Starting from an explicit array makes an empty preset list come out as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (const DimensionPreset& preset : presets) {
    list.push_back({{"value", preset.value}, {"label", preset.label}, {"disabled", preset.disabled}});
  }
  return list;
}

// Values for the size controls, read from a DimensionEditor built for this view. In its calls
// `true` asks for the width and `false` for the height. The mode is null while the editor has no
// spec.
nlohmann::json editorJson(const Workspace& workspace, const JoinedView& view) {
  const DimensionEditor editor = joinedDimensionEditor(workspace, view);
  const auto [width, height] = editor.displayed();
  const auto pictures = presetSources(workspace);
  nlohmann::json json = {
      {"mode", editor.spec ? nlohmann::json(editor.spec->mode) : nlohmann::json(nullptr)},
      {"width", width},
      {"height", height},
      {"locked", editor.lockShown()},
      {"limits", {{"width", editor.limit(true)}, {"height", editor.limit(false)}}},
      {"step", editor.step()},
      {"widthPresets", presetsJson(editor.presets(true, pictures))},
      {"heightPresets", presetsJson(editor.presets(false, pictures))},
  };
  // An error takes the place of the canvas text, so the page gets one of the two, or neither when
  // the view has no canvas and no error.
  if (view.canvasError) {
    json["canvasError"] = *view.canvasError;
  } else if (view.canvas) {
    json["canvasText"] = "Output canvas \u00b7 " + std::to_string(view.canvas->width) + " \u00d7 " +
                         std::to_string(view.canvas->height) + " px";
  }
  return json;
}

// The exact size known for the current configuration, else the estimate;
// `exported` when the size is that of an export made for it.
nlohmann::json sizeJson(const Workspace& workspace, const JoinedView& view, const SourceItem& record,
                        const std::string& key) {
  // An export made for this very configuration wins over the other sources and is the one case
  // that sets `exported`.
  if (workspace.joinedExactSize && workspace.joinedExactSize->key == key) {
    return {{"exact", true}, {"exported", true}, {"bytes", workspace.joinedExactSize->bytes}};
  }
  std::optional<std::int64_t> exact;
  if (workspace.joinedComparison && workspace.joinedComparison->key == key) {
    exact = workspace.joinedComparison->output.output.bytes;
  }
  // Checked after the comparison, so the combined preview's size replaces the comparison's if both
  // match the key.
  if (workspace.readyCombined && workspace.readyCombined->key == key) exact = workspace.readyCombined->output.bytes;
  if (exact) return {{"exact", true}, {"bytes", *exact}};
  // Without a canvas a picture or video has no output dimensions to estimate from, so the size
  // stays unknown.
  if (view.visual() && !view.canvas) return {{"exact", false}, {"bytes", nullptr}};
  // A failed estimate must not cost the page its whole snapshot, so it is reported as an unknown
  // size.
  try {
    return {{"exact", false}, {"bytes", joinedSizeEstimate(record.facts, record.settings)}};
  } catch (const std::exception&) {
    return {{"exact", false}, {"bytes", nullptr}};
  }
}

nlohmann::json recordJson(const Workspace& workspace, const SourceItem& record) {
  std::string name;
  // The planner is given a list with just this record. The loop picks up the planned name, and the
  // name stays empty if nothing is planned.
  for (const PlannedOutput& planned : planOutputNames({&record}, workspace.naming)) name = planned.name;
  return {{"id", record.id},
          {"name", record.name},
          {"kind", kindName(record.facts.kind)},
          {"duration", record.facts.duration},
          {"width", record.facts.width},
          {"height", record.facts.height},
          {"audio", record.facts.audio},
          {"format", std::string(formatKey(record.settings.format))},
          {"outputName", name}};
}

// Run state and results are separate: progress and error are passed on whatever the key, while the
// two files appear when the stored comparison belongs to the present configuration. A changed
// setting therefore hides the old pair.
nlohmann::json comparisonJson(const Workspace& workspace, const std::string& key) {
  nlohmann::json json = {{"running", workspace.joinedComparisonRun.running},
                         {"progress", workspace.joinedComparisonRun.progress}};
  if (workspace.joinedComparisonRun.error) json["error"] = *workspace.joinedComparisonRun.error;
  const auto& comparison = workspace.joinedComparison;
  if (comparison && comparison->key == key) {
    json["output"] = {{"url", comparison->output.address.url()},
                      {"mimeType", comparison->output.output.mimeType},
                      {"bytes", comparison->output.output.bytes}};
    json["reference"] = {{"url", comparison->reference.address.url()},
                         {"mimeType", comparison->reference.output.mimeType},
                         {"bytes", comparison->reference.output.bytes}};
  }
  return json;
}

}  // namespace

nlohmann::json joinedJson(const Workspace& workspace, const JoinedView& view) {
  // Combined mode is enough by itself, so a view without a kind still gets its JSON there.
  if (!view.kind && !view.combinedMode) return nullptr;
  const auto enabled = enabledItems(workspace);
  nlohmann::json formats = nlohmann::json::array();
  for (const std::string& format : view.formats) formats.push_back({{"value", format}, {"label", formatLabel(format)}});
  nlohmann::json sequence = nlohmann::json::array();
  for (const ClipSegment& segment : view.sequence) {
    nlohmann::json json = {{"id", segment.id}, {"start", segment.start}, {"end", segment.end}};
    // A segment whose item is not found, or has no thumbnail yet, stays in the sequence without a
    // picture.
    if (const SourceItem* item = findItem(workspace, segment.id); item && item->thumbnail) {
      json["thumbnail"] = item->thumbnail->url();
    }
    sequence.push_back(std::move(json));
  }
  // True as soon as one enabled item is audio, not when all of them are.
  const bool audioOnly = std::any_of(enabled.begin(), enabled.end(),
                                     [](const SourceItem* item) { return item->facts.kind == SourceKind::audio; });
  const bool anyStill = std::any_of(enabled.begin(), enabled.end(),
                                    [](const SourceItem* item) { return isStillImage(item->facts); });
  std::string tool = workspace.joinedTool;
  // The stored tool may not fit the present output, so a fitting one is shown and the workspace
  // keeps the user's choice. The order matters: "Background" with an MP3 output becomes "Resize"
  // here and then "Trim" on the next line.
  if (tool == "Background" && !view.backgroundAvailable) tool = "Resize";
  if (!view.visual()) tool = "Trim";

  nlohmann::json hints = nlohmann::json::array();
  if (view.joinedMode) {
    if (view.visual() && view.kind == "video" && audioOnly) hints.push_back("Audio-only sections show a black screen.");
    // A video batch with a sound format: pictures and silent clips still take up their time in the
    // result, which the hint explains.
    if (!view.visual() && view.kind == "video") {
      hints.push_back("Only audio is exported. Images and other clips without sound take up time as silence.");
    }
  }

  // The cursor is clamped for display alone: with a range of 0.2 to 1.5, a stored cursor of 3
  // shows as 1.5. std::clamp needs rangeStart to be no greater than rangeEnd. The GIF values fall
  // back to 10, 256, "forever" and 1 when unset, and `value` throws unless joinedGif is a JSON
  // object.
  nlohmann::json json = {
      {"kind", view.kind ? nlohmann::json(*view.kind) : nlohmann::json(nullptr)},
      {"imageBatch", view.imageBatch},
      {"mode", view.joinedMode ? nlohmann::json("joined") : view.combinedMode ? nlohmann::json("combined")
                                                                               : nlohmann::json(nullptr)},
      {"formats", std::move(formats)},
      {"format", view.format},
      {"outputFormat", view.outputFormat},
      {"files", enabled.size()},
      {"durationText", joinedDurationText(view.length())},
      {"sequence", std::move(sequence)},
      {"total", view.total},
      {"range", {{"start", view.rangeStart}, {"end", view.rangeEnd}}},
      {"cursor", std::clamp(workspace.joinedCursor, view.rangeStart, view.rangeEnd)},
      {"limit", view.limit},
      {"overLimit", view.overLimit},
      {"backgroundAvailable", view.backgroundAvailable},
      {"stillImages", anyStill},
      {"tool", tool},
      {"hints", std::move(hints)},
      {"gif",
       {{"gifFps", workspace.joinedGif.value("gifFps", 10.0)},
        {"gifColors", workspace.joinedGif.value("gifColors", 256.0)},
        {"gifLoop", workspace.joinedGif.value("gifLoop", std::string("forever"))},
        {"gifRepeat", workspace.joinedGif.value("gifRepeat", 1.0)}}},
  };
  if (view.overLimit) json["overLimitText"] = joinedOverLimitText(view.limit);
  if (view.canvasError) json["canvasError"] = *view.canvasError;
  if (view.canvas) json["canvas"] = {{"width", view.canvas->width}, {"height", view.canvas->height}, {"fit", view.canvas->fit}};
  // The two modes keep their backgrounds in different places: combined mode uses the image
  // sequence's, the others the joined one, which is opaque black until something is chosen.
  if (view.combinedMode) {
    json["background"] = {{"color", workspace.sequence.background}, {"transparent", workspace.sequence.transparent}};
  } else {
    const auto& chosen = workspace.joinedBackground;
    json["background"] = {{"color", chosen ? chosen->value("color", std::string("#000000")) : "#000000"},
                          {"transparent", chosen && chosen->value("transparent", false)}};
  }
  json["transparencyAllowed"] = view.outputFormat == "gif";

  const auto record = joinedRecord(workspace, view);
  // Without a record there is nothing to name, measure or preview. The page gets the controls
  // above and a null record, and the fields below are absent.
  if (!record) {
    json["record"] = nullptr;
    return json;
  }
  const std::string key = joinedKey(workspace, view);
  json["record"] = recordJson(workspace, *record);
  json["size"] = sizeJson(workspace, view, *record, key);
  if (view.visual()) json["editor"] = editorJson(workspace, view);
  // The comparison belongs to joined sound. Outputs with a picture get the section preview
  // instead.
  if (view.joinedMode && !view.visual()) json["comparison"] = comparisonJson(workspace, key);
  if (view.visual()) {
    const JoinedSectionPreview& section = workspace.joinedSection;
    nlohmann::json preview = {{"loading", section.loading}};
    if (section.error) preview["error"] = *section.error;
    // The last finished section is sent even while a newer one loads or after one failed, so the
    // page can go on showing it.
    if (section.shown) {
      preview["clip"] = section.shown->clip.url();
      preview["clipType"] = section.shown->clip.mediaType;
      preview["originalClip"] = section.shown->originalClip.url();
      preview["originalClipType"] = section.shown->originalClip.mediaType;
      preview["output"] = section.shown->output.url();
      preview["original"] = section.shown->original.url();
      preview["start"] = section.shown->start;
      preview["end"] = section.shown->end;
      // A section's key is the configuration key, a line break and the start time, such as key +
      // "\n0.500". Testing the prefix ignores the position, so moving the cursor leaves the
      // section current and a changed setting does not. The line break stops a key that merely
      // begins like another from matching.
      preview["current"] = section.shown->key.starts_with(key + "\n");
    }
    json["preview"] = std::move(preview);
  }
  if (view.combinedMode) {
    json["scopeText"] = std::to_string(enabled.size()) + " images \u2192 1 " + upper(view.outputFormat) + " file";
    // The wording follows the same key test as the size, so an exact size is claimed just for a
    // preview of this configuration.
    json["sizeNote"] = (workspace.readyCombined && workspace.readyCombined->key == key) ? "Encoded combined preview \u00b7 exact file size"
                                                     : "Final size is measured when you export.";
    std::int64_t sourceBytes = 0;
    for (const SourceItem* item : enabled) sourceBytes += item->fileSize();
    json["sourceBytes"] = sourceBytes;
  }
  return json;
}

void putJoinedExport(nlohmann::json& snapshot, const Workspace& workspace, const JoinedView& view) {
  // Leaves the snapshot as it is unless a joined or combined output is active in the batch view.
  if (!view.active() || !isBatchView(workspace)) return;
  // During an export the label already in the snapshot stays.
  if (!workspace.exporting) {
    const std::string format = upper(view.outputFormat);
    snapshot["exportLabel"] = view.joinedMode ? "Export joined " + format + " file" : "Export " + format + " file";
  }
  // A refusal can switch the export off, but nothing here switches it on, so a false set earlier
  // stays.
  if (joinedRefusal(workspace, view)) snapshot["canExport"] = false;
  // The joined or combined output is the one entry of the export list.
  snapshot["exportList"] = nlohmann::json::array({view.joinedMode ? kJoinedOutputId : kCombinedOutputId});
  snapshot["save"]["heading"] = "Save file";
  // A chosen folder keeps its own destination text.
  if (!workspace.saveDestination.isFolder()) snapshot["save"]["destinationText"] = "Download file";
}

}  // namespace corvelo
