/*
 * Reads audio through FFmpeg's demuxer and decoder, which hand out frames in order, and offers it
 * as a stream that can be read from any position. TDirectShowAudioFile owns a decoder and a thin
 * stream over it, plus a second pair for the overview. A read goes from the stream to ReadFrames
 * and ReadSamples, which copy out of one held frame and call DecodeNext or SeekTo when it doesn't
 * cover the position. Open has to succeed first: it decodes the first frame, which fixes the kind,
 * channel count and rate for the rest.
 */
#include "files/audio/DirectShowAudioFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "files/audio/FfmpegLibrary.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;  // 100-ns units
constexpr int kLargestBlockFrames = 16384;

// FFmpeg's result codes are negative; users see them as their 32 bits in
// lowercase hexadecimal.
TString CodeText(int code) {
  // The cast to unsigned keeps the two's complement bits: -2 becomes "fffffffe".
  char text[16];
  std::snprintf(text, sizeof(text), "%x", uint32_t(code));
  TString result;
  return result.FromMultiByte(text);
}

[[noreturn]] void ThrowStep(const char16_t* text, int code) {
  throw TReadableException(TString::Format(TString(text), CodeText(code)));
}

[[noreturn]] void ThrowStep(const char16_t* text) { throw TReadableException(TString(text)); }

// The libraries, once a decoder's Open found them loaded.
const TFfmpegApi& Av() { return *LoadedFfmpeg(); }

// FFmpeg reports damaged data on stderr; the reader's own failures say
// what matters.
void QuietFfmpegLog() {
  static std::once_flag once;
  // The log level is global to the process, so once is enough. The libraries must already be
  // loaded here, which Open checks first.
  std::call_once(once, [] { Av().av_log_set_level(AV_LOG_QUIET); });
}

TSampleFormatKind KindOfFrame(int format, int rawBits) {
  // Planar and packed variants map to the same kind, as HoldFrame interleaves planar data anyway.
  // FFmpeg has no 24-bit format: such samples come as 32-bit words, and only the raw bit count
  // tells them apart.
  switch (Av().av_get_packed_sample_fmt(AVSampleFormat(format))) {
    case AV_SAMPLE_FMT_U8: return kUInt8;
    case AV_SAMPLE_FMT_S16: return kInt16;
    case AV_SAMPLE_FMT_S32: return rawBits == 24 ? kInt24 : kInt32;
    case AV_SAMPLE_FMT_FLT: return kFloat32;
    case AV_SAMPLE_FMT_DBL: return kFloat64;
    default: return kNoSampleFormat;
  }
}

}  // namespace

TStringList DirectShowVideoFileExtensions() {
  TStringList patterns;
  for (const char16_t* pattern : {u"*.ac3", u"*.avi", u"*.wmv", u"*.m1v", u"*.m2v", u"*.m2a", u"*.m2s", u"*.mpv",
                                  u"*.mpg", u"*.mpeg", u"*.mp4"}) {
    patterns.Append(TString(pattern));
  }
  return patterns;
}

TStringList DirectShowAudioFileExtensions() {
  TStringList patterns = DirectShowVideoFileExtensions();
  for (const char16_t* pattern : {u"*.aac", u"*.aif", u"*.aifc", u"*.aiff", u"*.au", u"*.mp2", u"*.mp3", u"*.mp4",
                                  u"*.mp4a", u"*.m4a", u"*.snd", u"*.wav", u"*.wma"}) {
    patterns.Append(TString(pattern));
  }
  return patterns;
}

// ---- TDirectShowAudioDecoder

TDirectShowAudioDecoder::TDirectShowAudioDecoder(const TString& path, TExtraChannels extra)
    : mPath(path), mExtraChannels(extra) {}

TDirectShowAudioDecoder::~TDirectShowAudioDecoder() { Close(); }

void TDirectShowAudioDecoder::Open() {
  Close();
  // Thrown outside the try block, so the load error reaches the user without the text about a
  // missing decoder around it.
  if (!LoadedFfmpeg()) throw TReadableException(FfmpegLoadError());
  QuietFfmpegLog();
  try {
    int result = Av().avformat_open_input(&mpFormat, TPathBytes(mPath).CStr(), nullptr, nullptr);
    if (result < 0) {
      // FFmpeg frees the context itself when opening fails; null keeps Close from touching it.
      mpFormat = nullptr;
      ThrowStep(u"Failed to render the graph [%s]", result);
    }
    result = Av().avformat_find_stream_info(mpFormat, nullptr);
    if (result < 0) ThrowStep(u"Failed to render the graph [%s]", result);
    const AVCodec* codec = nullptr;
    // With no preferred stream (-1), FFmpeg picks the audio stream and also returns a decoder for
    // it in codec.
    mStreamIndex = Av().av_find_best_stream(mpFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (mStreamIndex == AVERROR_STREAM_NOT_FOUND) ThrowStep(u"The given file contains no audio stream.");
    if (mStreamIndex < 0) ThrowStep(u"Failed to render the graph [%s]", mStreamIndex);
    const AVStream* stream = mpFormat->streams[mStreamIndex];
    mpCodec = Av().avcodec_alloc_context3(codec);
    mpPacket = Av().av_packet_alloc();
    mpFrame = Av().av_frame_alloc();
    if (!mpCodec || !mpPacket || !mpFrame) throw TOutOfMemoryException();
    result = Av().avcodec_parameters_to_context(mpCodec, stream->codecpar);
    if (result >= 0) result = Av().avcodec_open2(mpCodec, codec, nullptr);
    if (result < 0) ThrowStep(u"Failed to render the graph [%s]", result);
    // The uncompressed PCM codecs have the ids from the first audio id up to the first ADPCM one.
    // SeekTo jumps straight to a frame only for these.
    mIsPcm = codec->id >= AV_CODEC_ID_FIRST_AUDIO && codec->id < AV_CODEC_ID_ADPCM_IMA_QT;
    // Other streams are not read at all.
    for (unsigned i = 0; i < mpFormat->nb_streams; ++i) {
      if (int(i) != mStreamIndex) mpFormat->streams[i]->discard = AVDISCARD_ALL;
    }

    // The first decoded frame fixes the format.
    mHeldStart = 0;
    mNextStart = 0;
    // HoldFrame takes kNoSampleFormat as the sign that the next frame is the first and has to set
    // the format.
    mKind = kNoSampleFormat;
    if (!DecodeNext()) ThrowStep(u"Could not start the graph");
    if (mSampleRate <= 0) ThrowStep(u"The given file contains no audio stream.");

    // The stream's own duration comes first, the container's is the fallback; both are brought to
    // 100-ns units.
    int64_t duration = 0;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
      duration = Av().av_rescale_q(stream->duration, stream->time_base, AVRational{1, int(kTicksPerSecond)});
    } else if (mpFormat->duration > 0 && mpFormat->duration != AV_NOPTS_VALUE) {
      duration = Av().av_rescale(mpFormat->duration, kTicksPerSecond, AV_TIME_BASE);
    }
    if (duration <= 0) ThrowStep(u"Unable to determine duration of the audio stream.");
    // Adding one less than the divisor rounds up: at 44100 Hz, 10000000 ticks give 44100 frames
    // and 10000001 give 44101.
    mFrameCount = (int64_t(mSampleRate) * duration + kTicksPerSecond - 1) / kTicksPerSecond;
    // The first frame is still held, so a read from 0 copies it without decoding again.
    mRequestedPosition = 0;
  } catch (const TReadableException& exception) {
    Close();
    throw TReadableException(ExpandProductMacros(TString::Format(
        TString(u"FFmpeg Audio: no decoder can handle the given audio file, or decoding failed (Internal Error: "
                u"'%s')."),
        exception.Message())));
  } catch (...) {
    Close();
    throw;
  }
}

// May be called repeatedly: FFmpeg's free functions set the pointers to null, and Open and the
// destructor rely on that.
void TDirectShowAudioDecoder::Close() {
  // Only a decoder that opened holds anything FFmpeg made.
  if (mpFrame) Av().av_frame_free(&mpFrame);
  if (mpPacket) Av().av_packet_free(&mpPacket);
  if (mpCodec) Av().avcodec_free_context(&mpCodec);
  if (mpFormat) Av().avformat_close_input(&mpFormat);
  mStreamIndex = -1;
  mFlushed = false;
  mHeld.clear();
}

int TDirectShowAudioDecoder::PreferredBlockFrames() const {
  // A codec frame of 1152 gives 14 * 1152 = 16128, so blocks read from frame 0 on end where a
  // codec frame ends, as long as the frames keep that length. A codec frame longer than the limit
  // is taken as it is.
  if (mCodecFrameLength <= 0) return kLargestBlockFrames;
  if (mCodecFrameLength >= kLargestBlockFrames) return mCodecFrameLength;
  return mCodecFrameLength * (kLargestBlockFrames / mCodecFrameLength);
}

bool TDirectShowAudioDecoder::SetPosition(int64_t frame) {
  if (!IsOpen() || frame < 0) return false;
  mRequestedPosition = frame;
  return true;
}

int TDirectShowAudioDecoder::ReadFrames(void* buffer, int frames) {
  if (frames <= 0) return 0;
  const int64_t bytes = int64_t(frames) * FrameBytes();
  int64_t filled = 0;
  try {
    if (!IsOpen()) ThrowStep(u"The decoder is closed.");
    // filled is passed by reference, so the count survives an exception and only the bytes after
    // it are silenced.
    ReadSamples(static_cast<uint8_t*>(buffer), mRequestedPosition, frames, filled);
  } catch (const TReadableException& exception) {
    TLog::Log("DirectShowAudio", "Sample buffer reading failed: %s", exception.Message().CString(kStringEncodingUtf8));
  }
  // The count is an estimate: what could not be decoded is silence, and
  // what was decoded stays.
  std::memset(static_cast<uint8_t*>(buffer) + filled, 0, size_t(bytes - filled));
  mRequestedPosition += frames;
  return frames;
}

void TDirectShowAudioDecoder::ReadSamples(uint8_t* buffer, int64_t position, int frames, int64_t& filled) {
  const int64_t frameBytes = FrameBytes();
  const int64_t heldEnd = mHeldStart + HeldFrames();
  // A position before the held frame, or far ahead of it, repositions the decoder; a shorter way
  // ahead is decoded through. With frames 0 to 1151 held, position 51151 still decodes on and
  // 51152 seeks.
  if (position < mHeldStart || position >= heldEnd + kDecodeThroughFrames) SeekTo(position);

  int64_t remaining = frames;
  // The stream starts later than asked.
  if (position < mHeldStart) {
    const int64_t silent = std::min(mHeldStart - position, remaining);
    std::memset(buffer, 0, size_t(silent * frameBytes));
    filled += silent * frameBytes;
    position += silent;
    remaining -= silent;
  }
  while (remaining > 0) {
    const int64_t end = mHeldStart + HeldFrames();
    // A position beyond the held frame copies nothing and only decodes on until a frame covers it.
    // For example, 1000 frames from position 500 with 0 to 1151 held: 652 come from this frame,
    // the other 348 from the next one if it is long enough.
    if (position < end && position >= mHeldStart) {
      const int64_t count = std::min(end - position, remaining);
      std::memcpy(buffer + filled, mHeld.data() + (position - mHeldStart) * frameBytes, size_t(count * frameBytes));
      filled += count * frameBytes;
      position += count;
      remaining -= count;
    } else if (!DecodeNext()) {
      return;  // the end of the stream: the rest is silence
    }
  }
}

bool TDirectShowAudioDecoder::DecodeNext() {
  for (;;) {
    // Frames are taken before packets are fed: one packet can yield several frames, or several
    // packets can be needed for one. EAGAIN asks for more input, and the loop goes round until a
    // frame comes out.
    int result = Av().avcodec_receive_frame(mpCodec, mpFrame);
    if (result == 0) {
      HoldFrame();
      Av().av_frame_unref(mpFrame);
      return true;
    }
    if (result == AVERROR_EOF) return false;
    if (result != AVERROR(EAGAIN)) ThrowStep(u"Failed to decode the audio stream [%s]", result);
    if (mFlushed) return false;
    result = Av().av_read_frame(mpFormat, mpPacket);
    if (result < 0) {
      // The end of the file (or of what can be read): the decoder hands
      // out what it still holds.
      Av().avcodec_send_packet(mpCodec, nullptr);
      mFlushed = true;
      continue;
    }
    if (mpPacket->stream_index == mStreamIndex) {
      result = Av().avcodec_send_packet(mpCodec, mpPacket);
      // A damaged packet is skipped, as players do.
      if (result < 0 && result != AVERROR_INVALIDDATA && result != AVERROR(EAGAIN)) {
        Av().av_packet_unref(mpPacket);
        ThrowStep(u"Failed to decode the audio stream [%s]", result);
      }
    }
    Av().av_packet_unref(mpPacket);
  }
}

void TDirectShowAudioDecoder::HoldFrame() {
  const AVFrame& frame = *mpFrame;
  const TSampleFormatKind kind = KindOfFrame(frame.format, mpCodec->bits_per_raw_sample);
  const int channels = frame.ch_layout.nb_channels;
  const bool first = mKind == kNoSampleFormat;
  if (first) {
    if (kind == kNoSampleFormat) ThrowStep(u"Unsupported file format!");
    mKind = kind;
    mStreamChannels = channels;
    // mStreamChannels keeps the real count for stepping through packed samples; mChannels is the
    // count delivered.
    mChannels = mExtraChannels == TExtraChannels::kDropBeyondTwo ? std::min(channels, 2) : channels;
    mSampleRate = frame.sample_rate;
    // Codecs without a fixed frame length, such as PCM, report 0; the length of the first frame
    // stands in.
    mCodecFrameLength = mpCodec->frame_size > 0 ? mpCodec->frame_size : frame.nb_samples;
    if (mChannels < 1 || mChannels > 2) ThrowStep(u"Sorry, maximum supported sample channel count is 2!");
  } else if (kind != mKind || channels != mStreamChannels || frame.sample_rate != mSampleRate) {
    ThrowStep(u"The audio stream changed its format.");
  }

  // Frames are counted on from the stream's first one; after a seek the
  // time stamp says where the decoder landed.
  const int64_t stamp = frame.best_effort_timestamp;
  if (first) {
    mFirstTimeStamp = stamp != AV_NOPTS_VALUE ? stamp : 0;
    mHeldStart = 0;
  } else if (mNextStart < 0 && stamp != AV_NOPTS_VALUE) {
    // Time stamps count from the stream's first one: in a time base of 1/1000, a stamp 2000 past
    // it is frame 96000 at 48000 Hz.
    mHeldStart = Av().av_rescale_q(stamp - mFirstTimeStamp, mpFormat->streams[mStreamIndex]->time_base,
                                   AVRational{1, mSampleRate});
  } else if (mNextStart >= 0) {
    mHeldStart = mNextStart;
  }
  mNextStart = mHeldStart + frame.nb_samples;

  const int sourceBytes = Av().av_get_bytes_per_sample(AVSampleFormat(frame.format));
  const int width = SampleFormatKindBits(mKind) / 8;
  // 24-bit samples arrive in the upper three bytes of 32-bit words.
  const int skip = sourceBytes - width;
  const bool planar = Av().av_sample_fmt_is_planar(AVSampleFormat(frame.format));
  mHeld.resize(size_t(frame.nb_samples) * mChannels * width);
  uint8_t* out = mHeld.data();
  if (!planar && skip == 0 && mChannels == channels) {
    std::memcpy(out, frame.extended_data[0], mHeld.size());
    return;
  }
  // Channels past the kept ones are stepped over.
  for (int i = 0; i < frame.nb_samples; ++i) {
    for (int c = 0; c < mChannels; ++c) {
      // Planar data has one array per channel; packed data has a frame's channels side by side, so
      // its step is the stream's channel count, not the kept one.
      const uint8_t* source = planar ? frame.extended_data[c] + size_t(i) * sourceBytes
                                     : frame.extended_data[0] + (size_t(i) * channels + c) * sourceBytes;
      std::memcpy(out, source + skip, size_t(width));
      out += width;
    }
  }
}

void TDirectShowAudioDecoder::SeekTo(int64_t frame) {
  ++mSeekCount;
  const AVStream* stream = mpFormat->streams[mStreamIndex];
  // PCM lands exactly where its time stamp says. Compressed streams land
  // near it at best (an MP3 without an index by its bit rate) and need
  // frames before the target to settle, so they start again and decode on.
  const int64_t from = mIsPcm ? frame : 0;
  // The target has to be turned back into the stream's time base and offset by the first stamp,
  // the reverse of what HoldFrame does.
  const int64_t stamp = mFirstTimeStamp + Av().av_rescale_q(from, AVRational{1, mSampleRate}, stream->time_base);
  // Backward means landing at or before the target; ReadSamples decodes on from there.
  const int result = Av().av_seek_frame(mpFormat, mStreamIndex, stamp, AVSEEK_FLAG_BACKWARD);
  if (result < 0) {
    throw TReadableException(
        TString::Format(TString(u"The audio graph failed to restart after seeking. Status = 0x%s"), CodeText(result)));
  }
  // Data from the old place is still inside the decoder and must go, and the end-of-stream state
  // with it.
  Av().avcodec_flush_buffers(mpCodec);
  mFlushed = false;
  mHeld.clear();
  mHeldStart = from;
  // A PCM frame's time stamp tells where it starts; the start of a stream
  // is frame 0.
  mNextStart = mIsPcm ? -1 : 0;
  if (!DecodeNext()) {
    mHeldStart = mFrameCount;  // nothing there: every read from here is silence
    mNextStart = mFrameCount;
  }
}

// ---- TDirectShowAudioFileStream

TDirectShowAudioFileStream::TDirectShowAudioFileStream(TDirectShowAudioDecoder* decoder)
    : TReadOnlyAudioStream(decoder->NumFrames(), decoder->NumChannels(), decoder->SampleFormatKind()), mpDecoder(decoder) {}

// ---- TDirectShowAudioFile

TDirectShowAudioFile::TDirectShowAudioFile() = default;

TDirectShowAudioFile::~TDirectShowAudioFile() { CloseFile(); }

void TDirectShowAudioFile::OpenFile(const TString& path, int32_t) {
  CloseFile();
  TPtr<TDirectShowAudioDecoder> decoder(new TDirectShowAudioDecoder(path, ExtraChannels()));
  decoder->Open();
  // Stored only after Open succeeded: a file that fails to open stays closed.
  mpDecoder = decoder;
  mOpenedPath = path;
  mpStream = new TDirectShowAudioFileStream(mpDecoder.Get());
}

TAudioStream* TDirectShowAudioFile::OverviewStream() {
  if (!mpOverviewStream && mpDecoder) {
    // A decoder of its own keeps overview reads from moving the main decoder's position and held
    // frame.
    TPtr<TDirectShowAudioDecoder> decoder(new TDirectShowAudioDecoder(mOpenedPath, ExtraChannels()));
    try {
      decoder->Open();
    } catch (const TReadableException&) {
      // Nothing is stored, so the next call tries again.
      return nullptr;
    }
    mpOverviewDecoder = decoder;
    mpOverviewStream = new TDirectShowAudioFileStream(mpOverviewDecoder.Get());
  }
  return mpOverviewStream.Get();
}

void TDirectShowAudioFile::CreateFile(const TString&, int32_t, TSampleFormatKind, int32_t) {
  ThrowAudioFileError(u"Encoding DirectShow files is not supported.");
}

void TDirectShowAudioFile::CloseFile() {
  if (mpDecoder) mpDecoder->Close();
  if (mpOverviewDecoder) mpOverviewDecoder->Close();
  // The streams hold plain pointers to the decoders, so they go first.
  mpStream = nullptr;
  mpOverviewStream = nullptr;
  mpDecoder = nullptr;
  mpOverviewDecoder = nullptr;
}

}  // namespace velmora
