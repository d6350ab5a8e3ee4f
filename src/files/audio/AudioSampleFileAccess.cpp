/*
 * Adapts the audio file layer to the reader and writer interfaces that samples use. Reading goes
 * through OpenAudioFile, which finds the format, and the opened file is wrapped in a
 * TAudioFileReader. Writing picks FLAC or WAV from the layout, gives the file its loop and slice
 * markers, opens it and wraps it in a TAudioFileWriter. Both wrappers hold a counted reference, so
 * the file lives as long as they do.
 */
#include "files/audio/AudioSampleFileAccess.h"

#include "files/audio/AudioFile.h"
#include "files/audio/FlacFile.h"
#include "files/audio/WaveFile.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

class TAudioFileReader : public TSampleFileReader {
 public:
  explicit TAudioFileReader(TAudioFile* file) : mpFile(file) {}

  int NumChannels() const override { return mpFile->InnermostNumChannels(); }
  int BitsPerSample() const override { return mpFile->InnermostBitsPerSample(); }
  int SampleRate() const override { return mpFile->InnermostSampleRate(); }
  int64_t NumFrames() const override { return mpFile->InnermostNumFrames(); }
  int LoopMode() const override { return mpFile->InnermostLoopMode(); }
  int64_t LoopStart() const override { return mpFile->InnermostLoopStart(); }
  int64_t LoopEnd() const override { return mpFile->InnermostLoopEnd(); }
  int BlockSize() const override { return mpFile->InnermostStream()->PreferredBlockSize(); }
  int ReadFrames(float* const* targets, int targetCount, int frames) override {
    // No sample is copied here: the list only carries the caller's pointers to the stream, which
    // converts into them.
    TAudioChannels channels(targetCount);
    for (int i = 0; i < targetCount; ++i) {
      channels[i] = targets[i];
    }
    return mpFile->InnermostStream()->ReadFramesConverted(channels, frames);
  }

 private:
  TPtr<TAudioFile> mpFile;
};

class TAudioFileWriter : public TSampleFileWriter {
 public:
  explicit TAudioFileWriter(TAudioFile* file) : mpFile(file) {}

  int BlockSize() const override { return mpFile->InnermostStream()->PreferredBlockSize(); }
  void WriteFrames(const float* const* sources, int sourceCount, int frames) override {
    TAudioChannels channels(sourceCount);
    for (int i = 0; i < sourceCount; ++i) {
      channels[i] = const_cast<float*>(sources[i]);
    }
    mpFile->InnermostStream()->WriteFramesConverted(channels, frames, false);
  }
  // Closing is a step that can still fail: TFlacFile, for one, writes its last block then and
  // throws if that doesn't reach the disk.
  void Close() override { mpFile->Close(); }

 private:
  TPtr<TAudioFile> mpFile;
};

// WAV stores a depth of its own as the next larger one it has (12 bits as
// 16), anything beyond 24 bits as float.
TSampleFormatKind WavSampleFormatKind(int bitDepth) {
  // For example 20 becomes 24, and 25 becomes 32.
  const int bits = bitDepth <= 8 ? 8 : bitDepth <= 16 ? 16 : bitDepth <= 24 ? 24 : 32;
  return SampleFormatKindForBits(bits);
}

}  // namespace

TPtr<TSampleFileReader> TAudioSampleFileAccess::OpenForReading(const TString& path, TString& errorText) {
  TPtr<TAudioFile> file = OpenAudioFile(path, errorText);
  // A null result means no format took the file; errorText then holds the reason.
  return file ? TPtr<TSampleFileReader>(new TAudioFileReader(file.Get())) : nullptr;
}

TPtr<TSampleFileWriter> TAudioSampleFileAccess::OpenForWriting(const TString& path, const TSampleFileLayout& layout) {
  const bool flac = layout.mFormat == kSampleFileFlac;
  TPtr<TAudioFile> file = flac ? TPtr<TAudioFile>(new TFlacFile()) : TPtr<TAudioFile>(new TWaveFile());
  // Loop and cue positions are set before OpenForWriting, since a FLAC file puts its loop into the
  // metadata ahead of the first audio block.
  if (layout.mLoopMode != 0) {
    file->SetLoop(TAudioFile::TLoopMode(layout.mLoopMode), layout.mLoopStart, layout.mLoopEnd);
  }
  file->SetCuePositions(layout.mSliceMarkers);
  // Tested before OpenForWriting, so a refused layout doesn't touch the file at the path.
  if (flac && layout.mFloat) {
    throw TReadableException(TString(u"FLAC files can't hold float samples."));
  }
  const TSampleFormatKind floatKind = layout.mBitDepth > 32 ? kFloat64 : kFloat32;
  const TSampleFormatKind kind = flac            ? FlacSampleFormatKindForBits(layout.mBitDepth)
                                 : layout.mFloat ? floatKind
                                                 : WavSampleFormatKind(layout.mBitDepth);
  file->OpenForWriting(path, layout.mSampleRate, kind, layout.mChannels);
  return new TAudioFileWriter(file.Get());
}

bool TAudioSampleFileAccess::FlacAcceptsSampleRate(int sampleRate) const {
  return TFlacFile::IsSupportedSampleRate(sampleRate);
}

TAudioSampleFileAccess& AudioSampleFileAccess() {
  static TAudioSampleFileAccess sAccess;
  return sAccess;
}

}  // namespace velmora
