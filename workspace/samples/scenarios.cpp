/*
 * Defines the sample workflows and carries them out in two steps. First fetchScenarioFiles asks
 * scenarioFiles for a workflow's list and fetches or takes over each file in order; later, once
 * those files are queue items, configureScenario writes the workflow's settings and layers onto
 * them. Both steps pick their branch by comparing the scenario's id or media text, so the table
 * and the branches must be changed together. An id without a branch of its own is still valid and
 * gets only the general treatment.
 */
#include "workspace/samples/scenarios.hpp"

#include <algorithm>

#include "engine/failure.hpp"
#include "engine/item_id.hpp"
#include "workspace/samples/sample_media.hpp"

namespace corvelo {
namespace {

// Besides its place in the three-clip batch, this is the only clip of the other video workflows
// and the video of the mixed one.
const ScenarioFixture kTraffic{"city-traffic.mp4", "City traffic camera footage.mp4", "video/mp4"};
const ScenarioFixture kBuses{"city-buses.mp4", "City buses camera footage.mp4", "video/mp4"};
const ScenarioFixture kStream{"city-traffic-stream.mp4", "City traffic stream camera footage.mp4", "video/mp4"};
// Our own synthesised music clip; named for what it is, not for a library it
// does not come from.
const ScenarioFixture kMusic{"music.mp3", "Sample music.mp3", "audio/mpeg"};
// Order matters: a workflow with an image count takes that many from the front, so the transparent
// badge is left out of both sunset workflows, and the mixed one uses the first two.
const ScenarioFixture kStills[] = {
    {"sample-image-1.jpg", "City landscape.jpg", "image/jpeg"},
    {"sample-image-2.jpg", "City portrait.jpg", "image/jpeg"},
    {"sample-image-3.png", "City transparent badge.png", "image/png"},
};

std::vector<Scenario> makeScenarios() {
  // Values follow the member order of Scenario, and trailing ones left out become empty optionals.
  // That is why images-gif passes two nullopts to reach its sequence. Its 0.75 seconds for each of
  // three pictures give the 2.25 seconds promised in the text, so these numbers must change
  // together.
  std::vector<Scenario> list = {
      {"catalog", "Resize and watermark product photos", "images", {"Batch", "Resize"},
       "Resize to 800 px wide, compress to JPEG, then add a watermark to one image.",
       "Compare detail and size; check that JPEG fills transparent areas and each file keeps its aspect ratio."},
      {"ai-optimize", "Get 3 web images under 250 KB each without resizing", "images", {"Batch"},
       "Run the suggested request in Ask Corvelo, then compare and export the files.",
       "Each successful file gets its own measured settings and stays under the target. The transparent badge "
       "keeps its transparency.",
       "Optimize these images for under 250 KB each. Keep the original dimensions."},
      {"ai-sunset", "Give one outdoor photo a sunset sky", "images", {"Image editing"},
       "Run the suggested sunset request. Review the upload before confirming, then compare the edit with the "
       "original.",
       "The edited output appears in the comparison window. You can zoom in and keep it as a new version.",
       "Replace the sky with a sunset.", 1},
      {"ai-batch-sunset", "Give two outdoor photos a sunset sky", "images", {"Batch"},
       "Run the suggested request and review the listed files and request count before confirming.",
       "Switch between image previews and compare each against its source. Keeping the results selects the new "
       "versions for export.",
       "Replace the sky with a sunset.", 2},
      {"square", "Crop three photos square for social media", "images", {"Batch", "Crop"},
       "Crop all images to 512 \u00d7 512. Adjust the crop or compare with Fit, then export a ZIP.",
       "All outputs are square; Cover crops the edges while Fit keeps the entire image."},
      {"images-gif", "Make a looping GIF from three photos", "images", {"Batch", "GIF"},
       "Play the combined preview, drag the file grips to change the sequence, then export one GIF. Each image is "
       "shown for 0.75 seconds.",
       "One 320 \u00d7 320 GIF, 2.25 seconds long, looping forever. Fit preserves each image with a white "
       "background. The size and save review describe one combined file.",
       std::nullopt, std::nullopt, SequenceSettings{0.75, "#ffffff", false, 24}},
      {"batch-video", "Convert three video clips with shared settings", "video", {"Batch", "Video"},
       "Try one output format or resize setting across all three clips, edit one file individually, then export "
       "the selected batch.",
       "Each clip retains its own trim and settings unless you apply a shared change. The export queue processes "
       "all selected clips and automatically saves them to your destination or one batch ZIP."},
      {"gif", "Turn city traffic footage into a GIF", "video", {"Video", "GIF"},
       "Turn a short section into a looping GIF. Try 8 vs 15 fps and 64 vs 256 colors.",
       "Preview movement and text; compare file size and palette artifacts. GIF has no sound."},
      {"social", "Crop a video vertically and add a headline", "video", {"Video", "Crop", "Layers"},
       "Center-crop to 360 \u00d7 640, trim the start, and add a headline. Compare the original and output.",
       "Portrait framing crops the sides; output plays with the chosen text and retained audio."},
      {"audio", "Compress or convert three audio files", "audio", {"Batch", "Audio"},
       "Try MP3, mono, or a lower bitrate. M4A and Opus are also available where supported. Listen to each "
       "output.",
       "Check channel count, audible differences and size. MP3 exports use the local encoder; compare them with "
       "M4A or Opus."},
      {"strip-audio", "Remove the soundtrack from a video", "video", {"Video", "Audio"},
       "Export the video with its original audio removed. Play the output with sound enabled to confirm it is "
       "silent.",
       "Video frames and duration remain; the exported file has no audio track."},
      {"replace-audio", "Replace a video soundtrack with a melody", "video", {"Video", "Audio", "Layers"},
       "Original audio is removed and replaced by the included melody. Adjust the audio layer volume, then export.",
       "The output contains the video plus the replacement track, without the original soundtrack. This layered "
       "export currently runs in browser/desktop."},
      {"extract", "Save a video soundtrack as a separate file", "video", {"Video", "Audio"},
       "Export only its soundtrack as WAV, M4A or Opus, then trim it further.",
       "The exported file contains audio only, with the selected duration and channels."},
      {"captions", "Add timed captions to a short video", "video", {"Video", "Subtitles"},
       "Play across both cues, change subtitle styling, and export the video.",
       "Burned-in captions change at their cue boundaries and remain present in the exported frames."},
      {"mixed", "Export photos, video, and audio together", "mixed", {"Batch", "Mixed media"},
       "Uncheck a file without removing it, edit individual output settings, review names, then save the batch.",
       "Each selected file retains its own settings. Unchecked files stay in the queue; saved names are unique."},
  };
  return list;
}

// This helper and the next set exactly one of the two optionals, which fetchScenarioFiles relies
// on when it reads the fixture without testing it.
ScenarioFile fixture(const ScenarioFixture& f) { return {f, std::nullopt}; }
ScenarioFile made(MediaFile file) { return {std::nullopt, std::move(file)}; }

// A layer's common fields, shown over the whole of `duration`.
nlohmann::json layerBase(double duration) {
  // Every call draws a new id, so layers made for different items do not share one. Callers add
  // their own keys with update, which would overwrite any of these if the names met.
  return {{"id", newItemId()}, {"enabled", true}, {"start", 0}, {"end", duration},
          {"x", 50},           {"y", 90},         {"opacity", 1}};
}

}  // namespace

const std::vector<Scenario>& scenarios() {
  // Built once on first use and never changed, so pointers handed out by findScenario stay valid
  // while a load is running.
  static const std::vector<Scenario> list = makeScenarios();
  return list;
}

const Scenario* findScenario(const std::string& id) {
  for (const Scenario& scenario : scenarios()) {
    if (scenario.id == id) return &scenario;
  }
  // Null stands for an unknown id, and callers must test for it.
  return nullptr;
}

std::vector<ScenarioFile> scenarioFiles(const Scenario& scenario) {
  std::vector<ScenarioFile> files;
  // Tested before the media kinds because this workflow is also "video" and would otherwise end in
  // the last branch with a single clip.
  if (scenario.id == "batch-video") {
    for (const ScenarioFixture& clip : {kTraffic, kBuses, kStream}) files.push_back(fixture(clip));
  } else if (scenario.media == "audio") {
    // One fetched MP3 and two made WAV files, stereo at 48000 Hz and mono at 22050 Hz, so the
    // batch mixes channel counts and rates.
    files.push_back(fixture(kMusic));
    files.push_back(made(synthesizeWav("Generated stereo melody.wav", 2, 48000)));
    files.push_back(made(synthesizeWav("Generated mono tone.wav", 1, 22050, true)));
  } else if (scenario.media == "images") {
    // No count means all three stills. The clamp keeps the index inside kStills: a count of 5
    // would still load three, and a negative one none.
    const int count = std::clamp(scenario.imageCount.value_or(3), 0, 3);
    for (int i = 0; i < count; ++i) files.push_back(fixture(kStills[i]));
  } else if (scenario.media == "mixed") {
    // The first two stills are cut from the traffic clip's scene at build time.
    files.push_back(fixture(kStills[0]));
    files.push_back(fixture(kStills[1]));
    files.push_back(fixture(kTraffic));
    files.push_back(made(synthesizeWav("Generated stereo melody.wav", 2, 48000)));
  } else {
    // Reached by the remaining video workflows, including "extract", which loads a video although
    // its result is sound.
    files.push_back(fixture(kTraffic));
  }
  return files;
}

std::vector<MediaFile> fetchScenarioFiles(const Scenario& scenario, const FixtureFetch& fetch) {
  std::vector<MediaFile> files;
  // The list is a temporary that lives until the loop ends, so made files can be moved out of it
  // without a copy.
  for (ScenarioFile& file : scenarioFiles(scenario)) {
    if (file.made) {
      files.push_back(std::move(*file.made));
      continue;
    }
    // Starts as a success, so a fetch that returns bytes and leaves the status alone is accepted.
    int status = 200;
    SharedBytes bytes = fetch(file.fixture->resource, status);
    // One bad file abandons the whole list: the throw drops the files gathered so far, so a
    // workflow is never loaded in part from here.
    if (!bytes || status < 200 || status > 299) {
      // Missing bytes are shown as 404 whatever status the fetch set. Bytes that came with a 500
      // are shown as 500.
      throw Failure("Fixture unavailable: " + file.fixture->name + " (" + std::to_string(bytes ? status : 404) + ")");
    }
    files.push_back(MediaFile{file.fixture->name, file.fixture->mediaType, std::move(bytes), 0});
  }
  return files;
}

void configureScenario(const Scenario& scenario, std::vector<SourceItem*>& items, const std::string& preferredAudio,
                       const KeepLayerFile& keepLayerFile) {
  const std::string& id = scenario.id;
  // Order matters inside the loop: the general still-image settings come first, the id branches
  // then overwrite what they need, and the cursor is set last.
  for (SourceItem* item : items) {
    OutputSettings& s = item->settings;
    const double duration = item->facts.duration;
    // Workflows with an assistant prompt keep the item's settings as they are, since the prompt is
    // meant to act on the original. The others start from an 800 px JPEG, including the stills in
    // "mixed"; video and audio items skip this.
    if (isStillImage(item->facts) && !scenario.assistPrompt) {
      s.format = OutputFormat::jpg;
      s.resizeMode = "width";
      s.width = 800;
      s.quality = 65;
    }
    // Changes only the size and fit, so the JPEG format and quality 65 from above remain.
    if (id == "square") {
      s.resizeMode = "both";
      s.width = 512;
      s.height = 512;
      s.fit = "cover";
    } else if (id == "images-gif") {
      // Replaces the JPEG format and the 800 px width just set for the still.
      s.format = OutputFormat::gif;
      s.resizeMode = "both";
      s.width = 320;
      s.height = 320;
      s.fit = "contain";
      s.gifColors = 128;
      s.gifDither = true;
      s.gifLoop = "forever";
    } else if (id == "gif") {
      s.format = OutputFormat::gif;
      s.resizeMode = "width";
      s.start = 0.5;
      // The end never passes the end of the clip: a 10-second clip is cut from 0.5 to 3.5, a
      // 2-second one from 0.5 to 2.
      s.end = std::min(3.5, duration);
      s.width = 400;
      s.gifFps = 10;
      s.gifColors = 128;
    } else if (id == "social") {
      s.resizeMode = "both";
      s.width = 360;
      s.height = 640;
      s.fit = "cover";
      s.start = 0.5;
      s.end = std::min(4.0, duration);
      s.quality = 60;
    } else if (id == "audio" || id == "extract") {
      // Anything but "m4a" or "ogg", including the empty text for no preferred encoder, gives WAV.
      s.format = preferredAudio == "m4a" ? OutputFormat::m4a : preferredAudio == "ogg" ? OutputFormat::ogg : OutputFormat::wav;
      s.audioPreset = "custom";
      s.audioBitrate = 64000;
      s.audioChannels = 1;
    }
    if (id == "social" || id == "gif") {
      // The layer's end is the full source duration, not the trimmed end set above.
      nlohmann::json headline = layerBase(duration);
      headline.update({{"kind", "text"}, {"name", "Example headline"}, {"text", "A moment in the city"}, {"size", 7},
                       {"color", "#ffffff"}, {"shadow", true}});
      // Assigning a new list replaces any layers the item already had, here and in the two
      // branches below.
      s.layers = std::vector<nlohmann::json>{headline};
    }
    // "replace-audio" needs the mute as well as its new layer, because its original soundtrack is
    // to be gone from the result.
    if (id == "strip-audio" || id == "replace-audio") s.mute = true;
    if (id == "replace-audio") {
      // The sound is handed to the caller for keeping, and the layer stores only the returned id
      // and name. It is made anew for each item, though this workflow loads just one clip.
      const LayerFileRef ref = keepLayerFile(synthesizeWav("Replacement stereo melody.wav", 2, 48000));
      nlohmann::json melody = layerBase(duration);
      melody.update({{"kind", "audio"}, {"name", "Replacement stereo melody"},
                     {"file", {{"id", ref.id}, {"name", ref.name}}}, {"mode", "replace"}, {"gain", 1}, {"offset", 0}});
      s.layers = std::vector<nlohmann::json>{melody};
    }
    if (id == "captions") {
      nlohmann::json captions = layerBase(duration);
      // The cues meet at 2 seconds, so the text changes there without a gap. Their times are fixed
      // and do not follow the clip's duration.
      captions.update({{"kind", "subtitles"}, {"name", "Example captions"}, {"size", 6}, {"color", "#ffffff"},
                       {"shadow", true},
                       {"cues", {{{"start", 0}, {"end", 2}, {"text", "A moment in the city"}},
                                 {{"start", 2}, {"end", 5}, {"text", "Watch the traffic go by"}}}}});
      s.layers = std::vector<nlohmann::json>{captions};
    }
    // Must come after the branches, which may move the start: "gif" and "social" put the cursor at
    // 0.5, while the others use the start the item already had.
    item->facts.cursor = s.start;
  }
}

}  // namespace corvelo
