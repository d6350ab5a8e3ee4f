/*
 * Reads and writes FLAC files through libFLAC's C++ classes. TFlacFile owns the files, coders and
 * streams; a TFlacFileStream passes calls on to one decoder or one encoder. When reading, libFLAC
 * calls write_callback with decoded blocks, which KeepBlock appends to a buffer, and reads take
 * frames out of it, seeking when the position lies elsewhere. When writing, samples are widened to
 * 32 bits and encoded, and Finish has to run while the file is still open. Exceptions in the
 * guarded callbacks are held back until libFLAC has returned.
 */
#include "files/audio/FlacFile.h"

#include <FLAC/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/memory/Memory.h"
#include "foundation/text/Exceptions.h"
#include "foundation/system/Log.h"

namespace velmora {

namespace {

const char16_t kWriteFailed[] =
    u"File I/O error: Failed to save a FLAC file.\nPlease make sure that there is enough space available on the "
    u"device!";
const char16_t kNoFramesText[] = u"Failed to open the FLAC file (file cannot be accessed or is no valid FLAC file).";

[[noreturn]] void Throw(const char16_t* text) { throw TReadableException(TString(text)); }

[[noreturn]] void ThrowWithStatus(const char16_t* pattern, const char* status) {
  TString name;
  name.FromMultiByte(status, kStringEncodingAscii);
  throw TReadableException(TString::Format(TString(pattern), name));
}

// Packs interleaved samples into `Width` little-endian bytes each.
template <int Width>
void Pack(uint8_t* out, const int32_t* in, int64_t samples) {
  for (int64_t i = 0; i < samples; ++i, out += Width) {
    // The sample goes out low byte first, and the upper bits that don't fit are cut off: with
    // Width 3, -2 becomes FE FF FF.
    const uint32_t v = uint32_t(in[i]);
    out[0] = uint8_t(v);
    if constexpr (Width > 1) out[1] = uint8_t(v >> 8);
    if constexpr (Width > 2) out[2] = uint8_t(v >> 16);
    if constexpr (Width > 3) out[3] = uint8_t(v >> 24);
  }
}

// The engine value of a decoded sample: the same results as the conversion
// routines give for the file's width (a 32-bit value is limited).
template <int Bits>
inline float ToEngine(int32_t v) {
  // Values are on the scale of 16-bit samples: 127 in 8 bits becomes 32512, 8388607 in 24 bits
  // becomes about 32767.996.
  if constexpr (Bits == 32) {
    // Double keeps all 32 bits. Without the limit, 2147483647 would round up to 32768 as a float.
    const double x = double(v) * (1.0 / 65536.0);
    return float(x > 32767.0 ? 32767.0 : x);
  } else if constexpr (Bits <= 16) {
    return float(v) * float(1 << (16 - Bits));
  } else {
    return float(v) * (1.0f / float(1 << (Bits - 16)));
  }
}

// Spreads mono to each target, averages stereo for a single target (16-bit samples of 1000 and
// 2000 give 1500), and otherwise fills the first two targets. At least one target is needed, and
// targets past the second get nothing from stereo data.
template <int Bits>
void ConvertDecoded(const int32_t* in, int channels, float* const* targets, int targetCount, int64_t frames) {
  if (channels == 1) {
    for (int64_t i = 0; i < frames; ++i) targets[0][i] = ToEngine<Bits>(in[i]);
    for (int t = 1; t < targetCount; ++t) std::memcpy(targets[t], targets[0], size_t(frames) * sizeof(float));
  } else if (targetCount == 1) {
    for (int64_t i = 0; i < frames; ++i) targets[0][i] = (ToEngine<Bits>(in[2 * i]) + ToEngine<Bits>(in[2 * i + 1])) * 0.5f;
  } else {
    float* left = targets[0];
    float* right = targets[1];
    for (int64_t i = 0; i < frames; ++i) {
      left[i] = ToEngine<Bits>(in[2 * i]);
      right[i] = ToEngine<Bits>(in[2 * i + 1]);
    }
  }
}

}  // namespace

// A depth other than 8, 16 or 24 becomes kInt32: 20 bits, for example, are held in 32.
TSampleFormatKind FlacSampleFormatKindForBits(int32_t bits) {
  switch (bits) {
    case 8: return kInt8;
    case 16: return kInt16;
    case 24: return kInt24;
    default: return kInt32;
  }
}

// The 0 for kinds not listed here, such as floats, fails IsSupportedBitDepth, which is how
// CreateFile refuses them.
int32_t FlacBitsForSampleFormatKind(TSampleFormatKind kind) {
  switch (kind) {
    case kInt8: return 8;
    case kInt16: return 16;
    case kInt24: return 24;
    case kInt32: return 32;
    default: return 0;
  }
}

// ---- TFlacDecoderFile

TFlacDecoderFile::TFlacDecoderFile(TFile& file) : mFile(file) {}

TFlacDecoderFile::~TFlacDecoderFile() {
  // finish runs first, while the callbacks and the buffer they fill still exist.
  finish();
  MemFree(mpBuffer);
}

void TFlacDecoderFile::Open() {
  // libFLAC passes on only the stream info by default; the loop data sits in an application block.
  set_metadata_respond_all();
  const ::FLAC__StreamDecoderInitStatus status = init();
  if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    ThrowWithStatus(u"Failed to open the FLAC file (Error: %s).", FLAC__StreamDecoderInitStatusString[status]);
  }
  const bool readMetadata = process_until_end_of_metadata();
  // Comes before the general failure below, so that an exception from a callback is thrown as it
  // was.
  RethrowCallbackFailure();
  // Without a stream info there is nothing to go by.
  if (!readMetadata || !mHasStreamInfo) {
    Throw(u"Failed to open the FLAC file (Failed to read the meta data).");
  }
  // Other depths FLAC allows, such as 12 or 20 bits, are refused here, so Pack and ConvertDecoded
  // meet only these four.
  if (!TFlacFile::IsSupportedBitDepth(mBitsPerSample)) {
    Throw(u"Failed to open the FLAC file (Only 8, 16, 24 or 32 bit samples are currently supported).");
  }
  if (mTotalFrames == 0) CountFrames();
}

// A stream that doesn't state its length is decoded once to count it, then
// read again from the start.
void TFlacDecoderFile::CountFrames() {
  mCountOnly = true;
  mCountedFrames = 0;
  // The frame count asked for is out of reach; the loop in DecodeUntilAvailable ends when the
  // decoder stops at the end of the stream.
  DecodeUntilAvailable(INT64_MAX);
  mCountOnly = false;
  const int64_t counted = mCountedFrames;
  if (counted > 0) {
    // reset takes libFLAC back to the start of the file, so the metadata is delivered a second
    // time; the application blocks kept from the first pass would otherwise be there twice.
    reset();
    mApplicationData.ReleaseAll();
    mDecoderPosition = mReadPosition = 0;
    DropBuffer();
    process_until_end_of_metadata();
    RethrowCallbackFailure();
    // Set only now, since reading the stream info again has put the 0 back.
    mTotalFrames = counted;
  }
  if (mTotalFrames == 0) Throw(kNoFramesText);
}

void TFlacDecoderFile::DropBuffer() { mBufferedFrames = mConsumedFrames = 0; }

void TFlacDecoderFile::DecodeUntilAvailable(int64_t frames) {
  // process_single adds at most one block through write_callback. The end of the stream and errors
  // the decoder can't go on from leave by the default case, so fewer frames than asked can be
  // there afterwards.
  while (mCountOnly || AvailableFrames() < frames) {
    bool ok;
    switch (get_state()) {
      case FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC:
      case FLAC__STREAM_DECODER_READ_FRAME: ok = process_single(); break;
      // A failed seek blocks decoding until flush; the loop then looks for the next frame.
      case FLAC__STREAM_DECODER_SEEK_ERROR: ok = flush(); break;
      default: ok = false; break;
    }
    if (!ok) break;
  }
  RethrowCallbackFailure();
}

void TFlacDecoderFile::RethrowCallbackFailure() {
  if (!mCallbackFailure) return;
  // Taking the exception out also clears it, so the next read starts without the old failure.
  const std::exception_ptr failure = std::exchange(mCallbackFailure, nullptr);
  // libFLAC stopped inside a block: where it stands is unknown.
  const ::FLAC__StreamDecoderState state = get_state();
  if (state == FLAC__STREAM_DECODER_ABORTED || state == FLAC__STREAM_DECODER_SEEK_ERROR) flush();
  DropBuffer();
  // -1 stands for an unknown position and makes PrepareRead seek.
  mDecoderPosition = -1;
  std::rethrow_exception(failure);
}

// libFLAC is C code, and exceptions must not pass through it. The first one is kept for
// RethrowCallbackFailure, and the callback returns the failed status instead.
template <typename TStatus, typename TWork>
TStatus TFlacDecoderFile::Guarded(TStatus failed, TWork work) {
  try {
    return work();
  } catch (...) {
    if (!mCallbackFailure) mCallbackFailure = std::current_exception();
    return failed;
  }
}

bool TFlacDecoderFile::SeekDecoder(int64_t frame) {
  DropBuffer();
  // Set before the seek, because KeepBlock already adds the blocks delivered during it: a seek to
  // 5000 that delivers 3192 frames leaves 8192.
  mDecoderPosition = frame;
  if (get_state() == FLAC__STREAM_DECODER_SEEK_ERROR) flush();
  // The frames libFLAC delivers while seeking start exactly at the frame;
  // they are buffered like any others.
  if (frame >= 0 && frame < mTotalFrames) {
    const bool sought = seek_absolute(FLAC__uint64(frame));
    RethrowCallbackFailure();
    if (sought) return true;
  }
  // Where a failed seek left the decoder is unknown: the next read seeks
  // again.
  if (get_state() == FLAC__STREAM_DECODER_SEEK_ERROR) flush();
  DropBuffer();
  mDecoderPosition = -1;
  return false;
}

int64_t TFlacDecoderFile::PrepareRead(int frames) {
  if (frames <= 0) return 0;
  // The buffer holds the frames just before the decoder's position: at 8192 with 1000 left it
  // starts at 7192, and a read at 7500 skips 308 frames instead of seeking.
  const int64_t bufferStart = mDecoderPosition - AvailableFrames();
  if (mDecoderPosition >= 0 && mReadPosition >= bufferStart && mReadPosition <= mDecoderPosition) {
    mConsumedFrames += mReadPosition - bufferStart;
  } else if (!SeekDecoder(mReadPosition)) {
    return 0;
  }
  DecodeUntilAvailable(frames);
  // A block that can't be filled gives what was decoded, not silence.
  return std::min<int64_t>(frames, AvailableFrames());
}

void TFlacDecoderFile::Consume(int64_t frames) {
  mConsumedFrames += frames;
  mReadPosition += frames;
}

int TFlacDecoderFile::ReadFrames(void* buffer, int frames) {
  const int64_t n = PrepareRead(frames);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const int64_t samples = n * mNumChannels;
  switch ((mBitsPerSample + 7) / 8) {
    case 1: Pack<1>(out, ReadPointer(), samples); break;
    case 2: Pack<2>(out, ReadPointer(), samples); break;
    case 3: Pack<3>(out, ReadPointer(), samples); break;
    default: Pack<4>(out, ReadPointer(), samples); break;
  }
  Consume(n);
  return int(n);
}

int TFlacDecoderFile::ReadFramesConverted(float* const* targets, int targetCount, int frames) {
  const int64_t n = PrepareRead(frames);
  switch (mBitsPerSample) {
    case 8: ConvertDecoded<8>(ReadPointer(), mNumChannels, targets, targetCount, n); break;
    case 16: ConvertDecoded<16>(ReadPointer(), mNumChannels, targets, targetCount, n); break;
    case 24: ConvertDecoded<24>(ReadPointer(), mNumChannels, targets, targetCount, n); break;
    default: ConvertDecoded<32>(ReadPointer(), mNumChannels, targets, targetCount, n); break;
  }
  Consume(n);
  return int(n);
}

bool TFlacDecoderFile::Seek(int64_t frame) {
  // Reads start there even when the seek fails (they then give nothing).
  mReadPosition = frame;
  // At the decoder's own position nothing has to move: PrepareRead skips what is left in the
  // buffer.
  return frame >= 0 && (frame == mDecoderPosition || SeekDecoder(frame));
}

::FLAC__StreamDecoderReadStatus TFlacDecoderFile::read_callback(FLAC__byte buffer[], size_t* bytes) {
  int64_t count = int64_t(*bytes);
  // count goes in as the room in the buffer and comes back as the bytes read; a failed read ends
  // the stream.
  if (mFile.IsOpen() && mFile.Read(buffer, count)) {
    *bytes = size_t(count);
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  *bytes = 0;
  return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

::FLAC__StreamDecoderSeekStatus TFlacDecoderFile::seek_callback(FLAC__uint64 absoluteByteOffset) {
  return mFile.Seek(int64_t(absoluteByteOffset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                 : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

::FLAC__StreamDecoderTellStatus TFlacDecoderFile::tell_callback(FLAC__uint64* absoluteByteOffset) {
  if (!mFile.IsOpen()) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
  *absoluteByteOffset = FLAC__uint64(mFile.Position());
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

::FLAC__StreamDecoderLengthStatus TFlacDecoderFile::length_callback(FLAC__uint64* streamLength) {
  if (!mFile.IsOpen()) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
  *streamLength = FLAC__uint64(mFile.Size());
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

bool TFlacDecoderFile::eof_callback() { return false; }

::FLAC__StreamDecoderWriteStatus TFlacDecoderFile::write_callback(const ::FLAC__Frame* frame,
                                                                  const FLAC__int32* const buffer[]) {
  // Growing the buffer may run out of memory: the read reports it.
  return Guarded(FLAC__STREAM_DECODER_WRITE_STATUS_ABORT, [&] { return KeepBlock(frame, buffer); });
}

::FLAC__StreamDecoderWriteStatus TFlacDecoderFile::KeepBlock(const ::FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[]) {
  const int frames = int(frame->header.blocksize);
  // While counting, blocks are only added up and not kept, so a long file needs no sample buffer.
  if (mCountOnly) {
    mCountedFrames += frames;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  const int channels = mNumChannels;
  // No stream info has been seen yet, so the layout of the buffer is unknown.
  if (channels <= 0) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  // Frames already handed out make room first.
  if (mConsumedFrames > 0) {
    // The two ranges can overlap, hence memmove. The unread frames then start at the buffer's
    // beginning again.
    std::memmove(mpBuffer, ReadPointer(), size_t(AvailableFrames() * channels) * sizeof(int32_t));
    mBufferedFrames -= mConsumedFrames;
    mConsumedFrames = 0;
  }
  const int64_t needed = mBufferedFrames + frames;
  if (needed > mBufferCapacity) {
    // Grows by half or to what is needed, whichever is more: from 4096 with 8192 needed to 8192,
    // from 8192 with 9000 needed to 12288.
    const int64_t capacity = mBufferCapacity == 0 ? needed : std::max(needed, mBufferCapacity + mBufferCapacity / 2);
    int32_t* grown = static_cast<int32_t*>(MemAlloc("#FLACSampleBuffer", size_t(capacity * channels) * sizeof(int32_t)));
    if (mBufferedFrames > 0) std::memcpy(grown, mpBuffer, size_t(mBufferedFrames * channels) * sizeof(int32_t));
    // Freed only after the new buffer is there and filled, so an allocation that throws leaves the
    // old samples in place.
    MemFree(mpBuffer);
    mpBuffer = grown;
    mBufferCapacity = capacity;
  }
  int32_t* out = mpBuffer + mBufferedFrames * channels;
  // Blocks that don't fit the stream's layout (damaged streams) keep their
  // place as silence, so that later frames stay where they belong.
  if (int(frame->header.channels) < channels || int(frame->header.bits_per_sample) != mBitsPerSample) {
    std::memset(out, 0, size_t(int64_t(frames) * channels) * sizeof(int32_t));
  } else if (channels == 1) {
    std::memcpy(out, buffer[0], size_t(frames) * sizeof(int32_t));
  } else {
    // Further channels are dropped; KeepMetadata limits mNumChannels to two.
    const FLAC__int32* left = buffer[0];
    const FLAC__int32* right = buffer[1];
    for (int i = 0; i < frames; ++i) {
      out[2 * i] = left[i];
      out[2 * i + 1] = right[i];
    }
  }
  mBufferedFrames += frames;
  // Counted for silenced blocks too, so the position stays in step with the stream.
  mDecoderPosition += frames;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void TFlacDecoderFile::metadata_callback(const ::FLAC__StreamMetadata* metadata) {
  // The status has no use here, as libFLAC takes no result from this callback; Open and
  // CountFrames rethrow what was kept.
  Guarded(false, [&] {
    KeepMetadata(metadata);
    return true;
  });
}

void TFlacDecoderFile::KeepMetadata(const ::FLAC__StreamMetadata* metadata) {
  if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    mHasStreamInfo = true;
    mMaxBlockSize = int32_t(info.max_blocksize);
    mTotalFrames = int64_t(info.total_samples);
    mSampleRate = int32_t(info.sample_rate);
    mBitsPerSample = int32_t(info.bits_per_sample);
    mNumChannels = int32_t(std::min(info.channels, 2u));
  } else if (metadata->type == FLAC__METADATA_TYPE_APPLICATION &&
             std::memcmp(metadata->data.application.id, "riff", 4) == 0 && metadata->length >= 4) {
    // The block's length includes the 4 bytes of the id, which is not kept: 72 give 68 bytes of
    // data.
    const int size = int(metadata->length - 4);
    TArray<uint8_t> data(size);
    if (size > 0) std::memcpy(data.Data(), metadata->data.application.data, size_t(size));
    mApplicationData.Append(data);
  }
}

// Only logged: libFLAC looks for the next valid frame itself, and decoding goes on.
void TFlacDecoderFile::error_callback(::FLAC__StreamDecoderErrorStatus status) {
  static const char* const kNames[] = {"LOST_SYNC", "BAD_HEADER", "FRAME_CRC_MISMATCH", "UNPARSEABLE_STREAM"};
  if (int(status) >= 0 && int(status) < 4) TLog::Log("FLAC", "Decoder Error: %s", kNames[status]);
}

// ---- TFlacEncoderFile

TFlacEncoderFile::TFlacEncoderFile(TFile& file, int32_t numChannels, int32_t sampleRate, int32_t bitsPerSample)
    : mFile(file), mNumChannels(numChannels), mSampleRate(sampleRate), mBitsPerSample(bitsPerSample) {}

TFlacEncoderFile::~TFlacEncoderFile() {
  // Here, while the callbacks still reach this object (the base's own
  // finish would not).
  Finish();
  // libFLAC uses the metadata blocks until finish, so they go only afterwards.
  for (FLAC::Metadata::Application* block : mMetadata) delete block;
}

void TFlacEncoderFile::AddApplicationBlock(const char* id, const uint8_t* data, int size) {
  FLAC::Metadata::Application* block = new FLAC::Metadata::Application();
  block->set_id(reinterpret_cast<const FLAC__byte*>(id));
  block->set_data(const_cast<FLAC__byte*>(data), uint32_t(size), true);  // copied
  mMetadata.Append(block);
}

void TFlacEncoderFile::Start() {
  if (!TFlacFile::IsSupportedBitDepth(mBitsPerSample)) {
    Throw(u"Failed to write the FLAC file (Only 8, 16, 24 or 32 bit samples are currently supported).");
  }
  set_channels(uint32_t(mNumChannels));
  set_bits_per_sample(uint32_t(mBitsPerSample));
  set_sample_rate(uint32_t(mSampleRate));
  // libFLAC takes these settings only before init. With the streamable subset on, init would
  // refuse sample rates outside it.
  set_streamable_subset(false);
  set_blocksize(4096);
  set_compression_level(5);
  if (!mMetadata.IsEmpty()) {
    TArray<FLAC::Metadata::Prototype*> blocks(mMetadata.Count());
    for (int i = 0; i < mMetadata.Count(); ++i) blocks[i] = mMetadata[i];
    if (!set_metadata(blocks.Data(), uint32_t(blocks.Size()))) {
      Throw(u"Failed to write the FLAC file (Metadata could not be written).");
    }
  }
  const ::FLAC__StreamEncoderInitStatus status = init();
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    ThrowWithStatus(u"Failed to create a FLAC file (Error: %s).", FLAC__StreamEncoderInitStatusString[status]);
  }
  mStarted = true;
}

void TFlacEncoderFile::WriteFrames(const void* data, int frames) {
  if (frames <= 0) return;
  const int samples = frames * mNumChannels;
  // Grown but not shrunk, so blocks of the same size need no new allocation.
  if (mConversion.Size() < samples) mConversion.SetSize(samples);
  FLAC__int32* out = mConversion.Data();
  switch (mBitsPerSample) {
    case 16: {
      const int16_t* in = static_cast<const int16_t*>(data);
      for (int i = 0; i < samples; ++i) out[i] = in[i];
      break;
    }
    case 24: {
      const uint8_t* in = static_cast<const uint8_t*>(data);
      for (int i = 0; i < samples; ++i, in += 3) {
        // The three bytes go to the top of the word and the arithmetic shift brings the sign down:
        // 00 00 80 becomes 80000000, then -8388608.
        out[i] = int32_t(uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24) >> 8;
      }
      break;
    }
    case 32: {
      const int32_t* in = static_cast<const int32_t*>(data);
      // -2^31 has no positive twin; the encoder's arithmetic wants one.
      for (int i = 0; i < samples; ++i) out[i] = in[i] == INT32_MIN ? INT32_MIN + 1 : in[i];
      break;
    }
    default: {
      const int8_t* in = static_cast<const int8_t*>(data);
      for (int i = 0; i < samples; ++i) out[i] = in[i];
      break;
    }
  }
  if (!process_interleaved(out, uint32_t(frames))) Throw(kWriteFailed);
  mFramesWritten += frames;
}

// The flag goes first, so finish runs once per Start: later calls, such as the destructor's,
// return true and don't repeat a failure.
bool TFlacEncoderFile::Finish() {
  if (!mStarted) return true;
  mStarted = false;
  return finish();
}

::FLAC__StreamEncoderWriteStatus TFlacEncoderFile::write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t,
                                                                  uint32_t) {
  int64_t count = int64_t(bytes);
  // A short write counts as a failure too.
  const bool ok = mFile.IsOpen() && (bytes == 0 || (mFile.Write(buffer, count) && count == int64_t(bytes)));
  return ok ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

::FLAC__StreamEncoderSeekStatus TFlacEncoderFile::seek_callback(FLAC__uint64 absoluteByteOffset) {
  // libFLAC goes back to the header at the end to fill in the stream info with the final length.
  return mFile.Seek(int64_t(absoluteByteOffset)) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                 : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

::FLAC__StreamEncoderTellStatus TFlacEncoderFile::tell_callback(FLAC__uint64* absoluteByteOffset) {
  if (!mFile.IsOpen()) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
  *absoluteByteOffset = FLAC__uint64(mFile.Position());
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// ---- TFlacFileStream

TFlacFileStream::TFlacFileStream(TFlacDecoderFile* decoder)
    : TAudioStream(decoder->TotalFrames(), decoder->NumChannels(),
                   FlacSampleFormatKindForBits(decoder->BitsPerSample())),
      mpDecoder(decoder) {}

TFlacFileStream::TFlacFileStream(TFlacEncoderFile* encoder)
    : TAudioStream(0, encoder->NumChannels(), FlacSampleFormatKindForBits(encoder->BitsPerSample())),
      mpEncoder(encoder) {}

int TFlacFileStream::PreferredBlockSize() const {
  // Either the decoder or the encoder is set, depending on the constructor. A size of 0 falls back
  // to 4096.
  const int size = mpDecoder ? mpDecoder->MaxBlockSize() : int(mpEncoder->get_blocksize());
  return size > 0 ? size : 4096;
}

int TFlacFileStream::ReadFrames(void* buffer, int frames) { return mpDecoder ? mpDecoder->ReadFrames(buffer, frames) : 0; }

int TFlacFileStream::ReadFramesConvertedDirectly(float* const* targets, int targetCount, int frames) {
  return mpDecoder ? mpDecoder->ReadFramesConverted(targets, targetCount, frames) : 0;
}

void TFlacFileStream::WriteFrames(const void* buffer, int frames) {
  if (!mpEncoder || frames <= 0) return;
  mpEncoder->WriteFrames(buffer, frames);
  mFramesWritten += frames;
}

bool TFlacFileStream::Seek(int64_t frame) { return mpDecoder && mpDecoder->Seek(frame); }

// ---- TFlacFile

TFlacFile::TFlacFile() = default;

// Dropping the encoder gives no error, unlike CloseFile, which throws; whoever must know whether
// the last block got through closes the file first.
TFlacFile::~TFlacFile() {
  // Streams and coders first: the encoder still writes its last block.
  mpStream = nullptr;
  mpOverviewStream = nullptr;
  mpDecoder = nullptr;
  mpOverviewDecoder = nullptr;
  mpEncoder = nullptr;
}

// The depths the decoder hands out and the messages name.
bool TFlacFile::IsSupportedBitDepth(int32_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool TFlacFile::IsSupportedSampleRate(int32_t rate) {
  return rate > 0 && FLAC__format_sample_rate_is_valid(uint32_t(rate));
}

int32_t TFlacFile::SampleRate() const { return mpDecoder ? mpDecoder->SampleRate() : 0; }
int32_t TFlacFile::BitsPerSample() const { return mpDecoder ? mpDecoder->BitsPerSample() : 0; }
int32_t TFlacFile::NumChannels() const { return mpDecoder ? mpDecoder->NumChannels() : 0; }
int64_t TFlacFile::NumFrames() const { return mpDecoder ? mpDecoder->TotalFrames() : 0; }

TAudioStream* TFlacFile::OverviewStream() {
  // Needs mOverviewFile, which OpenFile opens and CreateFile doesn't, so a file being written has
  // no overview.
  if (!mpOverviewStream && mpDecoder && mOverviewFile.IsOpen()) {
    try {
      TPtr<TFlacDecoderFile> decoder(new TFlacDecoderFile(mOverviewFile));
      decoder->Open();
      mpOverviewDecoder = decoder;
      mpOverviewStream = new TFlacFileStream(decoder.Get());
    } catch (const TReadableException&) {
      return nullptr;
    }
  }
  return mpOverviewStream.Get();
}

void TFlacFile::OpenFile(const TString& path, int32_t) {
  mFile.SetPath(path);
  // Two handles on one file: each decoder moves its own file position, so overview reads can't
  // disturb the main stream.
  mOverviewFile.SetPath(path);
  if (!mFile.Open(TFile::kRead) || !mOverviewFile.Open(TFile::kRead)) {
    Throw(u"Failed to open the file for reading.");
  }
  mpDecoder = new TFlacDecoderFile(mFile);
  mpDecoder->Open();

  mSampler.Reset();
  for (const TArray<uint8_t>& data : mpDecoder->ApplicationData()) {
    // 68 bytes are the least with a loop: 8 for the chunk's id and size, 36 for its fixed part and
    // 24 for one loop. The data passed on starts after the first 8.
    if (data.Size() > 67 && std::memcmp(data.Data(), "smpl", 4) == 0) mSampler.FromChunkData(data.Data() + 8, true);
  }
  mSampler.LimitToFrames(mpDecoder->TotalFrames());
  mpStream = new TFlacFileStream(mpDecoder.Get());
}

void TFlacFile::CreateFile(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                           int32_t numChannels) {
  const int32_t bits = FlacBitsForSampleFormatKind(sampleFormatKind);
  if (!IsSupportedBitDepth(bits)) Throw(u"FLAC only supports 8, 16, 24 or 32 bit integer formats.");
  if (!IsSupportedSampleRate(sampleRate)) {
    Throw(u"FLAC only supports sample rates 8, 16, 22.05, 24, 32, 44.1, 48 or 96 kHz.");
  }
  mFile.SetPath(path);
  if (!mFile.Open(TFile::kWrite)) Throw(u"Failed to open the file for writing.");
  mpEncoder = new TFlacEncoderFile(mFile, numChannels, sampleRate, SampleFormatKindBits(sampleFormatKind));
  // The loops have to be set before the file is created: Start hands the blocks to libFLAC, which
  // writes them ahead of the audio. KeepMetadata looks for the same id when reading.
  if (mSampler.NumLoops() > 0) {
    uint8_t chunk[TSamplerLoopData::kChunkBytes];
    mSampler.ToChunkBytes(chunk);
    mpEncoder->AddApplicationBlock("riff", chunk, sizeof(chunk));
  }
  mpEncoder->Start();
  mpStream = new TFlacFileStream(mpEncoder.Get());
}

void TFlacFile::CloseFile() {
  mpStream = nullptr;
  mpOverviewStream = nullptr;
  mpDecoder = nullptr;
  mpOverviewDecoder = nullptr;
  // A failure to finish or flush is only remembered here and thrown at the end, so the files are
  // still closed after it.
  bool finished = true;
  if (mpEncoder) {
    // The encoder still writes and seeks through mFile, so it finishes before the flush and the
    // close.
    finished = mpEncoder->Finish();
    mpEncoder = nullptr;
  }
  if (mFile.IsOpenForWriting()) {
    try {
      mFile.Flush();
    } catch (const TReadableException&) {
      finished = false;
    }
  }
  if (mFile.IsOpen()) mFile.Close();
  if (mOverviewFile.IsOpen()) mOverviewFile.Close();
  // The last block or the stream info didn't reach the disk.
  if (!finished) Throw(kWriteFailed);
}

}  // namespace velmora
