#pragma once

#include "files/audio/AudioFile.h"
#include "foundation/formats/Riff.h"

namespace velmora {

// An AIFF file, or an AIFF-C file with float samples ("fl32", "fl64"), read
// only. Samples are big-endian and interleaved; loops and markers are not
// taken.
class TAifFile : public TPlainAudioFile, public TRiffFile {
 public:
  TAifFile();
  ~TAifFile() override;

  using TAudioFile::Close;

  TString FormatName() const override { return TString(u"AIFF"); }

  TAudioStream* Stream() override { return mpStream.Get(); }
  TAudioStream* OverviewStream() override { return mpOverviewStream.Get(); }

  int32_t SampleRate() const override { return mSampleRate; }
  int32_t BitsPerSample() const override { return mSampleSize; }
  TSampleFormatKind SampleFormatKind() const override;
  int32_t NumChannels() const override { return mChannels; }
  int64_t NumFrames() const override { return int64_t(mFrameCount); }


  bool IsFormType(const TString& id) const override { return id == u"AIFF" || id == u"AIFC"; }

 protected:
  void OpenFile(const TString& path, int32_t unused) override;
  // AIFF is never written.
  void CreateFile(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                  int32_t numChannels) override;
  void CloseFile() override { TRiffFile::Close(); }

 private:
  int16_t mChannels = 0;
  int16_t mSampleSize = 0;
  int32_t mSampleRate = 0;
  // The four characters in file order; 0 for AIFF.
  uint8_t mCompressionType[4] = {0, 0, 0, 0};
  uint64_t mFrameCount = 0;
  TPtr<TAudioFileStream> mpStream;
  TPtr<TAudioFileStream> mpOverviewStream;
};

// The patterns of the AIFF reader: "*.aiff", "*.aif".
TStringList AifFileExtensions();

// The value of an 80-bit extended float as stored (big-endian); infinite
// for the largest exponent.
double ExtendedToDouble(const uint8_t bytes[10]);

}  // namespace velmora
