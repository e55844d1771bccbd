/*
 * Turns the layers given as JSON into full layer records and gathers the files they use. Each
 * layer is checked for a kind, merged over the defaults of a new one, and its file, when given as
 * a path, is read at once. Sounds and pictures go into the shared LayerFiles under an id the
 * record refers to, while subtitles become cues inside the record. The order of the layers is
 * kept, and the first failure ends the whole call.
 */
#include "src/cli/cli_layers.hpp"

#include <filesystem>

#include "engine/failure.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/layers/layer_audio_mix.hpp"
#include "engine/layers/new_layer.hpp"
#include "engine/layers/parse_subtitles.hpp"
#include "engine/layers/subtitle_text.hpp"
#include "src/source_files/source_files.hpp"
#include "src/cli/cli_read_file.hpp"
#include "src/lib/display_text.hpp"
#include "engine/item_id.hpp"

namespace corvelo {

CommandLineLayers resolveCommandLineLayers(const std::vector<nlohmann::json>& given, const SourceFacts& facts) {
  // The sentence spells the number out, so it has to change along with kMaxLayers.
  if (given.size() > kMaxLayers) throw Failure("Use at most 12 layers.");
  CommandLineLayers resolved;
  resolved.files = std::make_shared<LayerFiles>();
  for (const nlohmann::json& layer : given) {
    // The object check comes first because value() throws on JSON of another type.
    const LayerKind kind = layer.is_object() ? layerKindOf(layer.value("kind", std::string())) : LayerKind::unknown;
    if (kind == LayerKind::unknown) {
      const auto given = layer.is_object() ? layer.find("kind") : layer.end();
      if (layer.is_object() && given != layer.end() && given->is_string()) {
        throw Failure("There is no \"" + given->get<std::string>() +
                      "\" layer; choose a layer kind: text, image, subtitles or audio.");
      }
      throw Failure("Give each layer a kind: text, image, subtitles or audio.");
    }
    const auto file = layer.find("file");
    // A file that is not text skips the reading below and stays in the record as given.
    const bool path = file != layer.end() && file->is_string();
    const std::string name = path ? std::filesystem::path(file->get<std::string>()).filename().string() : "";
    nlohmann::json record =
        newLayerRecord(kind, newItemId(), newLayerDuration(isStillImage(facts), facts.duration), name);
    // Given fields win over the defaults. The merge is shallow: a nested object replaces the
    // default one whole.
    record.update(layer);
    if (path) {
      // The user names the file to add; it is read like any file they convert.
      Bytes bytes = readCommandLineFile(file->get<std::string>(), kLayerFileLimit, "layer files must be smaller than 16 MB");
      if (kind == LayerKind::subtitles) {
        try {
          record["cues"] = cuesJson(parseSubtitles(subtitleFileText(bytes)));
        } catch (const Failure& failure) {
          throw FileNamedFailure(failureNamingFile(failure, file->get<std::string>()));
        }
        // The cues now carry the file's content, so the path that the merge brought in is dropped.
        record.erase("file");
      } else {
        // A file that cannot serve its layer is refused by name now, not
        // part-way through the conversion among other files.
        try {
          if (kind == LayerKind::audio) {
            checkOneStereoTrack(bytes);
          } else if (kind == LayerKind::image) {
            readPictureSize(bytes);
          }
        } catch (const PictureTooLarge&) {
          throw FileNamedFailure(displayText(file->get<std::string>()) + ": Overlay images must be at most 16 megapixels.");
        } catch (const Failure& failure) {
          // The general decoding failure is recognised by its exact text and replaced with a
          // sentence about image layers; other failures keep their own words.
          const bool undecodable = std::string(failure.what()) == kUndecodableText;
          throw FileNamedFailure(displayText(file->get<std::string>()) + ": " +
                                 (undecodable ? "The picture of an image layer could not be decoded." : failure.what()));
        }
        // Numbered by the files kept so far, "file-1" and then "file-2"; subtitles take no number.
        // Nothing is removed from the map, so ids do not repeat.
        const std::string id = "file-" + std::to_string(resolved.files->byId.size() + 1);
        // The bytes are moved out here, so the checks that read them must stay above.
        resolved.files->byId[id] = MediaFile{name, "", std::make_shared<const Bytes>(std::move(bytes)), 0};
        record["file"] = {{"id", id}, {"name", name}};
      }
    }
    resolved.layers.push_back(std::move(record));
  }
  return resolved;
}

}  // namespace corvelo
