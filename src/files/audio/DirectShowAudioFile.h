#pragma once

#include <cstdint>
#include <vector>

#include "files/audio/AudioFile.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace velmora {

// Decodes one file with FFmpeg and turns its stream of decoded frames into
// reads at any position. The decoded frame last taken is held: reads inside
// it use it again, reads a little ahead decode through, others seek.
class TDirectShowAudioDecoder : public TReferenceCountable {
 public:
  // Reads this far beyond the held frame decode on instead of seeking.
  static constexpr int64_t kDecodeThroughFrames = 50000;

  explicit TDirectShowAudioDecoder(const TString& path, TExtraChannels extra = TExtraChannels::kRefuse);
  ~TDirectShowAudioDecoder() override;

  bool DeleteInGuiThread() const override { return false; }

  // Throws TReadableException with the decoder's text around the failing
  // step's, after closing.
  void Open();
  void Close();
  bool IsOpen() const { return mpFormat != nullptr; }

  // Rate x duration, rounded up: the decoded data may end a little
  // earlier or later.
  int64_t NumFrames() const { return mFrameCount; }
  // The channels delivered: with kDropBeyondTwo at most the stream's first
  // two.
  int32_t NumChannels() const { return mChannels; }
  int32_t SampleRate() const { return mSampleRate; }
  int32_t BitsPerSample() const { return SampleFormatKindBits(mKind); }
  TSampleFormatKind SampleFormatKind() const { return mKind; }
  // The largest multiple of the codec's frame length up to 16384 frames.
  int PreferredBlockFrames() const;

  // Where the next read starts; nothing is decoded until then.
  bool SetPosition(int64_t frame);
  // Fills `frames` frames at the position and advances it by as many:
  // what the file does not hold (before its start, past its end, after a
  // decoding failure) is silence.
  int ReadFrames(void* buffer, int frames);

  // How often the decoder was repositioned in the file.
  int SeekCount() const { return mSeekCount; }

 private:
  // Copies from the held and following frames; `filled` counts the bytes
  // written, also when it throws.
  void ReadSamples(uint8_t* buffer, int64_t position, int frames, int64_t& filled);
  // Takes the next decoded frame as the held one; false at the end of the
  // stream.
  bool DecodeNext();
  void SeekTo(int64_t frame);
  void HoldFrame();
  int64_t FrameBytes() const { return int64_t(mChannels) * (SampleFormatKindBits(mKind) / 8); }
  int64_t HeldFrames() const { return int64_t(mHeld.size()) / FrameBytes(); }

  TString mPath;
  TExtraChannels mExtraChannels;
  AVFormatContext* mpFormat = nullptr;
  AVCodecContext* mpCodec = nullptr;
  AVPacket* mpPacket = nullptr;
  AVFrame* mpFrame = nullptr;
  int mStreamIndex = -1;
  bool mFlushed = false;
  bool mIsPcm = false;

  int32_t mSampleRate = 0;
  int32_t mChannels = 0;
  int32_t mStreamChannels = 0;
  TSampleFormatKind mKind = kInt16;
  int64_t mFrameCount = 0;
  int mCodecFrameLength = 0;

  // The held frame, interleaved in the file's kind, and the frame index of
  // its first sample.
  std::vector<uint8_t> mHeld;
  int64_t mHeldStart = 0;
  // Where the frame after the held one starts (counted on while decoding
  // straight through).
  int64_t mNextStart = 0;
  // The time stamp of the stream's first frame: frame 0.
  int64_t mFirstTimeStamp = 0;
  int64_t mRequestedPosition = 0;
  int mSeekCount = 0;
};

class TDirectShowAudioFileStream : public TReadOnlyAudioStream {
 public:
  explicit TDirectShowAudioFileStream(TDirectShowAudioDecoder* decoder);

  int PreferredBlockSize() const override { return mpDecoder->PreferredBlockFrames(); }
  int ReadFrames(void* buffer, int frames) override { return mpDecoder->ReadFrames(buffer, frames); }
  bool Seek(int64_t frame) override { return mpDecoder->SetPosition(frame); }

 private:
  TDirectShowAudioDecoder* mpDecoder;
};

// Every file FFmpeg decodes (MP3, AAC, M4A, WMA ..., and WAV or AIFF files
// their own readers refuse), read only. The last format the factory tries.
class TDirectShowAudioFile : public TPlainAudioFile {
 public:
  TDirectShowAudioFile();
  ~TDirectShowAudioFile() override;

  TString FormatName() const override { return TString(u"DS"); }

  TAudioStream* Stream() override { return mpStream.Get(); }
  // Made on the first call, with a decoder of its own.
  TAudioStream* OverviewStream() override;

  int32_t SampleRate() const override { return mpDecoder ? mpDecoder->SampleRate() : 0; }
  int32_t BitsPerSample() const override { return mpDecoder ? mpDecoder->BitsPerSample() : 0; }
  TSampleFormatKind SampleFormatKind() const override { return mpDecoder ? mpDecoder->SampleFormatKind() : kInt16; }
  int32_t NumChannels() const override { return mpDecoder ? mpDecoder->NumChannels() : 0; }
  int64_t NumFrames() const override { return mpDecoder ? mpDecoder->NumFrames() : 0; }

  // The main stream's decoder, null while closed.
  TDirectShowAudioDecoder* Decoder() { return mpDecoder.Get(); }

 protected:
  void OpenFile(const TString& path, int32_t unused) override;
  void CreateFile(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                  int32_t numChannels) override;
  void CloseFile() override;

 private:
  TString mOpenedPath;
  TPtr<TDirectShowAudioDecoder> mpDecoder;
  TPtr<TDirectShowAudioDecoder> mpOverviewDecoder;
  TPtr<TDirectShowAudioFileStream> mpStream;
  TPtr<TDirectShowAudioFileStream> mpOverviewStream;
};

// The patterns of the video files FFmpeg's demuxers take audio from.
TStringList DirectShowVideoFileExtensions();
// Those of the video files, then those of the audio files (24 patterns).
TStringList DirectShowAudioFileExtensions();

}  // namespace velmora
