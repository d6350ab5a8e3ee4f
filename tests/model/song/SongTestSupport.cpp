#include "model/song/SongTestSupport.h"

#include "model/song/SongModelClasses.h"

namespace velmora {

TFakeSong::TFakeSong() : mpTracks(new TDocumentList<TSequencerTrack>()) {
  TList<TString> classes;
  for (const char16_t* name : {u"TSequencerTrack", u"TSequencerGroupTrack",
                               u"TSequencerMasterTrack", u"TSequencerSendTrack"}) {
    classes.Append(TString(name));
  }
  mpTracks->SetElementTypeNames(classes);
  AddChildNode(mpTracks.Get(), MemberElementName(u"mpTracks"), kMemberWritten | kMemberUndoable);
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

const TFakePatternTrack* TFakeSong::SelectedLines() const {
  return mPatterns.empty() ? nullptr : mPatterns[0][mSelectedTrack].Get();
}

void TFakeSong::SetSelectedColumn(int position) {
  mCursor = TCursor::kPosition;
  mCursorColumn = 0;
  mCursorPlace = position;
}

int TFakeSong::SelectedNoteColumnIndex() const {
  return mCursor == TCursor::kNoteColumn ? mCursorColumn : -1;
}

int TFakeSong::SelectedNoteColumn() const {
  return mCursor == TCursor::kNoteColumn ? SelectedLines()->NoteColumnFieldAt(mCursorPlace) : -1;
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
  return SelectedLines()->NoteColumnFieldPosition(field);
}

int TFakeSong::EffectColumnFieldPosition(int field) const {
  return TPatternLineContainer::EffectColumnFieldPosition(field);
}

// ---- patterns

void TFakeSong::AddPatterns(int count) {
  for (int pattern = 0; pattern < count; ++pattern) {
    std::vector<TPtr<TFakePatternTrack>> tracks;
    for (int track = 0; track < TrackCount(); ++track) {
      tracks.emplace_back(new TFakePatternTrack(SequencerTrack(track)));
    }
    mPatterns.push_back(std::move(tracks));
  }
}

TPatternLineContainer* TFakeSong::PatternTrackLines(int pattern, int track,
                                                    bool throughAliases) const {
  const auto alias = mAliases.find({pattern, track});
  if (alias == mAliases.end()) {
    return mPatterns[pattern][track].Get();
  }
  if (!throughAliases || alias->second < 0) {
    return nullptr;
  }
  return mPatterns[alias->second][track].Get();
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
