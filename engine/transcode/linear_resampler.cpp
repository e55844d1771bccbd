#include "engine/transcode/linear_resampler.hpp"

namespace corvelo {

LinearResampler::LinearResampler(int channels, int sourceRate, int outputRate)
    : channels_(channels), sourceRate_(sourceRate), outputRate_(outputRate), last_(static_cast<std::size_t>(channels), 0.f) {}

// Output sample n sits at source position n × sourceRate ÷ outputRate. It is
// produced while its right neighbour index is below `upTo`; the left neighbour
// may be the last sample of the previous block.
void LinearResampler::emit(std::int64_t upTo, const float* const* planes,
                           std::vector<std::vector<float>>& out) {
  auto sample = [&](int channel, std::int64_t index) -> float {
    if (index < consumed_) return last_[static_cast<std::size_t>(channel)];
    return planes[channel][index - consumed_];
  };
  while (true) {
    const std::int64_t position = produced_ * sourceRate_;
    const std::int64_t left = position / outputRate_;
    if (left + 1 >= upTo) break;
    const float fraction = static_cast<float>(position % outputRate_) / static_cast<float>(outputRate_);
    for (int c = 0; c < channels_; ++c) {
      const float a = sample(c, left);
      const float b = sample(c, left + 1);
      out[static_cast<std::size_t>(c)].push_back(a + (b - a) * fraction);
    }
    ++produced_;
  }
}

void LinearResampler::push(const float* const* planes, int count, std::vector<std::vector<float>>& out) {
  if (count <= 0) return;
  out.resize(static_cast<std::size_t>(channels_));
  emit(consumed_ + count, planes, out);
  for (int c = 0; c < channels_; ++c) last_[static_cast<std::size_t>(c)] = planes[c][count - 1];
  consumed_ += count;
}

void LinearResampler::finish(std::vector<std::vector<float>>& out) {
  out.resize(static_cast<std::size_t>(channels_));
  // round-half-up of consumed × outputRate ÷ sourceRate, in integers
  const std::int64_t total = (2 * consumed_ * outputRate_ + sourceRate_) / (2 * sourceRate_);
  // Past the end every neighbour is the last sample.
  while (produced_ < total) {
    for (int c = 0; c < channels_; ++c) out[static_cast<std::size_t>(c)].push_back(last_[static_cast<std::size_t>(c)]);
    ++produced_;
  }
}

}  // namespace corvelo
