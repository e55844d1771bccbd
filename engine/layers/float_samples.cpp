/*
 * Turns a decoded block into float planes. blockToFloatPlanes sizes and silences the planes and
 * picks the sample type; convert then walks the planar or interleaved data and scales the values
 * through toFloat.
 */
#include "engine/layers/float_samples.hpp"

#include <cstdint>

namespace corvelo {
namespace {

template <class Sample>
float toFloat(Sample value) {
  // Unsigned 8-bit sound rests at 128: 0 becomes -1, 128 becomes 0 and 255 becomes 127 / 128,
  // about 0.992.
  if constexpr (std::is_same_v<Sample, std::uint8_t>) return (static_cast<int>(value) - 128) / 128.0f;
  if constexpr (std::is_same_v<Sample, std::int16_t>) return value / 32768.0f;
  if constexpr (std::is_same_v<Sample, std::int32_t>) return static_cast<float>(value / 2147483648.0);
  if constexpr (std::is_same_v<Sample, std::int64_t>) return static_cast<float>(value / 9223372036854775808.0);
  // Float and double samples pass unscaled, so values outside -1 to 1 survive here.
  return static_cast<float>(value);
}

template <class Sample>
void convert(const AVFrame& block, bool planar, std::vector<std::vector<float>>& planes) {
  const int channels = block.ch_layout.nb_channels;
  const int count = block.nb_samples;
  for (int c = 0; c < channels; ++c) {
    float* out = planes[c].data();
    if (planar) {
      // extended_data is used because data has room for only eight plane pointers, while a planar
      // block may have more channels.
      const auto* in = reinterpret_cast<const Sample*>(block.extended_data[c]);
      for (int i = 0; i < count; ++i) out[i] = toFloat(in[i]);
    } else {
      const auto* in = reinterpret_cast<const Sample*>(block.extended_data[0]) + c;
      // Sample i of channel c sits at i * channels + c: in stereo, frame 3 of the second channel
      // is element 7. Widening i first keeps the product from overflowing int.
      for (int i = 0; i < count; ++i) out[i] = toFloat(in[static_cast<std::ptrdiff_t>(i) * channels]);
    }
  }
}

}  // namespace

void blockToFloatPlanes(const AVFrame& block, std::vector<std::vector<float>>& planes) {
  const int channels = block.ch_layout.nb_channels;
  planes.resize(static_cast<std::size_t>(channels));
  // Zeroing also clears samples left from an earlier block, so a format that reaches the default
  // case below gives silence and not old sound.
  for (auto& plane : planes) plane.assign(static_cast<std::size_t>(block.nb_samples), 0.0f);
  const auto format = static_cast<AVSampleFormat>(block.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  // The packed form folds the planar and interleaved variants of a type into one case; the planar
  // flag keeps them apart.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: convert<std::uint8_t>(block, planar, planes); break;
    case AV_SAMPLE_FMT_S16: convert<std::int16_t>(block, planar, planes); break;
    case AV_SAMPLE_FMT_S32: convert<std::int32_t>(block, planar, planes); break;
    case AV_SAMPLE_FMT_S64: convert<std::int64_t>(block, planar, planes); break;
    case AV_SAMPLE_FMT_FLT: convert<float>(block, planar, planes); break;
    case AV_SAMPLE_FMT_DBL: convert<double>(block, planar, planes); break;
    default: break;
  }
}

}  // namespace corvelo
