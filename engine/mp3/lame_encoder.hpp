#pragma once
// One LAME (libmp3lame) encoder set up for constant-bitrate MP3 without the
// LAME information frame and without ID3 tags; every other setting is the
// library's default.
#include <memory>

#include "engine/bytes.hpp"

struct lame_global_struct;

namespace corvelo {

class LameEncoder {
 public:
  // Input and output run at `rate` Hz. Fails when the library refuses the
  // settings.
  LameEncoder(int channels, int rate, int kilobitsPerSecond);

  // Encodes `frames` frames of float samples in −1..1 (`right` is not read
  // for one channel) and appends the bytes made so far to `out`.
  void encode(const float* left, const float* right, int frames, Bytes& out);
  // Encodes what the library still holds and appends the last bytes.
  void flush(Bytes& out);

 private:
  struct Close {
    void operator()(lame_global_struct* flags) const;
  };
  std::unique_ptr<lame_global_struct, Close> lame_;
};

}  // namespace corvelo
