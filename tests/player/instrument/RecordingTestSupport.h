#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/system/Messages.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/RecordManager.h"
#include "model/song/SampleFileAccess.h"
#include "player/engine/PlayerRecordManager.h"
#include "player/instrument/MixerTestSupport.h"

namespace velmora {

namespace RecordingSupport {

// The input's frame n: n + 1 on the left (repeating below the clip
// level), its negation on the right, so every recorded frame tells which
// input frame it was.
inline float InputLeft(int64_t frame) { return float(frame % 20000 + 1); }
inline float InputRight(int64_t frame) { return -InputLeft(frame); }

// Take files kept in memory.
class TMemoryTakeAccess : public TSampleFileAccess {
 public:
  struct TTake {
    int mChannels = 0;
    std::vector<float> mFrames[2];
    bool mClosed = false;
    int64_t FrameCount() const { return int64_t(mFrames[0].size()); }
  };

  TMemoryTakeAccess();
  ~TMemoryTakeAccess() override;

  TPtr<TSampleFileReader> OpenForReading(const TString& path, TString& errorText) override;
  TPtr<TSampleFileWriter> OpenForWriting(const TString& path,
                                         const TSampleFileLayout& layout) override;
  bool FlacAcceptsSampleRate(int /*sampleRate*/) const override { return false; }

  std::deque<TTake> mTakes;

 private:
  TSampleFileAccess* mpPrevious;
};

// The mixer's song (a track in a group, the master, a send) at 44.1 kHz
// with one input pair that plays the numbered input, the recording panel
// shown and the recording options at rest: the first pair in stereo,
// latency compensated but none there, no monitoring, no dry recording, no
// sync. The test thread is the GUI role and runs its commands after every
// block.
class TRecordingFixture : public MixerTest::TMixerFixture {
 protected:
  void SetUp() override;

  TRecordManager& Manager() const { return *mpDocument->RecordManager(); }
  TPlayerRecordManager& Recorder() const { return *mpEngine->PlayerSong().RecordManager(); }
  TPlayerPrefs& Prefs() const { return *TPlayerPrefs::Instance(); }
  const TMemoryTakeAccess::TTake& Take() const { return mTakes.mTakes.back(); }

  // Blocks of the numbered input; the GUI role runs what came back after
  // each.
  void Play(int32_t blocks);
  // The next block's input.
  void FillInput();
  // Opens a take; it starts with the next block.
  int64_t Arm();
  void Disarm() { Manager().RecordingObservable() = false; }

  // The take holds the input from `first` on, frame for frame, in the
  // channels the mode picks.
  void ExpectTakeOfInput(int64_t first, int64_t frames, bool right = false);
  // The take's frames from `at` on hold the input from `first` on.
  void ExpectTakeFramesOfInput(int64_t at, int64_t first, int64_t frames, bool right = false);
  // The take's frames from `at` on are silence, in place of lost input.
  void ExpectSilentTakeFrames(int64_t at, int64_t frames);

  // The load of a finished take asks and tells nothing here.
  TScopedSuppressDialogs mNoDialogs;
  TScopedSuppressInfoMessages mNoMessages;
  TMemoryTakeAccess mTakes;
  std::vector<float> mInput;
  float mInputGain = 1.0f;
  int64_t mFrame = 0;
};

}  // namespace RecordingSupport

}  // namespace velmora
