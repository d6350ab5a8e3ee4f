#pragma once

#include "files/audio/AudioFile.h"
#include "files/audio/SamplerLoop.h"
#include "foundation/formats/Riff.h"

namespace velmora {

// A RIFF WAVE file: PCM and IEEE-float samples, with an optional loop in a
// "smpl" chunk and optional cue points in a "cue " chunk. Written files are
// "RIFF", size, "WAVE", "fmt " (16 bytes), "data", a pad byte after odd
// data, then "cue " and "smpl" when set.
class TWaveFile : public TAudioFile, public TRiffFile {
 public:
  TWaveFile();
  ~TWaveFile() override;

  // Users close the audio file; the RIFF layer's close is its last step.
  using TAudioFile::Close;

  TString FormatName() const override { return TString(u"WAV"); }

  TAudioStream* Stream() override { return mpStream.Get(); }
  // Only after reading; null for a file being written.
  TAudioStream* OverviewStream() override { return mpOverviewStream.Get(); }

  int32_t SampleRate() const override { return int32_t(mSampleRate); }
  int32_t BitsPerSample() const override { return mBitsPerSample; }
  TSampleFormatKind SampleFormatKind() const override;
  int32_t NumChannels() const override { return mNumChannels; }
  int64_t NumFrames() const override { return mNumFrames; }

  TAudioFile::TLoopMode LoopMode() const override { return mSampler.LoopMode(); }
  int64_t LoopStart() const override { return mSampler.LoopStart(); }
  int64_t LoopEnd() const override { return mSampler.LoopEnd(); }
  void SetLoop(TAudioFile::TLoopMode mode, int64_t start, int64_t end) override { mSampler.SetLoop(mode, start, end); }

  TCuePositions CuePositions() const override;
  void SetCuePositions(const TCuePositions& positions) override;

  bool IsFormType(const TString& id) const override { return id == u"WAVE"; }

 protected:
  void OpenFile(const TString& path, int32_t unused) override;
  void CreateFile(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                  int32_t numChannels) override;
  void CloseFile() override;

 private:
  struct TCuePoint {
    int32_t mIdentifier;
    int32_t mPosition;
    uint8_t mChunkId[4];
    int32_t mChunkStart;
    int32_t mBlockStart;
    int32_t mSampleOffset;
  };

  // The point's position, or its sample offset when the position is 0.
  static int64_t CuePosition(const TCuePoint& point);
  void ReadFormatChunk(const TRiffChunkHeaderInfo& chunk);
  void ReadSamplerChunk(const TRiffChunkHeaderInfo* chunk);
  void ReadCueChunk(const TRiffChunkHeaderInfo* chunk);
  void WriteTrailingChunks();

  // The fmt fields.
  uint16_t mFormatTag = 1;
  uint16_t mNumChannels = 2;
  uint32_t mSampleRate = 44100;
  uint32_t mAverageBytesPerSecond = 176400;
  uint16_t mBlockAlign = 4;
  uint16_t mBitsPerSample = 16;
  // Of an extensible format: 1 PCM, 3 float (taken when it can't be read).
  uint16_t mSubFormat = 3;

  TSamplerLoopData mSampler;
  TList<TCuePoint> mCuePoints;
  int64_t mFirstSampleOffset = 0;
  int64_t mNumFrames = 0;
  bool mIsWriting = false;
  TPtr<TAudioFileStream> mpStream;
  TPtr<TAudioFileStream> mpOverviewStream;
};

}  // namespace velmora
