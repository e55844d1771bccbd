/*
 * Takes a colour edit from its JSON record to the distances and colours the pixel pass works with.
 * Reading leaves refusal to checkColorEdit: a field of the wrong type is carried along as a value
 * that cannot pass. Writing goes the other way, from the typed record back to JSON, without
 * checking it.
 */
#include "engine/color/color_edit.hpp"

#include <cmath>
#include <limits>

#include "engine/failure.hpp"
#include "engine/math/hex_digit.hpp"

namespace corvelo {
namespace {

const nlohmann::json* presentField(const nlohmann::json& record, const char* name) {
  const auto found = record.find(name);
  if (found == record.end() || found->is_null()) return nullptr;
  return &*found;
}

// A non-string keeps its JSON text, which never reads as a colour or a mode
// ("5", "true", "{}").
std::optional<std::string> textField(const nlohmann::json& record, const char* name) {
  const nlohmann::json* value = presentField(record, name);
  if (!value) return std::nullopt;
  return value->is_string() ? value->get<std::string>() : value->dump();
}

// A non-number reads as NaN, which the range check refuses.
std::optional<double> numberField(const nlohmann::json& record, const char* name) {
  const nlohmann::json* value = presentField(record, name);
  if (!value) return std::nullopt;
  return value->is_number() ? value->get<double>() : std::numeric_limits<double>::quiet_NaN();
}

bool isPercent(double value) { return std::isfinite(value) && value >= 0 && value <= 100; }

}  // namespace

ColorEdit colorEditFromJson(const nlohmann::json& record) {
  if (!record.is_object()) return {};
  return ColorEdit{textField(record, "mode"), textField(record, "source"), textField(record, "replacement"),
                   numberField(record, "tolerance"), numberField(record, "feather")};
}

// A field read from the wrong type is not restored to that type: a `source` of 5 was kept as text
// and is written as "5".
nlohmann::json colorEditToJson(const ColorEdit& edit) {
  nlohmann::json record = nlohmann::json::object();
  if (edit.mode) record["mode"] = *edit.mode;
  if (edit.source) record["source"] = *edit.source;
  if (edit.replacement) record["replacement"] = *edit.replacement;
  if (edit.tolerance) record["tolerance"] = *edit.tolerance;
  if (edit.feather) record["feather"] = *edit.feather;
  return record;
}

std::optional<Rgb> readSixDigitColor(const std::string& text) {
  // The length is tested first, so text[0] and the six digit reads below stay within the string,
  // even for empty text.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int digits[6];
  for (int i = 0; i < 6; ++i) {
    digits[i] = hexDigitValue(text[i + 1]);
    if (digits[i] < 0) return std::nullopt;
  }
  // The first digit of a pair counts sixteens: "1a" gives 1 × 16 + 10 = 26, and "ff" gives 255,
  // the most a byte holds.
  return Rgb{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
             static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
             static_cast<std::uint8_t>(digits[4] * 16 + digits[5])};
}

std::optional<ColorMatch> checkColorEdit(const ColorEdit& edit) {
  const std::string mode = edit.mode.value_or("none");
  // Leaves before the other fields are looked at, so an edit that is switched off is not refused
  // for a bad colour left in it.
  if (mode == "none") return std::nullopt;

  const std::optional<Rgb> source = edit.source ? readSixDigitColor(*edit.source) : std::nullopt;
  // The default passes through the same parser, so an empty `replacement` here means bad text; an
  // empty `source` may also mean an absent one.
  const std::optional<Rgb> replacement = readSixDigitColor(edit.replacement.value_or("#000000"));
  if (!source || !replacement) throw Failure(kInvalidEditColorText);

  const double tolerance = edit.tolerance.value_or(8);
  const double feather = edit.feather.value_or(0);
  if (!isPercent(tolerance) || !isPercent(feather)) throw Failure(kInvalidToleranceText);

  ColorMatch match;
  // The names match exactly, case included, so "Replace" becomes unsupported.
  match.mode = mode == "transparent" ? ColorEditMode::transparent
               : mode == "replace"   ? ColorEditMode::replace
                                     : ColorEditMode::unsupported;
  match.source = *source;
  match.replacement = *replacement;
  // The default tolerance of 8 gives 8 / 100 × 441.673, a radius of about 35.33.
  match.radius = tolerance / 100 * kLargestRgbDistance;
  match.edgeWidth = feather / 100 * kLargestRgbDistance;
  return match;
}

}  // namespace corvelo
