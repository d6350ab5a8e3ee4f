/*
 * Checks the undo history of a list document by changing values and lists inside steps, undoing
 * and redoing them, and comparing the document, the status messages and the stored records. A step
 * opens with a gesture or a scope object and collects records; when it ends, its records are
 * written to the chain's temporary file, and undo and redo read them back from there. Several
 * tests therefore look at that file directly, or damage it, to pin its layout and its error
 * handling. The tests share a fake clock that they alone advance, a presenter that gathers status
 * texts in the fixture, and a static failure counter that is reset after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/DocumentTestSupport.h"
#include "document/lists/ListTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/RestorableState.h"
#include "document/undo/UndoChain.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

// A value whose text form runs out of memory after the given number of
// successful calls (-1: never).
class TFragileValue : public TObservableBaseType<int> {
 public:
  // Static, so one counter serves all instances. It has to be set directly before the change that
  // is meant to fail, or an earlier text conversion would use up the calls.
  static inline int sCallsBeforeFailure = -1;
  using TObservableBaseType<int>::operator=;
  void ToString(TString& text) const override {
    if (sCallsBeforeFailure == 0) {
      // Disarming before the throw makes the failure happen once. With a start value of 1, the
      // first call lowers it to 0 and succeeds, the second throws, and later calls work again.
      sCallsBeforeFailure = -1;
      ThrowOutOfMemoryException();
    }
    if (sCallsBeforeFailure > 0) --sCallsBeforeFailure;
    TObservableBaseType<int>::ToString(text);
  }
  using TSerializable::ToString;
};

// The list document with a value member of its own and one that can fail.
class TUndoDocument : public TListDocument {
 public:
  // The names given here show up in the history: a change of mLevel is stored under the path
  // "/Level", and its step is called "Change Level".
  TUndoDocument() {
    AddMember(&mLevel, u"Level", kMemberWritten | kMemberUndoable);
    AddMember(&mFragile, u"Fragile", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<float> mLevel;
  TFragileValue mFragile;
};

// A state whose stored form cannot be written (its nested XML is broken).
class TUnwritableState : public TRestorableState {
 public:
  // The text assigned below is an unclosed tag, so writing the state ends in the nested XML error
  // that the failed-write test expects.
  explicit TUnwritableState(TUndoChain* chain = nullptr) : TRestorableState(chain) {
    AddMember(&mBroken, u"Broken", kMemberWritten);
    mBroken = TString(u"<not xml");
    UpdateElementName();
  }
  // Does nothing, because a step holding this state fails when it is written and so never gets as
  // far as being restored.
  void Restore(TDocumentRoot*) override {}
  TNestedXmlValue mBroken;
};

namespace {

using VelmoraTest::ReadFileText;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileText;
using TTexts = std::vector<std::string>;

// Time in milliseconds that stands still unless a test adds to it. It is not reset between tests,
// so tests may rely on differences only, not on absolute values.
uint64_t gNow = 100000;
uint64_t TestClock() { return gNow; }

class Undo : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  // The presenter is registered with this fixture as its owner, which is what lets the static
  // Present cast the pointer back. It also receives the texts of the other documents that tests
  // create. The fake clock is set on mDocument only.
  void SetUp() override {
    RegisterListTestClasses();
    SetStatusViewMessagePresenter(this, &Undo::Present);
    mDocument.SetUndoClock(&TestClock);
  }
  // The registration holds a pointer to the fixture, so it must go before the fixture does. The
  // failure counter is static and would otherwise stay armed for the next test if a test stopped
  // early.
  void TearDown() override {
    ClearStatusViewMessagePresenter(this, &Undo::Present);
    TFragileValue::sCallsBeforeFailure = -1;
  }

  static void Present(void* owner, const TString& text, TMessageKind) {
    static_cast<Undo*>(owner)->mMessages.push_back(Utf8(text));
  }

  // The pitch is set before the node joins the document, so a call inside a step records the
  // insertion alone and no separate pitch change.
  TNoteNode* AddNote(int pitch) {
    TNoteNode* pNote = new TNoteNode();
    pNote->mPitch = pitch;
    mDocument.mNotes.Append(pNote);
    return pNote;
  }
  // Looks the node up anew on each call. Tests need this after undoing a removal, because the node
  // that comes back is rebuilt from its saved form and an old pointer does not lead to it.
  TNoteNode* Note(int index) { return mDocument.mNotes.At(index); }
  TUndoChain& Chain() { return *mDocument.UndoChain(); }
  TFileBasedChain& FileChain() { return *Chain().FileChain(); }

  // One gesture: the function's changes become one step.
  TDocumentRoot& GestureDocument() override { return mDocument; }

  // Empties the collected texts as it returns them, so the next call sees only what was reported
  // in between.
  TTexts TakeMessages() {
    TTexts messages;
    messages.swap(mMessages);
    return messages;
  }

  TUndoDocument mDocument;
  TTexts mMessages;
};

// ---- recording

TEST_F(Undo, RepeatedChangesOfOneValueShareOneRecordAndStatusTextsNameTheStep) {
  TNoteNode* pNote = AddNote(60);
  Gesture([&] {
    pNote->mPitch = 61;
    pNote->mPitch = 62;
    EXPECT_FALSE(mDocument.CanUndo());  // recorded, not yet a step
    pNote->mPitch = 63;
  });
  ASSERT_EQ(Chain().Count(), 1);
  // No name was set, so the step takes one from its first change and the member's name.
  EXPECT_EQ(Chain().UndoName(), TString(u"Change Pitch"));
  // Three assignments, one record: its before side is the 60 from ahead of the first change, its
  // after side the 63 present when the step ends. The 61 and 62 in between are not kept.
  EXPECT_EQ(FileChain().ReadManeuver(0)->RecordCount(), 1);
  EXPECT_TRUE(mDocument.IsModified());

  mDocument.Undo();
  EXPECT_EQ(pNote->mPitch.Value(), 60);
  mDocument.Redo();
  EXPECT_EQ(pNote->mPitch.Value(), 63);
  EXPECT_EQ(TakeMessages(), TTexts({"Undoing 'Change Pitch'...", "'Change Pitch' was undone.",
                                    "Redoing 'Change Pitch'...", "'Change Pitch' was redone."}));
  EXPECT_EQ(Chain().Count(), 1);  // undo and redo record nothing
}

TEST_F(Undo, ValueChangesAroundAListChangeKeepTheirOrder) {
  mDocument.mLevel = 0.25f;
  Gesture([&] {
    mDocument.mLevel = 0.5f;
    mDocument.mValues.Append(7);
    mDocument.mLevel = 0.75f;
  });
  TPtr<TManeuver> step = FileChain().ReadManeuver(0);
  // The list change ends the joining of value changes, so Level has one record on each side of it:
  // 0.25 to 0.5, then the append, then 0.5 to 0.75. A single Level record would lose its place
  // relative to the list change.
  ASSERT_EQ(step->RecordCount(), 3);
  EXPECT_EQ(RestorableStateClassName(step->RecordAt(0)->UndoState()), TString(u"TObservableState"));
  EXPECT_EQ(RestorableStateClassName(step->RecordAt(1)->UndoState()),
            TString(u"TObservableListState"));
  EXPECT_EQ(RestorableStateClassName(step->RecordAt(2)->RedoState()), TString(u"TObservableState"));
  EXPECT_EQ(Chain().UndoName(), TString(u"Change Level"));

  mDocument.Undo();
  EXPECT_EQ(mDocument.mLevel.Value(), 0.25f);
  EXPECT_EQ(mDocument.mValues.Count(), 0);
  mDocument.Redo();
  EXPECT_EQ(mDocument.mLevel.Value(), 0.75f);
  EXPECT_EQ(ListValues(mDocument.mValues), "7");
}

// Records keep the order in which their values first changed, whatever
// the values' addresses: two documents whose notes lie the other way round
// in memory write the same undo file for the same gesture.
TEST_F(Undo, RecordsFollowTheOrderOfTheChangesNotTheAddressesOfTheValues) {
  // The notes' addresses fall with their index in one document and rise in
  // the other.
  auto addNotes = [](TUndoDocument& document, bool falling) {
    std::vector<TNoteNode*> notes;
    for (int i = 0; i < 3; ++i) notes.push_back(new TNoteNode());
    if (falling) {
      // The standard function objects give a total order for unrelated pointers, which the
      // built-in comparison operators do not promise.
      std::sort(notes.begin(), notes.end(), std::greater<TNoteNode*>());
    } else {
      std::sort(notes.begin(), notes.end(), std::less<TNoteNode*>());
    }
    for (TNoteNode* pNote : notes) document.mNotes.Append(pNote);
  };
  auto gesture = [](TUndoDocument& document) {
    // A scope is used here because the fixture's Gesture works on mDocument only, while this
    // lambda also has to serve the second document.
    TUndoManeuverScope scope(&document);
    document.mNotes.At(0)->mPitch = 70;
    document.mLevel = 0.5f;
    document.mNotes.At(2)->mPitch = 72;
    document.mNotes.At(1)->mPitch = 71;
    document.mNotes.At(0)->mPitch = 73;  // joins the first record
  };
  addNotes(mDocument, true);
  const std::string pitchesBefore = NotePitches(mDocument.mNotes);
  const float levelBefore = mDocument.mLevel.Value();
  gesture(mDocument);
  TUndoDocument other;
  addNotes(other, false);
  gesture(other);

  TPtr<TManeuver> step = FileChain().ReadManeuver(0);
  TTexts changed;
  for (int i = 0; i < step->RecordCount(); ++i) {
    // The redo side is read because it holds the final value. Note 0 must show 73 in the first
    // record, although 73 was assigned last, after the changes of the other values.
    auto* pState = dynamic_cast<TObservableState*>(step->RecordAt(i)->RedoState());
    ASSERT_NE(pState, nullptr);
    // Each text joins the path of the owning node, the path of the value inside it and the value.
    // The document itself has the path "/", hence "/ /Level=0.5".
    changed.push_back(Utf8(pState->mParentNodePath.Value()) + " " + Utf8(pState->mObservablePath.Value()) + "=" +
                      Utf8(pState->mObservableValue.Value()));
  }
  EXPECT_EQ(changed, TTexts({"/Notes/Note[0] /Pitch=73", "/ /Level=0.5", "/Notes/Note[2] /Pitch=72",
                             "/Notes/Note[1] /Pitch=71"}));
  const std::string bytes = ReadFileText(Utf8(FileChain().FilePath()));
  // Keeps the comparison below from passing on two empty texts.
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes, ReadFileText(Utf8(other.UndoChain()->FileChain()->FilePath())));

  mDocument.Undo();
  EXPECT_EQ(NotePitches(mDocument.mNotes), pitchesBefore);
  EXPECT_EQ(mDocument.mLevel.Value(), levelBefore);
  mDocument.Redo();
  EXPECT_EQ(NotePitches(mDocument.mNotes), "73,71,72");
}

TEST_F(Undo, OnlyUndoableChangesOfTheGuiRoleInsideAStepAreRecorded) {
  TNoteNode* pNote = AddNote(60);
  int ended = 0;
  struct TEndCounter : TObserver {
    explicit TEndCounter(int* count) : TObserver(kThreadRoleGui), mpCount(count) {}
    // The comparison is evaluated before the addition, so the count grows by one for the
    // notification after the change and by zero for other kinds.
    void Ended(TObservable*, TNotificationKind kind) { *mpCount += kind == kNotifyAfterChange; }
    int* mpCount;
  } counter(&ended);
  mDocument.ManeuverEndedObservable().AddObserver(&counter, &TEndCounter::Ended);
  pNote->mPitch = 10;  // no step open
  Gesture([&] {
    // Both the change and the command processing run while the step is open, so the absent record
    // is due to the thread role and not to a closed step. The value itself still becomes 20.
    VelmoraTest::RunInRole(kThreadRoleAudio, [&] { pNote->mPitch = 20; });
    VelmoraTest::ProcessCommands();
  });
  EXPECT_EQ(pNote->mPitch.Value(), 20);
  EXPECT_EQ(Chain().Count(), 0);
  EXPECT_EQ(ended, 1);  // the empty step still ends
  // Neither change marks the document as modified, in contrast to the recorded gesture of the
  // first test.
  EXPECT_FALSE(mDocument.IsModified());
}

TEST_F(Undo, ScopesJoinAnOpenStepUnlessForcedAndTheFirstNameStays) {
  TNoteNode* pNote = AddNote(60);
  {
    TUndoManeuverScope outer(&mDocument);
    mDocument.SetUndoActionName(u"Transpose", false, 2000.0f);
    // Ignored, since the open step already has a name.
    mDocument.SetUndoActionName(u"Other", false, 2000.0f);
    pNote->mPitch = 61;
    {
      TUndoManeuverScope joined(&mDocument);
      pNote->mPitch = 62;
    }
    // Leaving the joined scope must not end the step, which belongs to the outer scope.
    EXPECT_TRUE(mDocument.IsManeuverOpen());
    {
      // Forcing ends the outer step, with its pitch change from 60 to 62, and opens a new one. The
      // outer scope then has nothing left to store when it closes, so the count is two and not
      // three.
      TUndoManeuverScope forced(&mDocument, true);
      mDocument.mLevel = 1.0f;
    }
  }
  ASSERT_EQ(Chain().Count(), 2);
  EXPECT_EQ(FileChain().ManeuverName(0), TString(u"Transpose"));
  // The name set earlier went with the first step, so the forced one is named after its own
  // change.
  EXPECT_EQ(FileChain().ManeuverName(1), TString(u"Change Level"));
}

TEST_F(Undo, SameNamedStepsWithinTheWindowMerge) {
  TNoteNode* pNote = AddNote(60);
  struct TCase {
    const char16_t* mName;
    uint64_t mAdvanceMs;
    int mSteps;  // after this step
  };
  // The first Drag makes step 1, and the second joins it 1999 ms later. At 2000 ms the window is
  // over, so the third is step 2. Nudge has another name and becomes step 3. The last Drag is only
  // 10 ms later but follows Nudge, and merging looks at the directly preceding step, so it is step
  // 4.
  const TCase cases[] = {
      {u"Drag", 0, 1}, {u"Drag", 1999, 1}, {u"Drag", 2000, 2}, {u"Nudge", 10, 3}, {u"Drag", 10, 4}};
  int pitch = 60;
  for (const TCase& test : cases) {
    gNow += test.mAdvanceMs;
    Gesture([&] {
      // The true together with 2000 allows merging with the previous step of that name inside that
      // many milliseconds. The pitches run from 61 to 65, so the merged step covers 60 to 62.
      mDocument.SetUndoActionName(test.mName, true, 2000.0f);
      pNote->mPitch = ++pitch;
    });
    EXPECT_EQ(Chain().Count(), test.mSteps) << Utf8(test.mName) << " +" << test.mAdvanceMs;
  }
  // The merged first step goes back to the value before it began.
  for (int i = 0; i < 4; ++i) mDocument.Undo();
  EXPECT_EQ(pNote->mPitch.Value(), 60);
  mDocument.Redo();
  EXPECT_EQ(pNote->mPitch.Value(), 62);
}

TEST_F(Undo, ANewStepAfterUndoCutsTheRedoBranch) {
  TNoteNode* pNote = AddNote(60);
  // These steps get the same automatic name and the clock does not move, yet they stay three
  // steps: a shared name alone does not merge them.
  for (int pitch : {61, 62, 63}) Gesture([&] { pNote->mPitch = pitch; });
  mDocument.Undo();
  mDocument.Undo();
  Gesture([&] { mDocument.mLevel = 0.5f; });
  EXPECT_EQ(Chain().Count(), 2);
  // The position is the index of the last step that is done, so with two steps done it is 1. The
  // two undos left only the 61 in place, and the new step took the place of both undone ones.
  EXPECT_EQ(Chain().Position(), 1);
  EXPECT_FALSE(mDocument.CanRedo());
  const TFileBasedChain::TManeuverFileInfo& first = FileChain().StepInfo(0);
  // The new step starts right where the first one ends, so the file space of the cut steps is used
  // again.
  EXPECT_EQ(FileChain().StepInfo(1).mOffset, first.mOffset + first.mSize);
  mDocument.Undo();
  mDocument.Undo();
  EXPECT_EQ(pNote->mPitch.Value(), 60);
  EXPECT_FALSE(mDocument.CanUndo());
  // Drops the texts of the undos above, so that the check below concerns the last call alone.
  TakeMessages();
  mDocument.Undo();  // nothing left: no messages
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(Undo, TheTemporaryFileHoldsStepsInTheStoredLayout) {
  TNoteNode* pNote = AddNote(60);
  Gesture([&] { pNote->mPitch = 64; });
  const std::string bytes = ReadFileText(Utf8(FileChain().FilePath()));
  // The file holds the step and nothing else, with no header in front of it and nothing behind it.
  // This also lets the reads below start at offset 0.
  ASSERT_EQ(int64_t(bytes.size()), FileChain().StepInfo(0).mSize);
  size_t at = 0;
  auto readInt = [&] {
    int32_t value = 0;
    // Copies the bytes because a number after a name of odd length need not be aligned for an
    // int32_t.
    memcpy(&value, bytes.data() + at, 4);
    at += 4;
    return value;
  };
  EXPECT_EQ(readInt(), 1);  // one record
  std::vector<std::string> xml;
  // Each side is stored as name length, class name, XML length and XML. The undo side comes first
  // with the 60, then the redo side with the 64.
  for (int side = 0; side < 2; ++side) {
    const int32_t nameLength = readInt();
    // The stored length counts the terminating zero: 16 letters plus one make 17. The expected
    // string is built with an explicit length because it would otherwise stop at that zero.
    EXPECT_EQ(std::string(bytes.data() + at, size_t(nameLength)),
              std::string("TObservableState\0", 17));
    at += size_t(nameLength);
    const int32_t count = readInt();
    xml.emplace_back(bytes.data() + at, size_t(count));
    at += size_t(count);
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_NE(xml[0].find("<ObservableState doc_version=\"0\">"), std::string::npos) << xml[0];
  EXPECT_NE(xml[0].find("<ParentNodePath>/Notes/Note[0]</ParentNodePath>"), std::string::npos);
  EXPECT_NE(xml[0].find("<ObservablePath>/Pitch</ObservablePath>"), std::string::npos);
  EXPECT_NE(xml[0].find("<ObservableValue>60</ObservableValue>"), std::string::npos);
  EXPECT_NE(xml[1].find("<ObservableValue>64</ObservableValue>"), std::string::npos);
}

TEST_F(Undo, ListStatesStoreTheMomentTheyCapturedAsItsNumber) {
  // Before and after an insertion 0 and 1, before and after a removal 2 and
  // 3, for observable lists and document lists alike.
  Gesture([&] { mDocument.mValues.Append(5); });
  Gesture([&] { mDocument.mValues.RemoveAt(0); });
  Gesture([&] { AddNote(60); });
  Gesture([&] { mDocument.mNotes.Erase(0); });
  const std::string bytes = ReadFileText(Utf8(FileChain().FilePath()));
  size_t at = 0;
  for (int list = 0; list < 2; ++list) {
    for (const char* action :
         {"<Action>0</Action>", "<Action>1</Action>", "<Action>2</Action>", "<Action>3</Action>"}) {
      // The search goes on from the previous hit, so the numbers must appear in this order.
      // Starting at the hit itself is enough, since two neighbouring patterns always differ, also
      // from 3 back to 0 between the two lists.
      at = bytes.find(action, at);
      ASSERT_NE(at, std::string::npos) << list << " " << action;
    }
  }
}

TEST_F(Undo, AStepWithoutNameUsesThePlainStatusTexts) {
  // A record an operation built itself names no step.
  TUndoDocument unnamed;
  unnamed.mNotes.Append(new TNoteNode());
  {
    TUndoManeuverScope scope(&unnamed);
    TNoteNode* pOther = unnamed.mNotes.At(0);
    TPtr<TActionRecord> record(new TActionRecord());
    // Both sides capture the same unchanged pitch, so undo and redo leave the value alone and only
    // the texts matter here.
    record->SetUndoState(new TObservableState(unnamed.UndoChain(), pOther, &pOther->mPitch));
    record->SetRedoState(new TObservableState(unnamed.UndoChain(), pOther, &pOther->mPitch));
    unnamed.CommitPendingStates(record.Get());
  }
  EXPECT_EQ(unnamed.UndoChain()->UndoName(), TString());
  unnamed.Undo();
  unnamed.Redo();
  EXPECT_EQ(TakeMessages(),
            TTexts({"Undoing...", "Undo finished.", "Redoing...", "Redo finished."}));
}

// ---- lists

TEST_F(Undo, ObservableListInsertRemoveAndSwapAreUndoneAndRedone) {
  mDocument.mValues.Append(1);
  mDocument.mValues.Append(2);
  // From 1,2 the insertion gives 9,1,2, swapping the ends gives 2,1,9, and removing index 1 leaves
  // 2,9. The undo table walks this back and the redo table forward again.
  Gesture([&] { mDocument.mValues.Insert(9, 0); });
  EXPECT_EQ(Chain().UndoName(), TString(u"Insert Value"));
  Gesture([&] { mDocument.mValues.Swap(0, 2); });
  EXPECT_EQ(Chain().UndoName(), TString(u"Swap Value"));
  Gesture([&] { mDocument.mValues.RemoveAt(1); });
  EXPECT_EQ(Chain().UndoName(), TString(u"Delete Value"));
  EXPECT_EQ(ListValues(mDocument.mValues), "2,9");

  const char* undone[] = {"2,1,9", "9,1,2", "1,2"};
  for (const char* expected : undone) {
    mDocument.Undo();
    EXPECT_EQ(ListValues(mDocument.mValues), expected);
  }
  const char* redone[] = {"9,1,2", "2,1,9", "2,9"};
  for (const char* expected : redone) {
    mDocument.Redo();
    EXPECT_EQ(ListValues(mDocument.mValues), expected);
  }
}

TEST_F(Undo, ValuesInsideListsAndListsOfListsAreFoundByTheirElementPaths) {
  mDocument.mValues.Append(1);
  // One curve filled after it joined the list, one that came filled.
  TObservableList<TObservableBaseType<float>> curve;
  mDocument.mCurves.Append(curve);
  mDocument.mCurves[0].Append(0.5f);
  mDocument.mCurves[0].Append(1.5f);
  // Curve 1 arrives with 0.5 and 1.5 already in it. Its points have to be observed just like those
  // added to curve 0 after that one joined.
  mDocument.mCurves.Append(mDocument.mCurves[0]);
  Gesture([&] {
    mDocument.mValues[0].SetValue(2);
    mDocument.mCurves[1][1].SetValue(-3.25f);
  });
  EXPECT_EQ(Chain().UndoName(), TString(u"Change Value"));
  TPtr<TManeuver> step = FileChain().ReadManeuver(0);
  ASSERT_EQ(step->RecordCount(), 2);
  auto* pState = dynamic_cast<TObservableState*>(step->RecordAt(1)->UndoState());
  ASSERT_NE(pState, nullptr);
  // The elements of an inner list carry the same element name as the outer ones, so this path
  // means the second point of the second curve.
  EXPECT_EQ(pState->mObservablePath.Value(), TString(u"/Curves/Curve[1]/Curve[1]"));
  mDocument.Undo();
  EXPECT_EQ(ListValues(mDocument.mValues), "1");
  EXPECT_EQ(mDocument.mCurves[1].Value(1), 1.5f);
  mDocument.Redo();
  EXPECT_EQ(ListValues(mDocument.mValues), "2");
  EXPECT_EQ(mDocument.mCurves[1].Value(1), -3.25f);

  // A removed curve comes back with its points, still observed.
  Gesture([&] { mDocument.mCurves.RemoveAt(1); });
  EXPECT_EQ(Chain().UndoName(), TString(u"Delete Curve"));
  mDocument.Undo();
  ASSERT_EQ(mDocument.mCurves.Count(), 2);
  ASSERT_EQ(mDocument.mCurves[1].Count(), 2);
  EXPECT_EQ(mDocument.mCurves[1].Value(0), 0.5f);
  // The redo above was the last thing to touch this point, so the removal saved -3.25 and not the
  // original 1.5.
  EXPECT_EQ(mDocument.mCurves[1].Value(1), -3.25f);
  Gesture([&] { mDocument.mCurves[1][0].SetValue(9.0f); });
  EXPECT_EQ(Chain().Position(), 1);  // recorded, in place of the undone removal
  mDocument.Undo();
  EXPECT_EQ(mDocument.mCurves[1].Value(0), 0.5f);
}

// A batch keeps every change of one list as a single record of its
// content; other values keep their own records, names stay those of the
// single changes, and undo and redo give the document's XML back.
TEST_F(Undo, ABatchRecordsAListsChangesAsOneContentRecord) {
  for (int value : {1, 2, 3, 4}) mDocument.mValues.Append(value);
  mDocument.mLevel = 0.25f;
  const std::string before = VelmoraTest::SavedXml(mDocument);
  Gesture([&] {
    mDocument.mLevel = 0.5f;
    const TUndoListBatchScope batch(mDocument.mValues);
    // Traced from 1,2,3,4: setting index 0 gives 5,2,3,4, the insertion 5,9,2,3,4, the swap
    // 2,9,5,3,4, and removing index 4 leaves 2,9,5,3.
    mDocument.mValues[0].SetValue(5);
    mDocument.mValues.Insert(9, 1);
    mDocument.mValues.Swap(0, 2);
    mDocument.mValues.RemoveAt(4);
    mDocument.mLevel = 0.75f;
  });
  const std::string after = VelmoraTest::SavedXml(mDocument);
  EXPECT_EQ(ListValues(mDocument.mValues), "2,9,5,3");
  EXPECT_EQ(Chain().UndoName(), TString(u"Change Level"));
  TPtr<TManeuver> step = FileChain().ReadManeuver(0);
  // Level's change ahead of the batch and the one inside it stay two records, and the list's
  // content record comes last because it is made when the batch ends.
  ASSERT_EQ(step->RecordCount(), 3);
  EXPECT_EQ(RestorableStateClassName(step->RecordAt(0)->UndoState()), TString(u"TObservableState"));
  EXPECT_EQ(RestorableStateClassName(step->RecordAt(1)->UndoState()), TString(u"TObservableState"));
  EXPECT_EQ(RestorableStateClassName(step->RecordAt(2)->UndoState()),
            TString(u"TObservableListContentState"));

  mDocument.Undo();
  EXPECT_EQ(VelmoraTest::SavedXml(mDocument), before);
  mDocument.Redo();
  EXPECT_EQ(VelmoraTest::SavedXml(mDocument), after);

  // The first change inside a batch names the step as it would alone.
  EXPECT_EQ(Gesture([&] {
              const TUndoListBatchScope batch(mDocument.mValues);
              mDocument.mValues.Append(7);
            }),
            "Insert Value");
}

TEST_F(Undo, ABatchWithoutChangesOrOutsideAStepRecordsNothing) {
  mDocument.mValues.Append(1);
  Gesture([&] { const TUndoListBatchScope batch(mDocument.mValues); });
  EXPECT_EQ(Chain().Count(), 0);
  {
    // No step is open here, so the batch has nowhere to put a record. The value 2 it leaves is the
    // starting point for the nested case below.
    const TUndoListBatchScope batch(mDocument.mValues);
    mDocument.mValues[0].SetValue(2);
  }
  EXPECT_EQ(Chain().Count(), 0);
  // Nested batches of one list make one record at the outer end.
  Gesture([&] {
    const TUndoListBatchScope outer(mDocument.mValues);
    {
      const TUndoListBatchScope inner(mDocument.mValues);
      mDocument.mValues[0].SetValue(3);
    }
    mDocument.mValues.Append(4);
  });
  ASSERT_EQ(Chain().Count(), 1);
  EXPECT_EQ(FileChain().ReadManeuver(0)->RecordCount(), 1);
  mDocument.Undo();
  // Undo returns to the content from when the outer batch began, which takes back both the inner
  // batch's 3 and the 4 appended after it.
  EXPECT_EQ(ListValues(mDocument.mValues), "2");
}

// A list of lists in a batch: a changed inner list is put back whole.
TEST_F(Undo, ABatchOverAListOfListsRestoresTheInnerLists) {
  TObservableList<TObservableBaseType<float>> curve;
  curve.Append(0.5f);
  mDocument.mCurves.Append(curve);
  mDocument.mCurves.Append(curve);
  const std::string before = VelmoraTest::SavedXml(mDocument);
  Gesture([&] {
    const TUndoListBatchScope batch(mDocument.mCurves);
    // After this removal index 0 is the former second curve, so the next two lines turn that one
    // into 1.5,2.5. The lists end as 1.5,2.5 and 0.5, and the single record has to cover the moved
    // index as well as the changed points.
    mDocument.mCurves.RemoveAt(0);
    mDocument.mCurves[0].Append(2.5f);
    mDocument.mCurves[0][0].SetValue(1.5f);
    mDocument.mCurves.Append(curve);
  });
  // The inner changes are the batch's too: one record puts them back.
  EXPECT_EQ(FileChain().ReadManeuver(0)->RecordCount(), 1);
  const std::string after = VelmoraTest::SavedXml(mDocument);
  mDocument.Undo();
  EXPECT_EQ(VelmoraTest::SavedXml(mDocument), before);
  mDocument.Redo();
  EXPECT_EQ(VelmoraTest::SavedXml(mDocument), after);
}

TEST_F(Undo, DocumentListChangesRebuildNodesFromTheirSavedXml) {
  AddNote(60);
  Gesture([&] {
    TAccentedNoteNode* pNode = new TAccentedNoteNode();
    pNode->mPitch = 72;
    pNode->mAccent = 0.75f;
    mDocument.mNotes.Append(pNode);
  });
  EXPECT_EQ(Chain().UndoName(), TString(u"Insert Note"));
  // The pitches go from 60,72 to 72,60, so the erase that follows removes the accented node and
  // undoing it must bring back the derived class.
  Gesture([&] { mDocument.mNotes.Swap(0, 1); });
  EXPECT_EQ(Chain().UndoName(), TString(u"Swap in Notes"));
  Gesture([&] { mDocument.mNotes.Erase(0); });
  EXPECT_EQ(Chain().UndoName(), TString(u"Delete Note"));
  EXPECT_EQ(NotePitches(mDocument.mNotes), "60");

  mDocument.Undo();  // the removed node comes back, of its class, with its values
  ASSERT_EQ(NotePitches(mDocument.mNotes), "72,60");
  auto* pBack = dynamic_cast<TAccentedNoteNode*>(Note(0));
  // A plain note with the right pitch would pass the text check above; the cast shows that the
  // saved class was used as well.
  ASSERT_NE(pBack, nullptr);
  EXPECT_EQ(pBack->mAccent.Value(), 0.75f);
  EXPECT_EQ(pBack->Parent(), &mDocument.mNotes);
  mDocument.Undo();
  EXPECT_EQ(NotePitches(mDocument.mNotes), "60,72");
  mDocument.Undo();
  EXPECT_EQ(NotePitches(mDocument.mNotes), "60");
  // Redo repeats the insertion, the swap and the removal, ending at 60 alone as before.
  for (int i = 0; i < 3; ++i) mDocument.Redo();
  EXPECT_EQ(NotePitches(mDocument.mNotes), "60");
  mDocument.Undo();
  EXPECT_EQ(NotePitches(mDocument.mNotes), "72,60");

  // A value change inside a node that came back by undo is recorded by path.
  Gesture([&] { Note(0)->mPitch = 73; });
  mDocument.Undo();
  EXPECT_EQ(Note(0)->mPitch.Value(), 72);
}

TEST_F(Undo, ReplacingASlotsContentIsOneStep) {
  TNoteNode* pOld = new TNoteNode();
  pOld->mPitch = 40;
  mDocument.mSlot.SetNode(pOld);
  Gesture([&] {
    TNoteNode* pNew = new TNoteNode();
    pNew->mPitch = 41;
    mDocument.mSlot.SetNode(pNew);
  });
  ASSERT_EQ(Chain().Count(), 1);
  mDocument.Undo();
  ASSERT_NE(mDocument.mSlot.Content(), nullptr);
  EXPECT_EQ(mDocument.mSlot.Content()->mPitch.Value(), 40);
  // Undo has to take the new node out as well as put the old one back; otherwise the slot would
  // hold two.
  EXPECT_EQ(mDocument.mSlot.OptionalNodes().NodeCount(), 1);
  mDocument.Redo();
  EXPECT_EQ(mDocument.mSlot.Content()->mPitch.Value(), 41);
}

TEST_F(Undo, ARecordOfANodeRemovedBeforeTheStepEndedIsDropped) {
  AddNote(60);
  TNoteNode* pSecond = AddNote(61);
  Gesture([&] {
    // This record is still pending when its node leaves the document, so at the end of the step no
    // after side can be taken for it.
    pSecond->mPitch = 63;
    // The node leaves the document without a record of its own.
    mDocument.SuspendUndo();
    mDocument.mNotes.Erase(1);
    mDocument.ResumeUndo();
    mDocument.mLevel = 0.5f;
  });
  TPtr<TManeuver> step = FileChain().ReadManeuver(0);
  ASSERT_EQ(step->RecordCount(), 1);  // the level only
  mDocument.Undo();
  EXPECT_EQ(mDocument.mLevel.Value(), 0.0f);
  EXPECT_EQ(NotePitches(mDocument.mNotes), "60");
}

// ---- failures

TEST_F(Undo, AStateWhosePathNoLongerResolvesIsSkipped) {
  AddNote(60);
  TNoteNode* pSecond = AddNote(61);
  mDocument.mValues.Append(1);
  Gesture([&] {
    pSecond->mPitch = 70;
    mDocument.mValues.Append(2);
  });
  // Outside any step the structure changes under the history.
  mDocument.mNotes.Erase(1);
  mDocument.mValues.RemoveAll();
  // Both states name places that are gone, the second note and index 1 of the values. They are
  // skipped without failing the step, which is why it can still be redone below.
  mDocument.Undo();
  EXPECT_EQ(NotePitches(mDocument.mNotes), "60");
  EXPECT_EQ(mDocument.mValues.Count(), 0);
  mDocument.Redo();
  EXPECT_EQ(ListValues(mDocument.mValues), "");  // index 1 is past the end
  EXPECT_EQ(NotePitches(mDocument.mNotes), "60");
}

TEST_F(Undo, RunningOutOfMemoryWhileCapturingStoresAVoidStateThatUndoSkips) {
  mDocument.mFragile = 1;
  Gesture([&] {
    mDocument.mLevel = 0.5f;
    // Armed after the Level change, so the very next text conversion of mFragile fails, which is
    // the one for its before side.
    TFragileValue::sCallsBeforeFailure = 0;
    mDocument.mFragile = 2;  // the before side cannot be captured
  });
  EXPECT_EQ(TakeMessages(),
            TTexts({"Out of memory!\nUndo will not work for the last performed action."}));
  ASSERT_EQ(Chain().Count(), 1);
  mDocument.Undo();  // the void state is read back and does nothing
  EXPECT_EQ(mDocument.mFragile.Value(), 2);
  // The failed capture affects its own record only; the Level record in the same step still works.
  EXPECT_EQ(mDocument.mLevel.Value(), 0.0f);
  mDocument.Redo();
  EXPECT_EQ(mDocument.mFragile.Value(), 2);
  EXPECT_EQ(mDocument.mLevel.Value(), 0.5f);

  Gesture([&] {
    mDocument.mFragile = 3;
    // The change to 3 has already captured a before side. One more conversion may succeed and the
    // next one fails, so only the after side is lost.
    TFragileValue::sCallsBeforeFailure = 1;
    mDocument.mFragile = 4;  // the after side fails: the record has nothing to redo
  });
  EXPECT_EQ(TakeMessages().back(),
            "Out of memory!\nRedo will not work for the last performed action.");
  // Still the one step from above, since a record without a redo side is not stored and the
  // gesture held nothing else.
  EXPECT_EQ(Chain().Count(), 1);
}

TEST_F(Undo, ADamagedStepInTheFileIsReportedAndChangesNothing) {
  struct TCase {
    const char* mWhat;
    size_t mOffset;      // where the damage starts
    std::string mBytes;  // written there; empty: the file is cut there
  };
  // In the stored layout the record count is at 0, the name length at 4, the name at 8, the XML
  // length at 25 and the XML at 29. Cutting at 40 thus leaves 11 bytes of the first XML, the count
  // claims five records where one exists, and the changed first letter makes an unregistered class
  // name.
  const TCase cases[] = {
      {"truncated", 40, ""},  {"record count", 0, std::string("\x05\0\0\0", 4)},
      {"class name", 8, "X"}, {"state size", 0, ""},  // replaced below by a size past the end
      {"state xml", 0, ""},
  };
  for (const TCase& test : cases) {
    TUndoDocument document;
    TNoteNode* pNote = new TNoteNode();
    pNote->mPitch = 60;
    document.mNotes.Append(pNote);
    {
      TUndoManeuverScope scope(&document);
      pNote->mPitch = 61;
    }
    const std::string path = Utf8(document.UndoChain()->FileChain()->FilePath());
    std::string bytes = ReadFileText(path);
    const std::string what = test.mWhat;
    // The two named cases have empty bytes as well, so they must be handled before the branch that
    // would take an empty text as a cut at offset 0.
    if (what == "state size") {
      // Skips the record count, the name length and the 17 bytes of the name, which leads to the
      // length of the first XML text at offset 25.
      const size_t sizeAt = 4 + 4 + 17;
      bytes.replace(sizeAt, 4, std::string("\xff\xff\xff\x0f", 4));
    } else if (what == "state xml") {
      // Both tags are 18 characters long, so the stored lengths still fit and only the parsing of
      // the XML can fail.
      bytes.replace(bytes.find("</ObservableState>"), 18, "</Brokenxxxxxxxxx>");
    } else if (test.mBytes.empty()) {
      bytes.resize(test.mOffset);
    } else {
      bytes.replace(test.mOffset, test.mBytes.size(), test.mBytes);
    }
    WriteFileText(path, bytes);
    TakeMessages();
    document.Undo();
    const TTexts messages = TakeMessages();
    ASSERT_EQ(messages.size(), 2u) << what;
    EXPECT_EQ(messages[0], "Undoing 'Change Pitch'...");
    // Searching backwards from position 0 can match at the start only, so this is a prefix test.
    // The detail in the parentheses differs from case to case and is left open.
    EXPECT_EQ(
        messages[1].rfind(
            "There was an error while reading an undo action from disk. Undo/redo failed! (", 0),
        0u)
        << messages[1];
    EXPECT_EQ(pNote->mPitch.Value(), 61) << what;
    // With one step done the position is 0, and the failed undo must leave it there so that the
    // step still counts as done.
    EXPECT_EQ(document.UndoChain()->Position(), 0) << what;
    EXPECT_TRUE(document.CanUndo());
  }
}

TEST_F(Undo, ADamagedNodeImageFailsTheStepBeforeAnythingIsRestored) {
  AddNote(60);
  AddNote(61);
  Gesture([&] {
    mDocument.mNotes.Erase(1);
    mDocument.mLevel = 0.5f;  // undone first, before the removal
  });
  const std::string path = Utf8(FileChain().FilePath());
  std::string bytes = ReadFileText(path);
  const size_t image = bytes.find("<![CDATA[");
  ASSERT_NE(image, std::string::npos);
  // Skips the 9 characters of the CDATA opening and replaces eight by eight, which keeps the
  // stored lengths correct so that only the node image is bad.
  bytes.replace(image + 9, 8, "AAAAAAAA");  // the saved node's first bytes become zeros
  WriteFileText(path, bytes);
  TakeMessages();
  mDocument.Undo();
  const TTexts messages = TakeMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].rfind("There was an error while reading an undo action from disk.", 0), 0u);
  // Undo works backwards, so Level would be the first value put back. That it still holds 0.5
  // shows that the node images of the whole step are checked before any state is restored.
  EXPECT_EQ(mDocument.mLevel.Value(), 0.5f);
  EXPECT_EQ(NotePitches(mDocument.mNotes), "60");
  EXPECT_EQ(Chain().Position(), 0);
}

TEST_F(Undo, AFailedWriteAfterUndoLeavesNoRedoAndKeepsThePosition) {
  TNoteNode* pNote = AddNote(60);
  Gesture([&] { pNote->mPitch = 61; });
  Gesture([&] { pNote->mPitch = 62; });
  // Leaves one step done and one to redo. The failing step below cuts off the redo side before its
  // write fails, so the count drops to one while the position stays at 0.
  mDocument.Undo();
  TakeMessages();
  Gesture([&] {
    mDocument.SetUndoActionName(u"Drag", true, 2000.0f);
    TPtr<TActionRecord> record(new TActionRecord());
    record->SetUndoState(new TUnwritableState(&Chain()));
    record->SetRedoState(new TUnwritableState(&Chain()));
    mDocument.CommitPendingStates(record.Get());
  });
  const TTexts messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "There was an error while writing an undo action to disk! (Failed to parse a nested "
            "XML structure!)");
  EXPECT_EQ(Chain().Count(), 1);
  EXPECT_EQ(Chain().Position(), 0);
  EXPECT_FALSE(mDocument.CanRedo());

  // The lost step is not continued: a step of the same name right after it
  // is a step of its own, and the stored one before it stays.
  Gesture([&] {
    // The name is the same, merging is allowed and the clock has not moved, so this step would
    // join its predecessor if the lost one were still remembered as such.
    mDocument.SetUndoActionName(u"Drag", true, 2000.0f);
    pNote->mPitch = 65;
  });
  EXPECT_EQ(Chain().Count(), 2);
  mDocument.Undo();
  EXPECT_EQ(pNote->mPitch.Value(), 61);
  mDocument.Undo();
  EXPECT_EQ(pNote->mPitch.Value(), 60);
}

// ---- the chain's files

TEST_F(Undo, TheChainsFolderAndTemporaryFilesGoWithTheirSteps) {
  std::string folder;
  {
    TUndoDocument document;
    TNoteNode* pNote = new TNoteNode();
    document.mNotes.Append(pNote);
    TString kept;
    TString cut;
    {
      TUndoManeuverScope scope(&document);
      // The name is requested while the step is open, which ties the file to that step. An empty
      // suffix gives ".tmp".
      kept = document.UndoChain()->TempFileName(TString());
      WriteFileText(Utf8(kept), "sample data");
      pNote->mPitch = 1;
    }
    {
      TUndoManeuverScope scope(&document);
      cut = document.UndoChain()->TempFileName(u".raw");
      WriteFileText(Utf8(cut), "sample data");
      pNote->mPitch = 2;
    }
    EXPECT_TRUE(Utf8(kept).ends_with(".tmp"));
    EXPECT_TRUE(Utf8(cut).ends_with(".raw"));
    document.Undo();
    {
      // Starting a new step here discards the undone second step, and its ".raw" file is deleted
      // with it. The first step's file has to survive until the history is cleared.
      TUndoManeuverScope scope(&document);
      pNote->mPitch = 3;
    }
    EXPECT_TRUE(FileExists(kept));
    EXPECT_FALSE(FileExists(cut));  // its step was cut off
    document.ClearUndoHistory();
    EXPECT_FALSE(FileExists(kept));
    EXPECT_FALSE(FileExists(document.UndoChain()->FileChain()->FilePath()));

    // After clearing, the next step starts a fresh file at offset 0.
    {
      TUndoManeuverScope scope(&document);
      pNote->mPitch = 4;
    }
    EXPECT_EQ(document.UndoChain()->FileChain()->StepInfo(0).mOffset, 0);
    // The path is copied into a string outside the block, because the chain is gone with its
    // document when the folder is checked below.
    folder = Utf8(document.UndoChain()->FileChain()->Folder());
    EXPECT_TRUE(DirectoryExists(TString().FromMultiByte(folder.c_str())));
  }
  EXPECT_FALSE(folder.empty());
  EXPECT_FALSE(DirectoryExists(TString().FromMultiByte(folder.c_str())));
}

TEST_F(Undo, LoadingClearsTheHistoryEvenWhenItFails) {
  TNoteNode* pNote = AddNote(60);
  Gesture([&] { pNote->mPitch = 61; });
  // The text ends with both elements still open, so loading throws partway. The history must be
  // empty even then, and the pitch step recorded above can no longer be undone.
  EXPECT_THROW(mDocument.LoadFromMemory(VelmoraTest::ToBytes("<UndoDocument><Broken>")),
               TReadableException);
  EXPECT_FALSE(mDocument.CanUndo());
  EXPECT_EQ(Chain().Count(), 0);
}

TEST(RestorableStateRegistry, CreatesRegisteredClassesByExactName) {
  TPtr<TRestorableState> state(CreateRestorableState(u"TObservableState"));
  ASSERT_NE(state.Get(), nullptr);
  EXPECT_EQ(RestorableStateClassName(state.Get()), TString(u"TObservableState"));
  // The lookup is case sensitive and answers an unknown name with null instead of throwing, so
  // callers have to check the result.
  EXPECT_EQ(CreateRestorableState(u"tobservablestate"), nullptr);
  EXPECT_EQ(CreateRestorableState(u"TVoidRestorableState"), nullptr);
  // A null state is allowed here and yields the name of the base class.
  EXPECT_EQ(RestorableStateClassName(nullptr), TString(u"TRestorableState"));
}

}  // namespace

}  // namespace velmora
