/*
 * Feeds the recording tests numbered input and keeps the takes in memory, so each recorded frame
 * can be traced to the input frame it came from. The fixture's Play renders block after block
 * while `mFrame` counts the input frames already played. A take opened meanwhile goes through the
 * installed file access to a writer that appends to the newest entry of `mTakes`, and the Expect
 * helpers compare that entry with the same input formula.
 */
#include "player/instrument/RecordingTestSupport.h"

#include <algorithm>

#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace RecordingSupport {

namespace {

class TMemoryWriter : public TSampleFileWriter {
 public:
  explicit TMemoryWriter(TMemoryTakeAccess::TTake& take) : mTake(take) {}
  int BlockSize() const override { return 4096; }
  void WriteFrames(const float* const* sources, int count, int frames) override {
    for (int c = 0; c < mTake.mChannels; ++c) {
      // With fewer sources than channels the last source is repeated: one source for a stereo take
      // fills both sides.
      const float* pSource = sources[std::min(c, count - 1)];
      mTake.mFrames[c].insert(mTake.mFrames[c].end(), pSource, pSource + frames);
    }
  }
  void Close() override { mTake.mClosed = true; }

 private:
  TMemoryTakeAccess::TTake& mTake;
};

}  // namespace

// The previous access is saved before this one replaces it, so nested instances must end in
// reverse order for the right one to come back.
TMemoryTakeAccess::TMemoryTakeAccess() : mpPrevious(InstalledSampleFileAccess()) {
  InstallSampleFileAccess(this);
}

TMemoryTakeAccess::~TMemoryTakeAccess() { InstallSampleFileAccess(mpPrevious); }

TPtr<TSampleFileReader> TMemoryTakeAccess::OpenForReading(const TString& /*path*/,
                                                          TString& errorText) {
  errorText = TString(u"Takes are written only.");
  return nullptr;
}

TPtr<TSampleFileWriter> TMemoryTakeAccess::OpenForWriting(const TString& /*path*/,
                                                          const TSampleFileLayout& layout) {
  // The writer keeps a reference to this entry; a deque leaves it valid when later takes are
  // appended.
  mTakes.emplace_back();
  mTakes.back().mChannels = layout.mChannels;
  return new TMemoryWriter(mTakes.back());
}

void TRecordingFixture::SetUp() {
  TMixerFixture::SetUp();
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(44100);
    mpEngine->SetNumInputs(1);
  }
  TPlayerPrefs& prefs = Prefs();
  prefs.mRecordInputChannel = 0;
  prefs.mRecordInputChannelMode.SetEnumValue(TAudioTypes::kChannelLeftAndRight);
  prefs.mRecordCompensateLatency = true;
  prefs.mRecordExtraInputLatency = 0;
  prefs.mRecordPrehear = false;
  prefs.mRecordDry = false;
  prefs.mRecordSyncMode.SetEnumValue(TRecordManagerTypes::kNone);
  Manager().SetDialogVisible(true);
  mInput.assign(2 * MixerTest::kBlock, 0.0f);
  // Both pointers look into `mInput`, left block first, then right, so it must not be resized
  // after this.
  mInputLeftPointers = {mInput.data()};
  mInputRightPointers = {mInput.data() + MixerTest::kBlock};
  DrainAudioRole();
}

void TRecordingFixture::Play(int32_t blocks) {
  for (int32_t b = 0; b < blocks; ++b) {
    DrainAudioRole();
    FillInput();
    RenderOneBlock();
    // Advanced only after the render, so outside Play it is the first frame not yet rendered,
    // which Arm returns.
    mFrame += MixerTest::kBlock;
    ProcessPendingCommands();
  }
}

void TRecordingFixture::FillInput() {
  for (int32_t i = 0; i < MixerTest::kBlock; ++i) {
    mInput[size_t(i)] = mInputGain * InputLeft(mFrame + i);
    mInput[size_t(MixerTest::kBlock + i)] = mInputGain * InputRight(mFrame + i);
  }
}

int64_t TRecordingFixture::Arm() {
  Manager().CreateTemporarySampleFile();
  return mFrame;
}

void TRecordingFixture::ExpectTakeOfInput(int64_t first, int64_t frames, bool right) {
  ASSERT_EQ(Take().FrameCount(), frames);
  ExpectTakeFramesOfInput(0, first, frames, right);
}

void TRecordingFixture::ExpectTakeFramesOfInput(int64_t at, int64_t first, int64_t frames, bool right) {
  ASSERT_LE(at + frames, Take().FrameCount());
  for (int64_t i = 0; i < frames; ++i) {
    const float expected = right ? InputRight(first + i) : InputLeft(first + i);
    // Exact comparison works because the input is whole numbers up to 20000, which a float holds
    // exactly; it needs `mInputGain` at 1.
    if (Take().mFrames[0][size_t(at + i)] != expected) {
      FAIL() << "frame " << at + i << " is " << Take().mFrames[0][size_t(at + i)] << ", not " << expected;
    }
    // `right` only selects what channel 0 holds; a second channel is compared with the right input
    // either way.
    if (Take().mChannels == 2 && Take().mFrames[1][size_t(at + i)] != InputRight(first + i)) {
      FAIL() << "right frame " << at + i << " is " << Take().mFrames[1][size_t(at + i)];
    }
  }
}

void TRecordingFixture::ExpectSilentTakeFrames(int64_t at, int64_t frames) {
  ASSERT_LE(at + frames, Take().FrameCount());
  for (int64_t i = at; i < at + frames; ++i) {
    for (int c = 0; c < Take().mChannels; ++c) {
      // Input at gain 1 is never 0, so a zero can't be a captured frame.
      if (Take().mFrames[c][size_t(i)] != 0.0f) {
        FAIL() << "frame " << i << " of channel " << c << " is " << Take().mFrames[c][size_t(i)];
      }
    }
  }
}

}  // namespace RecordingSupport

}  // namespace velmora
