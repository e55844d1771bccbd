/*
 * Translates libavcodec's codec ids into this program's own names through a single switch, where
 * an id without a case gives nullopt. The names do not always follow the library's: H.264 becomes
 * "avc" and mu-law PCM becomes "ulaw".
 */
#include "engine/probe/codec_names.hpp"

namespace corvelo {

std::optional<std::string> codecNameOf(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264: return "avc";
    case AV_CODEC_ID_HEVC: return "hevc";
    case AV_CODEC_ID_VP8: return "vp8";
    case AV_CODEC_ID_VP9: return "vp9";
    case AV_CODEC_ID_AV1: return "av1";
    case AV_CODEC_ID_PRORES: return "prores";
    case AV_CODEC_ID_AAC: return "aac";
    case AV_CODEC_ID_OPUS: return "opus";
    case AV_CODEC_ID_MP3: return "mp3";
    case AV_CODEC_ID_VORBIS: return "vorbis";
    case AV_CODEC_ID_FLAC: return "flac";
    case AV_CODEC_ID_AC3: return "ac3";
    case AV_CODEC_ID_EAC3: return "eac3";
    case AV_CODEC_ID_DTS: return "dts";
    case AV_CODEC_ID_TRUEHD: return "truehd";
    case AV_CODEC_ID_PCM_MULAW: return "ulaw";
    case AV_CODEC_ID_PCM_ALAW: return "alaw";
    // Among the multi-byte PCM formats little-endian is the unmarked form and big-endian adds
    // "be", so the 16-bit pair gives "pcm-s16" and "pcm-s16be". The 8-bit formats at the end have
    // no byte order to tell apart.
    case AV_CODEC_ID_PCM_S16LE: return "pcm-s16";
    case AV_CODEC_ID_PCM_S16BE: return "pcm-s16be";
    case AV_CODEC_ID_PCM_S24LE: return "pcm-s24";
    case AV_CODEC_ID_PCM_S24BE: return "pcm-s24be";
    case AV_CODEC_ID_PCM_S32LE: return "pcm-s32";
    case AV_CODEC_ID_PCM_S32BE: return "pcm-s32be";
    case AV_CODEC_ID_PCM_F32LE: return "pcm-f32";
    case AV_CODEC_ID_PCM_F32BE: return "pcm-f32be";
    case AV_CODEC_ID_PCM_F64LE: return "pcm-f64";
    case AV_CODEC_ID_PCM_F64BE: return "pcm-f64be";
    case AV_CODEC_ID_PCM_U8: return "pcm-u8";
    case AV_CODEC_ID_PCM_S8: return "pcm-s8";
    default: return std::nullopt;
  }
}

}  // namespace corvelo
