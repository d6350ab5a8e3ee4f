#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "files/FileHandler.h"
#include "files/PreviewCommands.h"
#include "model/devices/ChainTestSupport.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// Spins (yielding) until the condition holds; loading threads end on
// their own once their reader returns.
template <typename TCondition>
void WaitFor(TCondition condition) {
  while (!condition()) {
    std::this_thread::yield();
  }
}

// The engine of the preview and song tests: it answers what the test set
// and writes down what it was asked, in fixed arrays (the previews run in
// the Audio role, where nothing may allocate).
class TTestPlayer : public TFileHandlerPlayer {
 public:
  struct TNote {
    int32_t mTrack, mNoteColumn, mNote, mInstrument, mSample;
    float mVolume;
  };
  struct TSent {
    TCommand* mpCommand;
    int32_t mFrameOffset;
  };
  static constexpr int kMaxRecords = 8;

  ~TTestPlayer() override;

  void Panic() override { ++mPanics; }
  void StartPlaying(int32_t, int32_t, bool) override { ++mStarts; }
  void PostMidiIOReenabled() override { ++mMidiReenabled; }

  bool IsBusy() const override { return mBusy; }
  bool IsPlaying() const override { return mPlaying; }
  int32_t SampleRate() const override { return mSampleRate; }
  int32_t LinesUntilPosition(int32_t waitKind) const override { return waitKind == 0 ? 0 : mFramesToBoundary; }
  void SendCommand(TCommand* command, int32_t frameOffset) override;
  int32_t TrackCount() const override { return mTracks; }
  int32_t CountSendAndGroupTracks() const override { return mMasterAndSends; }
  int32_t ClampedCurrentTrackIndex() const override { return mCurrentTrack; }
  int32_t CurrentSequenceTrackLine() const override { return mLiveNoteColumn; }
  void TriggerNoteColumnPreview(int32_t instrument, int32_t sample, int32_t track, int32_t note, int32_t noteColumn,
                                float volume, float panning) override;
  void TriggerNote(int32_t track, int32_t noteColumn, int32_t note, int32_t instrument, int32_t sample, float volume,
                   bool flag, bool noPhrase) override;
  void ReleaseNote(int32_t track, int32_t noteColumn, int32_t flag) override;

  // Runs and drops the sent command at `index`; it may send itself again.
  void RunSent(int index);
  TCommand* Sent(int index) const { return mSent[index].mpCommand; }

  bool mBusy = false;
  bool mPlaying = false;
  int32_t mSampleRate = 48000;
  int32_t mFramesToBoundary = 0;
  int32_t mTracks = 10;
  int32_t mMasterAndSends = 3;
  int32_t mCurrentTrack = 2;
  int32_t mLiveNoteColumn = 4;
  int mPanics = 0;
  int mStarts = 0;
  int mMidiReenabled = 0;

  TSent mSent[kMaxRecords] = {};
  int mSentCount = 0;
  TNote mPreviews[kMaxRecords] = {};
  int mPreviewCount = 0;
  TNote mNotes[kMaxRecords] = {};
  int mNoteCount = 0;
  TNote mReleases[kMaxRecords] = {};
  int mReleaseCount = 0;
};

namespace VelmoraTest {

// Waits until every thread started so far has ended, its own clean-up
// included: thread ids are handed out in order, and a finished or unknown
// id is answered at once.
void JoinStartedThreads();

// The MIDI layer started with additional devices and closed outputs of
// these names, in order; shut down and its mode restored at the end.
class TScopedMidiOutputs {
 public:
  explicit TScopedMidiOutputs(const std::vector<const char*>& names);
  ~TScopedMidiOutputs();
  TScopedMidiOutputs(const TScopedMidiOutputs&) = delete;
  TScopedMidiOutputs& operator=(const TScopedMidiOutputs&) = delete;
  // Replaces the outputs.
  void Set(const std::vector<const char*>& names);

 private:
  int32_t mPreviousMode;
};

}  // namespace VelmoraTest

// A handler made by the file handling start hook, with the player's
// preferences and DSP factory it needs, the song and instrument classes,
// an application that has not finished starting, and a song.
class FileHandlerTest : public ::testing::Test {
 protected:
  FileHandlerTest();
  ~FileHandlerTest() override;
  static void SetUpTestSuite();

  TFileHandler& Handler() { return *TFileHandler::Instance(); }
  TSample& PrehearSample() const;

  // The log lines written since the test began.
  static std::vector<std::string> LogLinesSince(size_t offset);
  static size_t LogSize();

  TChainTestScope mDevices;
  TPtr<TVelmoraSong> mpSong;
  std::string mFolder;
};

}  // namespace velmora
