#pragma once

#include <FLAC++/decoder.h>
#include <FLAC++/encoder.h>
#include <FLAC++/metadata.h>

#include <exception>

#include "files/audio/AudioFile.h"
#include "files/audio/SamplerLoop.h"
#include "foundation/files/File.h"

namespace velmora {

// FLAC samples are signed: 8 bits kInt8, 16 kInt16, 24 kInt24, else kInt32.
TSampleFormatKind FlacSampleFormatKindForBits(int32_t bits);
// kInt8 8, kInt16 16, kInt24 24, kInt32 32, any other kind 0.
int32_t FlacBitsForSampleFormatKind(TSampleFormatKind kind);

// Decodes one open file. Decoded frames are kept as interleaved 32-bit
// integers, at most two channels, and handed out either in the file's width
// (one to four bytes per sample, little-endian) or converted to floats.
class TFlacDecoderFile : public FLAC::Decoder::Stream, public TReferenceCountable {
 public:
  explicit TFlacDecoderFile(TFile& file);
  ~TFlacDecoderFile() override;

  // It reads through the file it was made for, so it dies with it, wherever
  // its last reference goes.
  bool DeleteInGuiThread() const override { return false; }

  // Reads the metadata (and counts the frames when the stream doesn't say).
  void Open();

  int64_t TotalFrames() const { return mTotalFrames; }
  int32_t MaxBlockSize() const { return mMaxBlockSize; }
  int32_t SampleRate() const { return mSampleRate; }
  int32_t BitsPerSample() const { return mBitsPerSample; }
  int32_t NumChannels() const { return mNumChannels; }
  // The data of each APPLICATION block "riff", after its id.
  const TList<TArray<uint8_t>>& ApplicationData() const { return mApplicationData; }

  // Up to `frames` frames from the read position; returns the frames read.
  int ReadFrames(void* buffer, int frames);
  // The same frames converted into float channels (engine range) by the
  // layouts of TAudioStream::ReadFramesConverted.
  int ReadFramesConverted(float* const* targets, int targetCount, int frames);
  bool Seek(int64_t frame);

 protected:
  ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
  ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 absoluteByteOffset) override;
  ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* absoluteByteOffset) override;
  ::FLAC__StreamDecoderLengthStatus length_callback(FLAC__uint64* streamLength) override;
  bool eof_callback() override;
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame, const FLAC__int32* const buffer[]) override;
  void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
  void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

 private:
  int64_t AvailableFrames() const { return mBufferedFrames - mConsumedFrames; }
  // Positions the buffer at the read position and decodes up to `frames`
  // frames; the frames available there (at most `frames`).
  int64_t PrepareRead(int frames);
  const int32_t* ReadPointer() const { return mpBuffer + mConsumedFrames * mNumChannels; }
  void Consume(int64_t frames);
  void DropBuffer();
  // Decodes blocks until `frames` are available or the stream ends.
  void DecodeUntilAvailable(int64_t frames);
  bool SeekDecoder(int64_t frame);
  void CountFrames();
  // The work of the write and metadata callbacks.
  ::FLAC__StreamDecoderWriteStatus KeepBlock(const ::FLAC__Frame* frame, const FLAC__int32* const buffer[]);
  void KeepMetadata(const ::FLAC__StreamMetadata* metadata);
  // Runs a callback's work. An exception must not cross libFLAC's C frames:
  // it is kept for the caller of libFLAC and the callback answers `failed`.
  template <typename TStatus, typename TWork>
  TStatus Guarded(TStatus failed, TWork work);
  // Throws what a callback kept, after leaving the decoder where the next
  // read seeks afresh.
  void RethrowCallbackFailure();

  TFile& mFile;
  TList<TArray<uint8_t>> mApplicationData;
  bool mHasStreamInfo = false;
  int64_t mTotalFrames = 0;
  int32_t mMaxBlockSize = 0;
  int32_t mSampleRate = 0;
  int32_t mBitsPerSample = 0;
  int32_t mNumChannels = 0;
  // The frame after the last one decoded, and the frame the next read
  // starts at.
  int64_t mDecoderPosition = 0;
  int64_t mReadPosition = 0;
  // Decoded frames not yet handed out stay buffered, so reads of any size
  // continue without seeking.
  int32_t* mpBuffer = nullptr;
  int64_t mBufferCapacity = 0;  // frames
  int64_t mBufferedFrames = 0;
  int64_t mConsumedFrames = 0;
  // While only counting frames, decoded blocks are not kept.
  bool mCountOnly = false;
  int64_t mCountedFrames = 0;
  std::exception_ptr mCallbackFailure;
};

// Encodes into one open file.
class TFlacEncoderFile : public FLAC::Encoder::Stream, public TReferenceCountable {
 public:
  TFlacEncoderFile(TFile& file, int32_t numChannels, int32_t sampleRate, int32_t bitsPerSample);
  // Finishes the stream when that has not happened yet.
  ~TFlacEncoderFile() override;

  bool DeleteInGuiThread() const override { return false; }

  // Adds an APPLICATION block with the id and a copy of the data.
  void AddApplicationBlock(const char* id, const uint8_t* data, int size);
  // Configures and starts the encoder.
  void Start();
  // Raw interleaved frames in the encoder's width.
  void WriteFrames(const void* data, int frames);
  // Flushes the last block and rewrites the stream info; false on failure.
  bool Finish();

  int32_t NumChannels() const { return mNumChannels; }
  int32_t BitsPerSample() const { return mBitsPerSample; }
  int64_t FramesWritten() const { return mFramesWritten; }

 protected:
  ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t samples,
                                                  uint32_t currentFrame) override;
  ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 absoluteByteOffset) override;
  ::FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64* absoluteByteOffset) override;

 private:
  TFile& mFile;
  int32_t mNumChannels;
  int32_t mSampleRate;
  int32_t mBitsPerSample;
  int64_t mFramesWritten = 0;
  TArray<FLAC__int32> mConversion;
  TList<FLAC::Metadata::Application*> mMetadata;
  bool mStarted = false;
};

// The stream of a FLAC file: over a decoder when reading, over an encoder
// when writing.
class TFlacFileStream : public TAudioStream {
 public:
  explicit TFlacFileStream(TFlacDecoderFile* decoder);
  explicit TFlacFileStream(TFlacEncoderFile* encoder);

  int PreferredBlockSize() const override;
  // Frames written.
  int64_t WrittenSize() const override { return mFramesWritten; }
  int ReadFrames(void* buffer, int frames) override;
  void WriteFrames(const void* buffer, int frames) override;
  bool Seek(int64_t frame) override;

 protected:
  int ReadFramesConvertedDirectly(float* const* targets, int targetCount, int frames) override;

 private:
  TPtr<TFlacDecoderFile> mpDecoder;
  TPtr<TFlacEncoderFile> mpEncoder;
  int64_t mFramesWritten = 0;
};

// A FLAC file. A loop is kept as a RIFF "smpl" chunk in an APPLICATION block
// with the id "riff"; cue points are not stored.
class TFlacFile : public TAudioFile {
 public:
  TFlacFile();
  ~TFlacFile() override;

  static bool IsSupportedBitDepth(int32_t bits);
  static bool IsSupportedSampleRate(int32_t rate);

  TString FormatName() const override { return TString(u"FLAC"); }

  TAudioStream* Stream() override { return mpStream.Get(); }
  // Made on first use over a second handle; null when that can't be opened.
  TAudioStream* OverviewStream() override;

  int32_t SampleRate() const override;
  int32_t BitsPerSample() const override;
  TSampleFormatKind SampleFormatKind() const override { return FlacSampleFormatKindForBits(BitsPerSample()); }
  int32_t NumChannels() const override;
  int64_t NumFrames() const override;

  TAudioFile::TLoopMode LoopMode() const override { return mSampler.LoopMode(); }
  int64_t LoopStart() const override { return mSampler.LoopStart(); }
  int64_t LoopEnd() const override { return mSampler.LoopEnd(); }
  void SetLoop(TAudioFile::TLoopMode mode, int64_t start, int64_t end) override { mSampler.SetLoop(mode, start, end); }

  TCuePositions CuePositions() const override { return TCuePositions(); }
  void SetCuePositions(const TCuePositions&) override {}

 protected:
  void OpenFile(const TString& path, int32_t unused) override;
  void CreateFile(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                  int32_t numChannels) override;
  void CloseFile() override;

 private:
  // Declared first so that the coders, which use them, go before them.
  TFile mFile;
  TFile mOverviewFile;
  TPtr<TFlacDecoderFile> mpDecoder;
  TPtr<TFlacDecoderFile> mpOverviewDecoder;
  TPtr<TFlacEncoderFile> mpEncoder;
  TPtr<TFlacFileStream> mpStream;
  TPtr<TFlacFileStream> mpOverviewStream;
  TSamplerLoopData mSampler;
};

}  // namespace velmora
