#pragma once

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/ActionRecord.h"
#include "model/song/FakeEngine.h"
#include "model/song/LineTestSupport.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternSong.h"

namespace velmora {

// A pool that counts its full automation mark updates.
class TCountingPatternPool : public TPatternPool {
 public:
  using TPatternPool::TPatternPool;
  int mMarkUpdates = 0;

 protected:
  void UpdateAllAutomationMarks() override { ++mMarkUpdates; }
};

// The song as patterns see it: tracks of given types with their column
// layouts, a selected track, the pool and the sequence (both saved as its
// children), the global settings and an engine the test may install.
class TTestPatternSong : public TDocumentRoot, public TPatternSong {
 public:
  struct TTrack {
    int mType = 0;
    int mNoteColumns = 1;
    int mEffectColumns = 1;
    bool mVolume = true;
    bool mPanning = false;
    bool mDelay = false;
    bool mSampleEffects = false;
  };

  // Track types in song order: 0 sequencer, 1 master, 2 send, 3 group.
  explicit TTestPatternSong(const std::vector<int>& trackTypes = {0, 1});
  ~TTestPatternSong() override;

  TPatternPool* PatternPool() const override { return mpPool.Get(); }
  TPatternSequence* PatternSequence() const override { return mpSequence.Get(); }
  int TrackCount() const override { return int(mTracks.size()); }
  int TrackType(int track) const override { return mTracks[track].mType; }
  int SelectedTrackIndex() const override { return mSelectedTrack; }
  TObservable& SelectedTrackBang() override { return mSelectedTrackBang; }
  int NumberOfVisibleNoteColumns(int track) const override { return mTracks[track].mNoteColumns; }
  void SetNumberOfVisibleNoteColumns(int track, int count) override {
    mTracks[track].mNoteColumns = count;
  }
  int NumberOfVisibleEffectColumns(int track) const override {
    return mTracks[track].mEffectColumns;
  }
  void SetNumberOfVisibleEffectColumns(int track, int count) override {
    mTracks[track].mEffectColumns = count;
  }
  bool VolumeColumnIsVisible(int track) const override { return mTracks[track].mVolume; }
  void SetVolumeColumnVisible(int track, bool visible) override {
    mTracks[track].mVolume = visible;
  }
  bool PanningColumnIsVisible(int track) const override { return mTracks[track].mPanning; }
  void SetPanningColumnVisible(int track, bool visible) override {
    mTracks[track].mPanning = visible;
  }
  bool DelayColumnIsVisible(int track) const override { return mTracks[track].mDelay; }
  void SetDelayColumnVisible(int track, bool visible) override { mTracks[track].mDelay = visible; }
  bool SampleEffectColumnIsVisible(int track) const override {
    return mTracks[track].mSampleEffects;
  }
  void SetSampleEffectColumnVisible(int track, bool visible) override {
    mTracks[track].mSampleEffects = visible;
  }
  bool IsSequencerCoupledToPlayback() const override { return mCoupled; }
  bool EditBlockedWhilePlaying() const override { return mEditBlocked; }

  void SelectTrack(int index);
  TCountingPatternPool& Pool() const { return *mpPool; }
  TPatternSequence& Sequence() const { return *mpSequence; }
  // The document as XML text, and read back from such a text.
  std::string Xml();
  void ReadXml(const std::string& xml);

  std::vector<TTrack> mTracks;
  int mSelectedTrack = 0;
  bool mCoupled = true;
  bool mEditBlocked = false;

 private:
  TObservableBang mSelectedTrackBang;
  TPtr<TPatternSequence> mpSequence;
  TPtr<TCountingPatternPool> mpPool;
};

// Registers the pattern classes and starts the pattern lines for a suite;
// each test gets a song with a sequencer and a master track.
class PatternSongTest : public TPatternLineSuite, protected VelmoraTest::TGestures {
 protected:
  static void SetUpTestSuite();

  TDocumentRoot& GestureDocument() override { return mSong; }
  // A line with a note in column 0: "C-4" and the like.
  static TPatternLine NoteLine(const char16_t* note);
  std::string Text(const TPatternLineContainer& track, int line) const {
    return ColumnsText(track.Line(line));
  }

  TTestPatternSong mSong;
  TCountingPatternPool& mPool = mSong.Pool();
  TPatternSequence& mSequence = mSong.Sequence();
};

// Writes down the events an observable fires, each as a text made by the
// test's describe function ("before 3", "after 5").
class TEventLog : public TGuiObject {
 public:
  using TDescribe = std::string (*)(TObservable* event);
  TEventLog(TObservable& observable, TDescribe describe);
  ~TEventLog() override;
  std::vector<std::string> Take();

 private:
  void Heard(TObservable* sender, TNotificationKind kind);

  TObservable& mObservable;
  TDescribe mpDescribe;
  std::vector<std::string> mEvents;
};

namespace VelmoraTest {

// The text with its first `from` replaced by `to` (a failure when absent);
// from the end with `last`.
std::string Replaced(std::string text, const std::string& from, const std::string& to,
                     bool last = false);

}  // namespace VelmoraTest

}  // namespace velmora
