#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"
#include "model/song/SongInstrument.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"
#include "model/song/FakeEngine.h"

namespace velmora {

// A song of tracks, patterns and global data with a column cursor, as the
// song root answers for them: the cursor is kept as a column and a place in
// it, fields as the selected track's pattern track in pattern 0 lays them
// out.
class TFakeSong : public TDocumentRoot, public TSongAccess {
 public:
  TFakeSong();
  ~TFakeSong() override;

  // ---- the time line has no tracks of its own
  int TimelineTrackCount() const override { return 0; }
  TTrack* TimelineTrack(int) const override { return nullptr; }
  TObservableBaseType<double>& TimelineLength() override { return mTimelineLength; }

  int TrackCount() const override { return mpTracks->NodeCount(); }
  TTrack* Track(int index) const override { return mpTracks->At(index); }
  int SelectedTrackIndex() const override { return mSelectedTrack; }
  void SetSelectedTrackIndex(int index) override { mSelectedTrack = index; }
  TGlobalSongData* GlobalSongData() const override { return mpGlobalSongData.Get(); }

  TPatternPool* PatternPool() const override { return mpPatternPool.Get(); }
  TPatternSequence* PatternSequence() const override { return mpPatternSequence.Get(); }
  TObservable& SelectedTrackBang() override { return mSelectedTrackBang; }

  void SetSelectedColumn(int position) override;
  int SelectedNoteColumnIndex() const override;
  int SelectedNoteColumn() const override;
  int SelectedEffectColumnIndex() const override;
  int SelectedEffectColumn() const override;
  void SelectNoteColumn(int column, int place) override;
  void SelectEffectColumn(int column, int place) override;
  int NoteColumnFieldPosition(int field) const override;
  int EffectColumnFieldPosition(int field) const override;

  // ---- building: tracks are appended and numbered, with their tracks in
  // every pattern
  template <typename TTrackClass>
  TTrackClass* AddTrack(const char16_t* name, int level = 0) {
    TPtr<TTrackClass> pTrack(new TTrackClass());
    pTrack->SetName(TString(name));
    pTrack->SetGroupNestingLevel(level);
    mpTracks->Append(pTrack.Get());
    pTrack->SetTrackIndex(TrackCount() - 1);
    mpPatternPool->InsertTrack(pTrack->Type(), TrackCount() - 1);
    return pTrack.Get();
  }
  void AddPatterns(int count);
  // The pattern's track plays another pattern's.
  void MakeAlias(int pattern, int track, int target);
  TPatternTrack& Lines(int pattern, int track) const;

  enum class TCursor { kPosition, kNoteColumn, kEffectColumn };
  TCursor mCursor = TCursor::kPosition;
  int mCursorColumn = 0;
  int mCursorPlace = 0;

 private:
  // Made before the parts, which observe them.
  TObservableBaseType<double> mTimelineLength;
  TObservableBang mSelectedTrackBang;
  int mSelectedTrack = 0;
  TPtr<TGlobalSongData> mpGlobalSongData;
  TPtr<TDocumentList<TSequencerTrack>> mpTracks;
  // The pool asks for the sequence when it is made.
  TPtr<TPatternSequence> mpPatternSequence;
  TPtr<TPatternPool> mpPatternPool;
};

// The instrument as the song sees it, made under the instrument model's
// class name: a name, and the temporary files its samples refer to.
class TTestSongInstrument : public TSongInstrument {
 public:
  TTestSongInstrument();
  TString ClassName() const override { return TString(u"TVelmoraInstrument"); }
  TObservableBaseType<TString>& Name() override { return mName; }
  // Hands over and forgets the files, as samples do.
  TStringList TempFileReferences() override;
  // Moves the files aside and back, as samples do with their references.
  void SetAsideTempFileReferences() override;
  void PutBackTempFileReferences() override;

  TStringList mTempFiles;
  TStringList mSetAside;
  bool PlaysExternalMidi() const override { return mPlaysExternalMidi; }
  bool mPlaysExternalMidi = false;

  // ---- the song's track notices, written down in order
  void ShiftAssignedTracks(const TRange<int>& tracks, int delta) override;
  void SwapAssignedTracks(int a, int b) override;
  void ClearAssignedTrack(int track) override;
  std::vector<std::string> mTrackNotices;
  // ---- end of track notices

 private:
  TObservableBaseType<TString> mName;
};

// A list of ints, for expectations.
inline TList<int> Ints(std::initializer_list<int> values) {
  TList<int> list;
  for (const int value : values) {
    list.Append(value);
  }
  return list;
}

// The song's track names, in order.
inline std::vector<std::string> TrackNames(const TVelmoraSong& song) {
  std::vector<std::string> names;
  for (int i = 0; i < song.TrackCount(); ++i) {
    names.push_back(VelmoraTest::Utf8(song.Track(i)->Name()));
  }
  return names;
}

// Registers the song model's classes once for the test program, and the
// test instrument under the instrument's class name.
class TSongModelSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
};

}  // namespace velmora
