#pragma once
// Changes the sample rate of planar float audio by linear interpolation
// between neighbouring source samples, block by block.
#include <cstdint>
#include <vector>

namespace corvelo {

class LinearResampler {
 public:
  LinearResampler(int channels, int sourceRate, int outputRate);

  // Resamples `count` samples per channel (one pointer per channel) and
  // appends the output samples that both neighbours allow to `out`.
  void push(const float* const* planes, int count, std::vector<std::vector<float>>& out);
  // Appends the tail: the output reaches round(input length × rate ratio),
  // holding the last source sample where the next one is missing.
  void finish(std::vector<std::vector<float>>& out);

 private:
  void emit(std::int64_t upTo, const float* const* planes, std::vector<std::vector<float>>& out);

  int channels_;
  std::int64_t sourceRate_;
  std::int64_t outputRate_;
  std::vector<float> last_;      // the last source sample of the previous block, per channel
  std::int64_t consumed_ = 0;    // source samples before the current block
  std::int64_t produced_ = 0;    // output samples so far
};

}  // namespace corvelo
