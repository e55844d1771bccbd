// libFuzzer target for layer records: any bytes that parse as JSON are read
// as a layer list (kinds, times, positions, colours, text, cues), as the
// page's and the command line's layer settings are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"
#include "engine/layers/layer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  std::vector<nlohmann::json> records;
  if (json.is_array()) {
    records.assign(json.begin(), json.end());
  } else {
    records.push_back(json);
  }
  try {
    const auto layers = corvelo::readLayers(records);
    for (const auto& layer : layers) corvelo::layerKindName(layer.kind);
  } catch (const corvelo::Failure&) {
  } catch (const nlohmann::json::exception&) {
    // A wrong type inside a record is refused with the library's message.
  }
  return 0;
}
