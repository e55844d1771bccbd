/*
 * Checks layer validation through its JSON overload. Each case starts from a valid text or audio
 * record, changes a field or two, and compares the failure sentence with the expected one, an
 * empty string meaning the layer passes. Cases with two broken rules pin down the order of the
 * checks, and the second test covers the layer count and disabled layers.
 */
#include "engine/layers/layer_checks.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

using json = nlohmann::json;

// A valid record that has both an anchor and x and y, so removing the anchor alone turns it into a
// valid manually placed layer.
json textLayer() {
  return {{"id", "t"},      {"kind", "text"},    {"enabled", true},   {"start", 0},  {"end", 4},
          {"anchor", "bottom-center"}, {"padding", 5}, {"x", 50}, {"y", 90}, {"opacity", 1},
          {"text", "Hi"},   {"size", 6},         {"color", "#ffffff"}, {"shadow", true}};
}

json audioLayer() {
  return {{"kind", "audio"}, {"start", 1}, {"end", 3}, {"gain", 0.5}, {"mode", "mix"}, {"offset", 0}};
}

std::string failureOf(const std::vector<json>& layers) {
  try {
    validateLayers(layers);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

// Sets one field on a copy, or removes it when the value is null, so null cases here test a
// missing field, not a null one. The copy is returned, so calls can be nested to change several
// fields.
json with(json layer, const char* field, json value) {
  if (value.is_null()) {
    layer.erase(field);
  } else {
    layer[field] = std::move(value);
  }
  return layer;
}

TEST(ValidateLayers, EachBrokenRuleFailsWithItsSentence) {
  // Keeps the text record's size of 6, which image layers are not checked for.
  json image = with(with(textLayer(), "kind", "image"), "width", 25);
  // Without the anchor, x 50 and y 90 now have to be within 0–100.
  json manual = with(textLayer(), "anchor", nullptr);
  const std::string times = "Layer end must be after its start.";
  const std::string audio = "Invalid audio layer volume or offset.";
  const std::string place = "Invalid layer position or opacity.";
  struct Case {
    json layer;
    std::string failure;
  } cases[] = {
      {textLayer(), ""},
      {audioLayer(), ""},
      {image, ""},
      {manual, ""},
      {with(textLayer(), "end", 0), times},
      {with(textLayer(), "start", -0.5), times},
      {with(textLayer(), "start", nullptr), times},
      {with(textLayer(), "end", "4"), times},
      {with(audioLayer(), "gain", 2.01), audio},
      {with(audioLayer(), "gain", 2), ""},
      {with(audioLayer(), "offset", -1), audio},
      {with(audioLayer(), "offset", nullptr), audio},
      // An audio layer is not held to the visual rules.
      {with(audioLayer(), "size", 99), ""},
      {with(textLayer(), "anchor", "bottom-middle"), "Choose a valid layer position."},
      {with(textLayer(), "padding", 26), "Layer padding must be 0–25%."},
      {with(textLayer(), "padding", nullptr), ""},
      {with(textLayer(), "opacity", 1.5), place},
      // x and y count only without an anchor.
      {with(textLayer(), "x", 140), ""},
      {with(manual, "x", 140), place},
      {with(manual, "y", nullptr), place},
      {with(image, "width", 0.5), "Image width must be 1–100%."},
      {with(image, "size", 99), ""},
      {with(textLayer(), "size", 40), "Text size must be 1–30% of frame height."},
      {with(with(textLayer(), "kind", "subtitles"), "size", 0), "Text size must be 1–30% of frame height."},
      // The anchor is checked before the padding, the padding before the opacity.
      {with(with(textLayer(), "anchor", "up"), "padding", 99), "Choose a valid layer position."},
      {with(with(textLayer(), "padding", 99), "opacity", 9), "Layer padding must be 0–25%."},
      {with(textLayer(), "kind", "caption"), "Choose a layer kind: text, image, subtitles or audio."},
  };
  // The record is printed on a mismatch, since the cases have no names.
  for (const Case& c : cases) EXPECT_EQ(failureOf({c.layer}), c.failure) << c.layer.dump();
}

TEST(ValidateLayers, CountsEveryLayerAndChecksDisabledOnes) {
  EXPECT_EQ(failureOf({}), "");
  // Twelve is the most allowed; the thirteenth fails although every layer is disabled.
  std::vector<json> twelve(12, with(textLayer(), "enabled", false));
  EXPECT_EQ(failureOf(twelve), "");
  twelve.push_back(with(textLayer(), "enabled", false));
  EXPECT_EQ(failureOf(twelve), "Use at most 12 layers.");
  // The first layer is valid, so the failure has to come from the disabled second one.
  EXPECT_EQ(failureOf({textLayer(), with(with(textLayer(), "enabled", false), "size", 31)}),
            "Text size must be 1–30% of frame height.");
}

}  // namespace
}  // namespace corvelo
