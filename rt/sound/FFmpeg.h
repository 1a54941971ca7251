#pragma once
// FFmpeg: the functions of FFmpeg's libraries (libavformat, libavcodec, libavutil,
// libswresample, libswscale), opened with dlopen when media is first used rather than by the
// dynamic loader at the program's start: with their codecs and formats they bring well over a
// hundred libraries of their own, which a start that plays nothing never needs.
//
// Code that decodes checks FFmpeg::load() where its work begins (a demuxer, a resampler or a
// scaler is made) and fails as for a source it cannot open when the libraries are missing;
// past that point it calls through ffmpeg(). The table is filled once, on any thread.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <string>

// Every function of the libraries that the runtime calls (inline helpers such as av_q2d are
// the headers' own and need no library).
#define PARLO_FFMPEG_FUNCTIONS(F)                                                                                    \
  F(av_channel_layout_compare)                                                                                       \
  F(av_channel_layout_copy)                                                                                          \
  F(av_channel_layout_default)                                                                                       \
  F(av_channel_layout_uninit)                                                                                        \
  F(av_dict_free)                                                                                                    \
  F(av_dict_set)                                                                                                     \
  F(av_find_best_stream)                                                                                             \
  F(av_find_input_format)                                                                                            \
  F(av_frame_alloc)                                                                                                  \
  F(av_frame_free)                                                                                                   \
  F(av_frame_unref)                                                                                                  \
  F(av_free)                                                                                                         \
  F(av_freep)                                                                                                        \
  F(av_guess_frame_rate)                                                                                             \
  F(av_log_set_level)                                                                                                \
  F(av_malloc)                                                                                                       \
  F(av_max_alloc)                                                                                                    \
  F(av_packet_alloc)                                                                                                 \
  F(av_packet_free)                                                                                                  \
  F(av_packet_unref)                                                                                                 \
  F(av_read_frame)                                                                                                   \
  F(av_strdup)                                                                                                       \
  F(av_strerror)                                                                                                     \
  F(avcodec_alloc_context3)                                                                                          \
  F(avcodec_find_decoder)                                                                                            \
  F(avcodec_flush_buffers)                                                                                           \
  F(avcodec_free_context)                                                                                            \
  F(avcodec_open2)                                                                                                   \
  F(avcodec_parameters_to_context)                                                                                   \
  F(avcodec_receive_frame)                                                                                           \
  F(avcodec_send_packet)                                                                                             \
  F(avformat_alloc_context)                                                                                          \
  F(avformat_close_input)                                                                                            \
  F(avformat_find_stream_info)                                                                                       \
  F(avformat_index_get_entries_count)                                                                                \
  F(avformat_index_get_entry)                                                                                        \
  F(avformat_open_input)                                                                                             \
  F(avformat_seek_file)                                                                                              \
  F(avio_alloc_context)                                                                                              \
  F(avio_context_free)                                                                                               \
  F(avio_size)                                                                                                       \
  F(swr_alloc_set_opts2)                                                                                             \
  F(swr_convert)                                                                                                     \
  F(swr_free)                                                                                                        \
  F(swr_get_out_samples)                                                                                             \
  F(swr_init)                                                                                                        \
  F(sws_freeContext)                                                                                                 \
  F(sws_getContext)                                                                                                  \
  F(sws_scale)

namespace rt {

struct FFmpeg {
#define PARLO_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  PARLO_FFMPEG_FUNCTIONS(PARLO_FFMPEG_POINTER)
#undef PARLO_FFMPEG_POINTER

  // Opens the libraries on the first call; null when one of them, or one of the functions,
  // cannot be had (why() says what).
  static const FFmpeg* load();
  static std::string why();

  // The largest block the libraries may allocate at once. A few bytes of a file can claim a
  // tag, a metadata block or a frame of hundreds of megabytes, which the demuxers allocate
  // before reading it; past this the library fails the allocation and the file fails to open.
  // It holds the largest picture a video may have (4096 x 4096 at 4 bytes a pixel) with room.
  static constexpr std::size_t kMaxAllocation = std::size_t(96) << 20;
};

// The functions, for code past its FFmpeg::load() check. Without the libraries the process
// ends with the reason, as the dynamic loader would have ended it at the start.
const FFmpeg& ffmpeg();

}  // namespace rt
