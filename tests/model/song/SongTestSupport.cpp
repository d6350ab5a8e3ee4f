/*
 * Gives the song model tests a small song, a recording instrument and one-time class registration.
 * The fake song owns the global data, tracks, pattern sequence and pattern pool, and attaches them
 * to itself as stored children. Its cursor is one mode with a column and a place, and the getters
 * answer from the mode set last. The instrument moves its temporary files between two lists and
 * writes track notices down as text, so tests can compare them in order.
 */
#include "model/song/SongTestSupport.h"

#include "document/xml/NodeRegistry.h"
#include "model/song/SongModelClasses.h"

namespace velmora {

TFakeSong::TFakeSong()
    : mpGlobalSongData(new TGlobalSongData()),
      mpTracks(new TDocumentList<TSequencerTrack>()),
      mpPatternSequence(new TPatternSequence(this)),
      mpPatternPool(new TPatternPool(this)) {
  // The track list holds several classes derived from one base, so it is told which class names
  // its elements may have.
  TList<TString> classes;
  for (const char16_t* name : {u"TSequencerTrack", u"TSequencerGroupTrack",
                               u"TSequencerMasterTrack", u"TSequencerSendTrack"}) {
    classes.Append(TString(name));
  }
  mpTracks->SetElementTypeNames(classes);
  AddChildNode(mpGlobalSongData.Get(), MemberElementName(u"mpGlobalSongData"), kMemberStored);
  AddChildNode(mpTracks.Get(), MemberElementName(u"mpTracks"), kMemberStored);
  AddChildNode(mpPatternPool.Get(), MemberElementName(u"mpPatternPool"), kMemberStored);
  AddChildNode(mpPatternSequence.Get(), MemberElementName(u"mpPatternSequence"), kMemberStored);
  UpdateElementName();
}

TFakeSong::~TFakeSong() = default;

// ---- cursor

void TFakeSong::SetSelectedColumn(int position) {
  // In this mode mCursorPlace holds a plain position, and all four selected column getters return
  // -1.
  mCursor = TCursor::kPosition;
  mCursorColumn = 0;
  mCursorPlace = position;
}

int TFakeSong::SelectedNoteColumnIndex() const {
  return mCursor == TCursor::kNoteColumn ? mCursorColumn : -1;
}

// The field depends on the selected track's layout in pattern 0, so both must exist while a note
// column is selected. The effect column counterpart uses a static mapping and needs no track.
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
  // The pool takes a total, not an increase: with 2 patterns, a count of 3 asks for 5.
  mpPatternPool->SetNumberOfPatterns(mpPatternPool->PatternCount() + count);
}

void TFakeSong::MakeAlias(int pattern, int track, int target) {
  Lines(pattern, track).SetAlias(target);
}

// The pool's answer is dereferenced unchecked, so the pattern and track must exist.
TPatternTrack& TFakeSong::Lines(int pattern, int track) const {
  return *mpPatternPool->PatternTrack(pattern, track);
}

// ---- instrument

TTestSongInstrument::TTestSongInstrument() {
  VELMORA_ADD_MEMBER(mName, kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

// The list is emptied once copied, so a second call returns nothing new. Files that were set aside
// are not included.
TStringList TTestSongInstrument::TempFileReferences() {
  TStringList files;
  files.AppendList(mTempFiles);
  mTempFiles.ClearCount();
  return files;
}

void TTestSongInstrument::SetAsideTempFileReferences() {
  mSetAside.AppendList(mTempFiles);
  mTempFiles.ClearCount();
}

// Files come back behind those added meanwhile: with a set aside and b added since, the list
// becomes b, a.
void TTestSongInstrument::PutBackTempFileReferences() {
  mTempFiles.AppendList(mSetAside);
  mSetAside.ClearCount();
}

void TTestSongInstrument::ShiftAssignedTracks(const TRange<int>& tracks, int delta) {
  // Tracks 2 to 4 moved by 1 are noted as "Shift 2..4 1", and a move down shows its minus sign.
  mTrackNotices.push_back("Shift " + std::to_string(tracks.mMin) + ".." + std::to_string(tracks.mMax) +
                          " " + std::to_string(delta));
}

void TTestSongInstrument::SwapAssignedTracks(int a, int b) {
  mTrackNotices.push_back("Swap " + std::to_string(a) + " " + std::to_string(b));
}

void TTestSongInstrument::ClearAssignedTrack(int track) {
  mTrackNotices.push_back("Clear " + std::to_string(track));
}

// ---- suite

void TSongModelSuite::SetUpTestSuite() {
  // Suites derived from this one share the static, so registration runs once however many of them
  // call this.
  static const bool sRegistered = [] {
    RegisterSongModelClasses();
    // Undo re-creates a node by its own class name.
    for (const char16_t* name : {u"TVelmoraInstrument", u"TTestSongInstrument"}) {
      RegisterDocumentNodeClass(name, &CreateDocumentNodeOfClass<TTestSongInstrument>);
    }
    return true;
  }();
  (void)sRegistered;
}

}  // namespace velmora
