#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

// The patterns of the multi-sample files the program reads ("*.sfz").
TStringList MultiSampleFileWildcards();

// An instrument as a list of sample files with their key and velocity
// ranges, tuning, loop and playback settings, independent of the format.
class TMultiSampleFile : public TReferenceCountable {
 public:
  // How overlapping keyzones play.
  enum TOverlappingMode : int32_t { kOverlapAll = 0, kOverlapCycle = 1, kOverlapRandom = 2 };

  // Loop modes of the entries.
  enum TLoopMode : int32_t {
    kLoopFromFile = -1,  // keep the loop stored in the sample file
    kNoLoop = 0,
    kOneShot = 1,
    kLoopContinuous = 2,
    kLoopSustain = 3  // the loop ends when the note is released
  };

  // One sample of the instrument.
  class TSampleFile : public TReferenceCountable {
   public:
    TString mName;
    TString mPath;
    int mLoopMode = kNoLoop;
    int mLoopStart = 0;
    int mLoopEnd = 0;       // inclusive
    float mVolume = 0.0f;   // dB
    float mPanning = 0.0f;  // -100 .. 100
    int mTranspose = 0;
    int mTune = 0;  // cents
    int mReleaseTrigger = 0;
    int mRootKey = 60;
    int mKeyRange[2] = {0, 127};
    int mVelocityRange[2] = {0, 127};
    int mPitchKeyTracking = 100;                // percent
    float mAmplitudeVelocityTracking = 100.0f;  // percent
    int mInterpolation = 2;                     // 0 none, 1 linear, 2 cubic, 3 sinc
    bool mOversampling = false;
  };
  using TSampleList = TList<TPtr<TSampleFile>>;

  explicit TMultiSampleFile(const TString& path);
  ~TMultiSampleFile() override;

  const TString& Path() const { return mPath; }
  int32_t OverlappingMode() const { return mOverlappingMode; }
  void SetOverlappingMode(int32_t mode) { mOverlappingMode = mode; }
  // A copy of the list; the entries are shared.
  TSampleList SampleList() const { return mSamples; }
  void SetSampleList(const TSampleList& samples) { mSamples = samples; }

  // Reads the file and resolves the sample paths. A failure before any
  // entry was read throws TReadableException; one after it is shown as a
  // warning and the entries read so far stay.
  void Read();
  // Throws TReadableException when the file can't be written.
  virtual void Write() = 0;

 protected:
  // Fills the sample list and the overlapping mode from the file.
  virtual void Parse() = 0;
  TSampleList& Samples() { return mSamples; }

 private:
  // Drops entries without a path, finds samples relative to the file's
  // folder and names the unnamed ones after their files.
  void ResolveSamplePaths();

  TString mPath;
  int32_t mOverlappingMode = kOverlapAll;
  TSampleList mSamples;
};

// The reader of the path's format, not read yet; null with the error text
// "Unknown or unsupported multi-sample file." for other paths.
TPtr<TMultiSampleFile> OpenMultiSampleFile(const TString& path, TString& errorText);

}  // namespace velmora
