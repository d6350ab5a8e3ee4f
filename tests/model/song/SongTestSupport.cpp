#include "model/song/SongTestSupport.h"

#include "model/song/SongModelClasses.h"

namespace velmora {

TFakeSong::TFakeSong()
    : mpGlobalSongData(new TGlobalSongData()),
      mpTracks(new TDocumentList<TSequencerTrack>()),
      mpPatternSequence(new TPatternSequence(this)),
      mpPatternPool(new TPatternPool(this)) {
  TList<TString> classes;
  for (const char16_t* name : {u"TSequencerTrack", u"TSequencerGroupTrack",
                               u"TSequencerMasterTrack", u"TSequencerSendTrack"}) {
    classes.Append(TString(name));
  }
  mpTracks->SetElementTypeNames(classes);
  constexpr int kPersistent = kMemberWritten | kMemberUndoable;
  AddChildNode(mpGlobalSongData.Get(), MemberElementName(u"mpGlobalSongData"), kPersistent);
  AddChildNode(mpTracks.Get(), MemberElementName(u"mpTracks"), kPersistent);
  AddChildNode(mpPatternPool.Get(), MemberElementName(u"mpPatternPool"), kPersistent);
  AddChildNode(mpPatternSequence.Get(), MemberElementName(u"mpPatternSequence"), kPersistent);
  UpdateElementName();
}

TFakeSong::~TFakeSong() = default;

TSequencerTrack* TFakeSong::MasterTrack() const {
  for (int i = TrackCount() - 1; i >= 0; --i) {
    if (SequencerTrack(i)->Type() == TSequencerTrack::kMaster) {
      return SequencerTrack(i);
    }
  }
  return nullptr;
}

int TFakeSong::PreviousVisibleTrackIndex(int index) const {
  const int count = TrackCount();
  for (int step = 1; step <= count; ++step) {
    const int candidate = ((index - step) % count + count) % count;
    if (SequencerTrack(candidate)->IsVisible()) {
      return candidate;
    }
  }
  return index;
}

// ---- cursor

void TFakeSong::SetSelectedColumn(int position) {
  mCursor = TCursor::kPosition;
  mCursorColumn = 0;
  mCursorPlace = position;
}

int TFakeSong::SelectedNoteColumnIndex() const {
  return mCursor == TCursor::kNoteColumn ? mCursorColumn : -1;
}

int TFakeSong::SelectedNoteColumn() const {
  return mCursor == TCursor::kNoteColumn ? Lines(0, mSelectedTrack).NoteColumnFieldAt(mCursorPlace) : -1;
}

int TFakeSong::SelectedEffectColumnIndex() const {
  return mCursor == TCursor::kEffectColumn ? mCursorColumn : -1;
}

int TFakeSong::SelectedEffectColumn() const {
  return mCursor == TCursor::kEffectColumn
             ? TPatternLineContainer::EffectColumnFieldAt(mCursorPlace)
             : -1;
}

void TFakeSong::SelectNoteColumn(int column, int place) {
  mCursor = TCursor::kNoteColumn;
  mCursorColumn = column;
  mCursorPlace = place;
}

void TFakeSong::SelectEffectColumn(int column, int place) {
  mCursor = TCursor::kEffectColumn;
  mCursorColumn = column;
  mCursorPlace = place;
}

int TFakeSong::NoteColumnFieldPosition(int field) const {
  return Lines(0, mSelectedTrack).NoteColumnFieldPosition(field);
}

int TFakeSong::EffectColumnFieldPosition(int field) const {
  return TPatternLineContainer::EffectColumnFieldPosition(field);
}

// ---- patterns

void TFakeSong::AddPatterns(int count) {
  mpPatternPool->SetNumberOfPatterns(mpPatternPool->PatternCount() + count);
}

void TFakeSong::MakeAlias(int pattern, int track, int target) {
  Lines(pattern, track).SetAlias(target);
}

TPatternTrack& TFakeSong::Lines(int pattern, int track) const {
  return *mpPatternPool->PatternTrack(pattern, track);
}

// ---- suite

void TSongModelSuite::SetUpTestSuite() {
  static const bool sRegistered = [] {
    RegisterSongModelClasses();
    return true;
  }();
  (void)sRegistered;
}

}  // namespace velmora
