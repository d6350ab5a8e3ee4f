#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "foundation/system/Messages.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/RecordManager.h"
#include "model/song/SampleFileAccess.h"
#include "player/engine/PlayerRecordManager.h"
#include "player/instrument/MixerTestSupport.h"
#include "support/RealtimeExpectations.h"

namespace velmora {

namespace {

using MixerTest::kBlock;
using MixerTest::kGroup;
using MixerTest::kMaster;
using MixerTest::kTrack;

// The input's frame n: n + 1 on the left (repeating below the clip
// level), its negation on the right, so every recorded frame tells which
// input frame it was.
float InputLeft(int64_t frame) { return float(frame % 20000 + 1); }
float InputRight(int64_t frame) { return -InputLeft(frame); }

// Take files kept in memory.
class TMemoryTakeAccess : public TSampleFileAccess {
 public:
  struct TTake {
    int mChannels = 0;
    std::vector<float> mFrames[2];
    bool mClosed = false;
    int64_t FrameCount() const { return int64_t(mFrames[0].size()); }
  };

  TMemoryTakeAccess() : mpPrevious(InstalledSampleFileAccess()) { InstallSampleFileAccess(this); }
  ~TMemoryTakeAccess() override { InstallSampleFileAccess(mpPrevious); }

  TPtr<TSampleFileReader> OpenForReading(const TString& /*path*/, TString& errorText) override {
    errorText = TString(u"Takes are written only.");
    return nullptr;
  }
  TPtr<TSampleFileWriter> OpenForWriting(const TString& /*path*/,
                                         const TSampleFileLayout& layout) override {
    mTakes.emplace_back();
    mTakes.back().mChannels = layout.mChannels;
    return new TWriter(mTakes.back());
  }
  bool FlacAcceptsSampleRate(int /*sampleRate*/) const override { return false; }

  std::deque<TTake> mTakes;

 private:
  class TWriter : public TSampleFileWriter {
   public:
    explicit TWriter(TTake& take) : mTake(take) {}
    int BlockSize() const override { return 4096; }
    void WriteFrames(const float* const* sources, int count, int frames) override {
      for (int c = 0; c < mTake.mChannels; ++c) {
        const float* pSource = sources[std::min(c, count - 1)];
        mTake.mFrames[c].insert(mTake.mFrames[c].end(), pSource, pSource + frames);
      }
    }
    void Close() override { mTake.mClosed = true; }

   private:
    TTake& mTake;
  };

  TSampleFileAccess* mpPrevious;
};

// The mixer's song (a track in a group, the master, a send) at 44.1 kHz
// with one input pair that plays the numbered input, the recording panel
// shown and the recording options at rest: the first pair in stereo,
// latency compensated but none there, no monitoring, no dry recording, no
// sync. The test thread is the GUI role and runs its commands after every
// block.
class RecordingTest : public MixerTest::TMixerFixture {
 protected:
  void SetUp() override {
    TMixerFixture::SetUp();
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->SetSampleRate(44100);
      mpEngine->SetNumInputs(1);
    }
    TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
    prefs.mRecordInputChannel = 0;
    prefs.mRecordInputChannelMode.SetEnumValue(TAudioTypes::kChannelLeftAndRight);
    prefs.mRecordCompensateLatency = true;
    prefs.mRecordExtraInputLatency = 0;
    prefs.mRecordPrehear = false;
    prefs.mRecordDry = false;
    prefs.mRecordSyncMode.SetEnumValue(TRecordManagerTypes::kNone);
    Manager().SetDialogVisible(true);
    mInput.assign(2 * kBlock, 0.0f);
    mInputLeftPointers = {mInput.data()};
    mInputRightPointers = {mInput.data() + kBlock};
    DrainAudioRole();
  }

  TRecordManager& Manager() const { return *mpDocument->RecordManager(); }
  TPlayerRecordManager& Recorder() const { return *mpEngine->PlayerSong().RecordManager(); }
  TPlayerPrefs& Prefs() const { return *TPlayerPrefs::Instance(); }
  const TMemoryTakeAccess::TTake& Take() const { return mTakes.mTakes.back(); }

  // Blocks of the numbered input; the GUI role runs what came back after
  // each.
  void Play(int32_t blocks) {
    for (int32_t b = 0; b < blocks; ++b) {
      DrainAudioRole();
      FillInput();
      RenderOneBlock();
      mFrame += kBlock;
      ProcessPendingCommands();
    }
  }
  void FillInput() {
    for (int32_t i = 0; i < kBlock; ++i) {
      mInput[size_t(i)] = InputLeft(mFrame + i);
      mInput[size_t(kBlock + i)] = InputRight(mFrame + i);
    }
  }
  // Opens a take; it starts with the next block.
  int64_t Arm() {
    Manager().CreateTemporarySampleFile();
    return mFrame;
  }
  void Disarm() { Manager().RecordingObservable() = false; }

  // The take holds the input from `first` on, frame for frame, in the
  // channels the mode picks.
  void ExpectTakeOfInput(int64_t first, int64_t frames, bool right = false) {
    ASSERT_EQ(Take().FrameCount(), frames);
    for (int64_t i = 0; i < frames; ++i) {
      const float expected = right ? InputRight(first + i) : InputLeft(first + i);
      if (Take().mFrames[0][size_t(i)] != expected) {
        FAIL() << "frame " << i << " is " << Take().mFrames[0][size_t(i)] << ", not " << expected;
      }
      if (Take().mChannels == 2 && Take().mFrames[1][size_t(i)] != InputRight(first + i)) {
        FAIL() << "right frame " << i << " is " << Take().mFrames[1][size_t(i)];
      }
    }
  }

  // The load of a finished take asks and tells nothing here.
  TScopedSuppressDialogs mNoDialogs;
  TScopedSuppressInfoMessages mNoMessages;
  TMemoryTakeAccess mTakes;
  std::vector<float> mInput;
  int64_t mFrame = 0;
};

// The latency that left the outputs before the input came back is skipped
// at the start and recorded after the stop; the start is told when the
// skip ends, the end once the tail is in.
TEST_F(RecordingTest, CompensationSkipsTheLatencyAtTheStartAndRecordsItAfterTheStop) {
  struct TCase {
    bool mCompensate;
    int mExtraMs;
    int32_t mRate;
    int64_t mSkip;
  };
  for (const TCase& test : {TCase{true, 10, 44100, 441}, TCase{true, 10, 48000, 480},
                            TCase{false, 10, 44100, 0}, TCase{true, 0, 44100, 0}}) {
    SCOPED_TRACE(testing::Message() << test.mExtraMs << " ms at " << test.mRate);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->SetSampleRate(test.mRate);
    }
    Prefs().mRecordCompensateLatency = test.mCompensate;
    Prefs().mRecordExtraInputLatency = test.mExtraMs;
    Manager().ResetState();
    const int64_t start = Arm();
    Play(1);
    EXPECT_EQ(Manager().StartedObservable().Value(), test.mSkip < kBlock);
    Play(1);
    EXPECT_TRUE(Manager().StartedObservable().Value());
    Play(6);
    const int64_t stop = mFrame;
    Disarm();
    Play(1);
    EXPECT_EQ(Manager().StartedObservable().Value(), test.mSkip >= kBlock);
    EXPECT_EQ(Take().mClosed, test.mSkip < kBlock);
    Play(2);
    EXPECT_FALSE(Manager().StartedObservable().Value());
    EXPECT_TRUE(Take().mClosed);
    ExpectTakeOfInput(start + test.mSkip, stop - start);
  }
}

TEST_F(RecordingTest, TheChannelModeRecordsOneSideAsMonoOrBoth) {
  struct TCase {
    TAudioTypes::TChannelMixMode mMode;
    int mChannels;
    bool mRight;
  };
  for (const TCase& test : {TCase{TAudioTypes::kChannelLeft, 1, false},
                            TCase{TAudioTypes::kChannelRight, 1, true},
                            TCase{TAudioTypes::kChannelLeftAndRight, 2, false}}) {
    SCOPED_TRACE(test.mMode);
    Prefs().mRecordInputChannelMode.SetEnumValue(test.mMode);
    Manager().ResetState();
    const int64_t start = Arm();
    Play(3);
    Disarm();
    Play(1);
    EXPECT_EQ(Take().mChannels, test.mChannels);
    ExpectTakeOfInput(start, 3 * kBlock, test.mRight);
  }
}

}  // namespace

}  // namespace velmora
