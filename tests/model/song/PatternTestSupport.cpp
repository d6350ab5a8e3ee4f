/*
 * Builds the in-memory song that the pattern tests run on, along with helpers for events and XML
 * text. The song creates its sequence and pool and adds both as child nodes, so saving, loading
 * and undo reach them through the document. Xml and ReadXml make a round trip through memory,
 * which relies on the node classes registered once per suite. TEventLog observes one observable
 * and keeps texts until a test takes them.
 */
#include "model/song/PatternTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"

namespace velmora {

TTestPatternSong::TTestPatternSong(const std::vector<int>& trackTypes) {
  for (const int type : trackTypes) {
    TTrack track;
    track.mType = type;
    // Tracks other than sequencer tracks have no note columns, so they start with none and without
    // a volume column; the other defaults stay.
    if (type != 0) {
      track.mNoteColumns = 0;
      track.mVolume = false;
    }
    mTracks.push_back(track);
  }
  // The sequence first: the pool follows its used patterns.
  mpSequence = new TPatternSequence(this);
  mpPool = new TCountingPatternPool(this);
  AddChildNode(mpPool.Get(), u"PatternPool", kMemberWritten | kMemberUndoable);
  AddChildNode(mpSequence.Get(), u"PatternSequence", kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TTestPatternSong::~TTestPatternSong() = default;

// Observers told before the change still read the old index, those told after it the new one.
void TTestPatternSong::SelectTrack(int index) {
  mSelectedTrackBang.NotifyBeforeChange();
  mSelectedTrack = index;
  mSelectedTrackBang.NotifyAfterChange();
}

std::string TTestPatternSong::Xml() {
  TMemoryStream bytes;
  SaveToMemory(bytes, true);
  return VelmoraTest::FromBytes(bytes);
}

void TTestPatternSong::ReadXml(const std::string& xml) {
  LoadFromMemory(VelmoraTest::ToBytes(xml));
}

void PatternSongTest::SetUpTestSuite() {
  // GoogleTest calls just the fixture's own SetUpTestSuite, which hides the inherited one, so the
  // base setup has to be called here.
  TPatternLineSuite::SetUpTestSuite();
  RegisterDocumentNodeClass(u"TPattern", &CreateDocumentNodeOfClass<TPattern>);
  RegisterDocumentNodeClass(u"TPatternTrack", &CreateDocumentNodeOfClass<TPatternTrack>);
  RegisterDocumentNodeClass(u"TPatternMasterTrack",
                            &CreateDocumentNodeOfClass<TPatternMasterTrack>);
  RegisterDocumentNodeClass(u"TPatternSendTrack", &CreateDocumentNodeOfClass<TPatternSendTrack>);
  RegisterDocumentNodeClass(u"TPatternGroupTrack", &CreateDocumentNodeOfClass<TPatternGroupTrack>);
  RegisterDocumentNodeClass(u"TPatternTrackAutomation",
                            &CreateDocumentNodeOfClass<TPatternTrackAutomation>);
  RegisterDocumentNodeClass(u"TPatternSequenceEntry",
                            &CreateDocumentNodeOfClass<TPatternSequenceEntry>);
  RegisterDocumentNodeClass(u"TPatternSequenceSelection",
                            &CreateDocumentNodeOfClass<TPatternSequenceSelection>);
  RegisterDocumentNodeClass(u"TPatternClipboard", &CreateDocumentNodeOfClass<TPatternClipboard>);
}

TPatternLine PatternSongTest::NoteLine(const char16_t* note) {
  // For "C-4" the parsed text is "0:C-4......": column 0, the note, and dots for the values left
  // empty.
  return LineFromText((TString(u"0:") + note + u"......").Chars());
}

TEventLog::TEventLog(TObservable& observable, TDescribe describe)
    : mObservable(observable), mpDescribe(describe) {
  mObservable.AddObserver(this, &TEventLog::Heard, kDeliverDirect);
}

// Detaches before the members go, so no event can reach a destroyed log.
TEventLog::~TEventLog() { DetachAll(); }

std::vector<std::string> TEventLog::Take() {
  std::vector<std::string> events;
  // The swap leaves the log empty, so a second Take returns just what came after the first.
  events.swap(mEvents);
  return events;
}

void TEventLog::Heard(TObservable* sender, TNotificationKind kind) {
  // Notifications that are not about a change are left out of the log.
  if (IsChangeKind(kind)) {
    mEvents.push_back(std::string(kind == kNotifyBeforeChange ? "before " : "after ") +
                      mpDescribe(sender));
  }
}

namespace VelmoraTest {

std::string Replaced(std::string text, const std::string& from, const std::string& to, bool last) {
  const size_t at = last ? text.rfind(from) : text.find(from);
  // A missing text fails the test without stopping it, so the next line must still handle npos,
  // where replace would throw; the text then comes back unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace VelmoraTest

}  // namespace velmora
