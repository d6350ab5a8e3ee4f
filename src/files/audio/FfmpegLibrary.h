#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "foundation/text/String.h"

namespace velmora {

// FFmpeg is opened when the first file needs it, not linked: a host that
// only plays an instrument never maps its libraries (with their video
// codecs). The functions the reader calls, by their own names.
struct TFfmpegApi {
#define VELMORA_FFMPEG_FUNCTIONS(X) \
  X(av_find_best_stream)            \
  X(av_frame_alloc)                 \
  X(av_frame_free)                  \
  X(av_frame_unref)                 \
  X(av_get_bytes_per_sample)        \
  X(av_get_packed_sample_fmt)       \
  X(av_log_set_level)               \
  X(av_packet_alloc)                \
  X(av_packet_free)                 \
  X(av_packet_unref)                \
  X(av_read_frame)                  \
  X(av_rescale)                     \
  X(av_rescale_q)                   \
  X(av_sample_fmt_is_planar)        \
  X(av_seek_frame)                  \
  X(avcodec_alloc_context3)         \
  X(avcodec_flush_buffers)          \
  X(avcodec_free_context)           \
  X(avcodec_open2)                  \
  X(avcodec_parameters_to_context)  \
  X(avcodec_receive_frame)          \
  X(avcodec_send_packet)            \
  X(avformat_close_input)           \
  X(avformat_find_stream_info)      \
  X(avformat_open_input)
#define VELMORA_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_POINTER)
#undef VELMORA_FFMPEG_POINTER
};

// The libraries of the FFmpeg the module was built with, each after those
// it needs.
extern const char* const kFfmpegLibraries[3];

// The API, opened at the first call (thread-safe); null when a library or
// a function is missing, with the reason in FfmpegLoadError.
const TFfmpegApi* LoadedFfmpeg();
// What failed the load, for the user: "Reading this file needs
// libavformat.so.59, which could not be loaded: ...".
TString FfmpegLoadError();

}  // namespace velmora
