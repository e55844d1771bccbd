#include "engine/mp3/lame_encoder.hpp"

#include <lame/lame.h>

#include <cstdarg>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

// The library's chatter is not for our users' terminals.
void quiet(const char*, va_list) {}

// Makes room for `bound` more bytes at the end of `out` and returns where
// they start; the caller trims the unused rest.
unsigned char* room(Bytes& out, std::size_t bound) {
  const std::size_t used = out.size();
  out.resize(used + bound);
  return out.data() + used;
}

void keep(Bytes& out, std::size_t bound, int made) {
  if (made < 0) throw Failure("MP3 encoding failed.");
  out.resize(out.size() - bound + static_cast<std::size_t>(made));
}

}  // namespace

void LameEncoder::Close::operator()(lame_global_struct* flags) const { lame_close(flags); }

LameEncoder::LameEncoder(int channels, int rate, int kilobitsPerSecond) : lame_(lame_init()) {
  if (!lame_) throw Failure("The MP3 encoder could not be loaded.");
  lame_t lame = lame_.get();
  lame_set_msgf(lame, quiet);
  lame_set_debugf(lame, quiet);
  lame_set_num_channels(lame, channels);
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_VBR(lame, vbr_off);
  lame_set_brate(lame, kilobitsPerSecond);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  if (lame_init_params(lame) < 0) throw Failure("The MP3 encoder does not accept these settings.");
}

void LameEncoder::encode(const float* left, const float* right, int frames, Bytes& out) {
  // The library's own worst case for one call.
  const std::size_t bound = static_cast<std::size_t>(frames) * 5 / 4 + 7200;
  unsigned char* at = room(out, bound);
  keep(out, bound,
       lame_encode_buffer_ieee_float(lame_.get(), left, right, frames, at, static_cast<int>(bound)));
}

void LameEncoder::flush(Bytes& out) {
  const std::size_t bound = 7200;
  unsigned char* at = room(out, bound);
  keep(out, bound, lame_encode_flush(lame_.get(), at, static_cast<int>(bound)));
}

}  // namespace corvelo
