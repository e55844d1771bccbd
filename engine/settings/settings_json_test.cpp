/*
 * Checks the JSON form of settings and changes in both directions. Whole records are compared with
 * literal JSON and sent through a round trip, once as a JSON value and once as text. Malformed
 * records are built by spoiling one field of a valid one, and the exact sentence is compared, so
 * rewording a message in the reader means updating the table here. The last test follows the three
 * states of a change: set, cleared and left alone.
 */
#include "engine/settings/settings_json.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {
namespace {

using nlohmann::json;

TEST(SettingsJson, WritesTheRecordsOwnFieldsAndOmitsAbsentOnes) {
  // JSON equality treats 640 and 640.0 as equal, so this comparison cannot tell integers from
  // doubles; the search in the dumped text below does that.
  EXPECT_EQ(toJson(defaultSettings(12.5, 1920)), json::parse(R"({
    "format": "webm", "start": 0, "end": 12.5, "resizeMode": "original", "width": 1080,
    "fit": "contain", "quality": 75, "mute": false, "gifFps": 10, "gifColors": 256,
    "gifLoop": "forever", "gifRepeat": 1, "gifDither": true
  })"));
  // Whole numbers stay integers in the text, for the view and for people.
  EXPECT_EQ(toJson(defaultSettings(3, 640)).dump().find("640.0"), std::string::npos);
}

// Each field gets a value different from its default, so one that is dropped in writing or reading
// shows up in the comparison. A new field needs a line here to be covered.
TEST(SettingsJson, EveryFieldRoundTrips) {
  OutputSettings settings = defaultSettings(7.25, 1280);
  settings.format = OutputFormat::avif;
  settings.start = 0.5;
  // Absent differs from the default "original", so this passes only if the reader actively clears
  // the field.
  settings.resizeMode.reset();
  settings.width = 321.5;
  settings.height = 240;
  settings.fit = "cover";
  // An explicit false must not come back as absent.
  settings.preventUpscale = false;
  settings.aspectLocked = true;
  // Has no finite decimal form, so the text round trip also tests that enough digits are written.
  settings.aspectRatio = 4.0 / 3;
  settings.quality = 50.5;
  settings.webpLossless = true;
  settings.videoBitrateMode = "custom";
  settings.videoBitrate = 1'000'000;
  settings.audioPreset = "high";
  settings.audioBitrate = 256'000;
  settings.audioSampleRate = 44'100;
  settings.audioChannels = 1;
  settings.mute = true;
  settings.gifFps = 12;
  settings.gifColors = 64;
  settings.gifLoop = "repeat";
  settings.gifRepeat = 3;
  settings.gifDither = false;
  settings.gifZoom = 1.5;
  settings.imageMode = "sequence";
  settings.framePosition = "number";
  settings.frameTime = 1.25;
  settings.frameNumber = 30;
  settings.sequenceFps = 0.5;
  settings.iconSizes = std::vector<double>{16, 256};
  settings.iconFit = "cover";
  settings.outputBackground = OutputBackground{"#ff0000", true};
  settings.colorEdit = json{{"mode", "replace"}, {"source", "#ffffff"}, {"tolerance", 8}};
  // The nested "future" entry shows that layer objects are carried whole, without their fields
  // being interpreted.
  settings.layers = std::vector<json>{
      json{{"kind", "text"}, {"enabled", true}, {"text", "Hi"}, {"future", {{"x", 1}}}}};

  const json written = toJson(settings);
  EXPECT_FALSE(written.contains("resizeMode"));
  EXPECT_EQ(settingsFromJson(written), settings);
  // The second trip goes through text, where number formatting and parsing could change a value.
  EXPECT_EQ(settingsFromJson(json::parse(written.dump())), settings);
}

TEST(SettingsJson, NullOptionalFieldsReadAsAbsent) {
  json record = toJson(defaultSettings(1, 640));
  // A null is read just like a missing key, though the writer itself leaves absent fields out.
  record["height"] = nullptr;
  record["layers"] = nullptr;
  const OutputSettings settings = settingsFromJson(record);
  EXPECT_FALSE(settings.height.has_value());
  EXPECT_FALSE(settings.layers.has_value());
}

TEST(SettingsJson, RefusesMalformedRecordsWithASentence) {
  struct Case {
    const char* field;
    json value;  // replaces the field of a valid record; absent json removes it
    const char* message;
  };
  // The sentence names the innermost field at fault, as in "outputBackground.color". The "widht"
  // row adds a key while the correct width stays, so only the unknown name can be the cause.
  const Case cases[] = {
      {"format", "mov", "\"mov\" is not an output format."},
      {"format", 4, "The output setting \"format\" must be a format name."},
      {"format", json(), "The output settings lack \"format\"."},
      {"width", "1280", "The output setting \"width\" must be a number."},
      {"height", true, "The output setting \"height\" must be a number."},
      {"mute", 1, "The output setting \"mute\" must be true or false."},
      {"gifLoop", 0, "The output setting \"gifLoop\" must be text."},
      {"iconSizes", json::array({16, "32"}), "The output setting \"iconSizes\" must be a list of numbers."},
      {"iconSizes", 16, "The output setting \"iconSizes\" must be a list of numbers."},
      {"layers", json::array({1}), "The output setting \"layers\" must be a list of layer objects."},
      {"layers", json::object(), "The output setting \"layers\" must be a list of layer objects."},
      {"colorEdit", "none", "The output setting \"colorEdit\" must be an object."},
      {"outputBackground", json{{"color", 255}},
       "The output setting \"outputBackground.color\" must be text."},
      {"outputBackground", json{{"transparent", true}},
       "The output setting \"outputBackground.color\" must be text."},
      {"outputBackground", json{{"color", "#000000"}, {"transparent", "yes"}},
       "The output setting \"outputBackground.transparent\" must be true or false."},
      {"outputBackground", json{{"color", "#000000"}, {"alpha", 1}},
       "\"alpha\" is not a field of outputBackground."},
      {"widht", 100, "\"widht\" is not an output setting."},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so that every record holds a single fault.
    json record = toJson(defaultSettings(1, 640));
    if (c.value.is_null()) record.erase(c.field);
    else record[c.field] = c.value;
    try {
      settingsFromJson(record);
      // Reached only if the reader accepted the record; the dump shows which one.
      ADD_FAILURE() << "accepted " << record.dump();
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.message) << c.field << ": " << c.value.dump();
    }
  }
  // The last entry, json(), is null. All three are refused before any field is looked up.
  for (const json& notAnObject : {json::array(), json("webm"), json()}) {
    EXPECT_THROW(settingsFromJson(notAnObject), Failure) << notAnObject.dump();
  }
}

TEST(SettingsJson, ChangesSetClearOrLeaveFields) {
  const SettingsChange change =
      settingsChangeFromJson(json::parse(R"({"format": "mp4", "width": 1280, "height": null})"));
  EXPECT_EQ(change.format, OutputFormat::mp4);
  EXPECT_EQ(change.width, 1280);
  // The outer level says the change touches the height, and the inner one that it clears it. An
  // assertion is needed because the next line dereferences the outer level.
  ASSERT_TRUE(change.height.has_value());
  EXPECT_FALSE(change.height->has_value()) << "null clears";
  EXPECT_FALSE(change.quality.has_value());
  EXPECT_FALSE(change.aspectRatio.has_value());

  // Cleared and untouched fields must stay distinct on the way back: height as null, quality with
  // no key at all.
  EXPECT_EQ(settingsChangeFromJson(toJson(change)), change);
  EXPECT_EQ(toJson(change), json::parse(R"({"format": "mp4", "width": 1280, "height": null})"));

  // In turn: null for a field that cannot be cleared, a wrong type, and an unknown name.
  for (const char* text : {R"({"width": null})", R"({"mute": "no"})", R"({"formats": "mp4"})"}) {
    EXPECT_THROW(settingsChangeFromJson(json::parse(text)), Failure) << text;
  }
  try {
    settingsChangeFromJson(json::parse(R"({"quality": null})"));
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "The output setting \"quality\" cannot be cleared.");
  }
}

}  // namespace
}  // namespace corvelo
