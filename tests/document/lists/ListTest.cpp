/*
 * Tests the lists of the document model: observable lists of values, document lists of nodes,
 * slots for a single node, proxies saved as a node, and chunk tags in binary files. Many tests
 * attach a TListEventRecorder, change the container and compare the recorded kinds, indices and
 * copies; others save to XML, load into a fresh object and compare both content and text. Tests
 * that load list or slot nodes call RegisterListTestClasses first, since those nodes are created
 * from class names. The node classes the later tests need stand between two anonymous namespaces.
 */
#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/lists/ListTestSupport.h"
#include "document/nodes/SerializableProxy.h"
#include "document/undo/ActionRecord.h"
#include "document/xml/XmlDocument.h"
#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;
using TKinds = std::vector<int>;
using TIndices = std::vector<int>;

// A change is announced as a pair, once before and once after it happens; the expected kinds below
// are written with these two.
constexpr int kBefore = kNotifyBeforeChange;
constexpr int kAfter = kNotifyAfterChange;

std::string Saved(TDocumentNode& node) {
  TMemoryStream bytes;
  node.SaveToMemory(bytes);
  return FromBytes(bytes);
}

// Cuts from the first `from` through the next `to`, both included. In "<a>1</a><b>" with "<a>" and
// "</a>", begin is 0 and end is 4, so 4 + 4 - 0 = 8 characters remain. Without `from` the result
// is empty; without `to` it runs to the end of the text.
std::string Between(const std::string& xml, const std::string& from, const std::string& to) {
  const size_t begin = xml.find(from);
  if (begin == std::string::npos) return std::string();
  const size_t end = xml.find(to, begin);
  return xml.substr(begin, end == std::string::npos ? std::string::npos : end + to.size() - begin);
}

// ---- observable lists

TEST(ObservableList, AdditionsAndRemovalsAnnounceIndexAndCopyBeforeAndAfter) {
  TObservableList<TObservableBaseType<int>> list;
  // Added before the observers are attached, so it causes no event and the list counts one element
  // when recording begins.
  list.Append(10);
  TListEventRecorder added(&list);
  TListEventRecorder removed(&list);
  list.AddedObservable().AddObserver(&added, &TListEventRecorder::Changed);
  list.RemovedObservable().AddObserver(&removed, &TListEventRecorder::Changed);

  // The value comes first and the index second: this puts 5 in front of 10.
  list.Insert(5, 0);
  ASSERT_EQ(added.Kinds(), TKinds({kBefore, kAfter}));
  EXPECT_EQ(added.Indices(), TIndices({0, 0}));
  EXPECT_EQ(added.mEvents[0].mCopy, "5");
  EXPECT_EQ(added.mEvents[0].mCountAtDelivery, 1);  // not yet in the array
  EXPECT_EQ(added.mEvents[1].mCountAtDelivery, 2);

  list.Append(7);
  list.Append(8);
  // The list holds 5, 10, 7, 8 and is emptied from the back, so the indices still to be announced
  // stay valid. That gives the pairs 3, 2, 1, 0, with copies starting at 8 and ending at 5; the
  // last is read after its element has gone.
  list.RemoveAll();
  EXPECT_EQ(removed.Kinds(),
            TKinds({kBefore, kAfter, kBefore, kAfter, kBefore, kAfter, kBefore, kAfter}));
  EXPECT_EQ(removed.Indices(), TIndices({3, 3, 2, 2, 1, 1, 0, 0}));
  EXPECT_EQ(removed.mEvents[0].mCopy, "8");
  EXPECT_EQ(removed.mEvents[7].mCopy, "5");
  EXPECT_EQ(list.Count(), 0);
}

TEST(ObservableList, EnumerationElementsKeepTheirValueNames) {
  TObservableList<TObservableTestShape> shapes;
  shapes.Append(int(TTestShape::kTriangle));
  TListEventRecorder added(&shapes);
  shapes.AddedObservable().AddObserver(&added, &TListEventRecorder::Changed);
  // The element is set by number but reads as a name: kSquare is 1, and TTestShapeNames lists
  // "Square" at that position. The insertion moves Triangle to index 1.
  shapes.Insert(int(TTestShape::kSquare), 0);
  EXPECT_EQ(Utf8(shapes[1].ToString()), "Triangle");
  EXPECT_EQ(added.mEvents[0].mCopy, "Square");
  EXPECT_EQ(shapes[0].EnumValue(), TTestShape::kSquare);
}

TEST(ObservableList, TheCopyInAnEventKeepsTheValueOfTheMomentOfTheChange) {
  TObservableList<TObservableBaseType<int>> list;
  list.Append(1);
  TListEventRecorder changed(&list);
  list.ChangedObservable().AddObserver(&changed, &TListEventRecorder::Changed);
  // If events merely referred to the element, both would read 2 by the time they are checked; the
  // texts 1 and 2 show that each event took its own copy.
  list[0].SetValue(2);
  ASSERT_EQ(changed.Kinds(), TKinds({kBefore, kAfter}));
  EXPECT_EQ(changed.mEvents[0].mCopy, "1");
  EXPECT_EQ(changed.mEvents[1].mCopy, "2");
}

TEST(ObservableList, AnyChangeHearsStructureButNotValuesAndSelfAssignmentSendsNothing) {
  TObservableList<TObservableBaseType<int>> list;
  TListEventRecorder any;
  list.AnyChangeObservable().AddObserver(&any, &TListEventRecorder::Changed);
  list.Append(1);
  list.Append(2);
  list.Swap(0, 1);
  list.RemoveAt(0);
  list[0].SetValue(9);
  // The 9 must survive this: clearing the target before copying would also empty the source, as
  // both are the same list.
  list = list;
  // Two additions, a swap and a removal give four pairs. The list goes from 1,2 to 2,1, loses the
  // 2, and its remaining 1 becomes 9 without an event here.
  EXPECT_EQ(any.mEvents.size(), 8u);
  EXPECT_EQ(ListValues(list), "9");

  TObservableList<TObservableBaseType<int>> other;
  other.Append(3);
  other.Append(4);
  // Observers hear an assignment as the single steps it consists of, so they need no separate
  // handling for a replaced list.
  list = other;
  EXPECT_EQ(ListValues(list), "3,4");
  EXPECT_EQ(any.mEvents.size(), 8u + 2 + 4);  // one removal, two additions
}

TEST(ObservableList, RemovalRunsTheElementsQueuedNotificationsFirst) {
  TObservableList<TObservableBaseType<int>> list;
  list.Append(1);
  // An observer of another role hears of the change by a queued command,
  // which must run before the element is gone.
  struct TAudioObserver : TObserver {
    TAudioObserver() : TObserver(kThreadRoleAudio) {}
    void Changed(TObservable*, TNotificationKind kind) { mKinds.push_back(kind); }
    std::vector<int> mKinds;
  } observer;
  list[0].AddObserver(&observer, &TAudioObserver::Changed);
  // This thread does not act in the audio role, so both notifications wait in the queue and the
  // observer still knows only of its attachment.
  list[0].SetValue(2);
  EXPECT_EQ(observer.mKinds, TKinds({kNotifyAttached}));
  // The test never runs the queued commands itself; the removal has to do it. Otherwise they would
  // later refer to an element that no longer exists. The detachment comes last, and nothing stays
  // pending.
  list.RemoveAt(0);
  EXPECT_EQ(observer.mKinds, TKinds({kNotifyAttached, kBefore, kAfter, kNotifyDetached}));
  EXPECT_EQ(observer.PendingNotifications(), 0);
}

TEST(ObservableList, SwapAnnouncesBothIndicesAndExchangesTheElements) {
  TObservableList<TObservableBaseType<int>> list;
  for (int value : {1, 2, 3}) list.Append(value);
  TListEventRecorder swapped(&list);
  list.SwappedObservable().AddObserver(&swapped, &TListEventRecorder::Changed);
  // The elements at both ends change places while the middle one stays, and a single pair of
  // events names both indices.
  list.Swap(0, 2);
  EXPECT_EQ(ListValues(list), "3,2,1");
  ASSERT_EQ(swapped.Kinds(), TKinds({kBefore, kAfter}));
  EXPECT_EQ(swapped.mEvents[1].mIndex, 0);
  EXPECT_EQ(swapped.mEvents[1].mSecondIndex, 2);
}

TEST(ObservableList, BindingChildrenFollowInsertRemoveAndSwap) {
  TListDocument document;
  document.mValues.Append(1);
  document.mValues.Append(2);
  // Inserts the value 0 at index 0. The saved element has to move to the front as well, although
  // its binding is the newest of the three.
  document.mValues.Insert(0, 0);
  EXPECT_EQ(
      Between(Saved(document), "<Values>", "</Values>"),
      "<Values>\n    <Value>0</Value>\n    <Value>1</Value>\n    <Value>2</Value>\n  </Values>");
  // Drops the 2 and turns 0,1 into 1,0, so the XML shows whether the bindings followed both steps.
  document.mValues.RemoveLast();
  document.mValues.Swap(0, 1);
  const std::string xml = Saved(document);
  EXPECT_EQ(Between(xml, "<Values>", "</Values>"),
            "<Values>\n    <Value>1</Value>\n    <Value>0</Value>\n  </Values>");

  TListDocument read;
  read.mValues.Append(99);  // replaced by the read
  read.LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(ListValues(read.mValues), "1,0");
  EXPECT_EQ(Saved(read), xml);
}

TEST(ObservableList, ListsOfListsAndStringsRoundTripWithTheirItemNames) {
  TListDocument document;
  TObservableList<TObservableBaseType<float>> curve;
  // 0.5 and -1.25 have exact binary forms, so the value that was read can be compared with ==
  // below.
  curve.Append(0.5f);
  curve.Append(-1.25f);
  document.mCurves.Append(curve);
  document.mCurves.Append(curve);
  document.mWords.Append(TString(u"a<b"));
  // The inner list was given no item name of its own. It takes Curve from the outer list, which is
  // why the XML nests a Curve element for the value inside one for the list.
  EXPECT_EQ(document.mCurves[0].ItemName(), TString(u"Curve"));
  const std::string xml = Saved(document);
  EXPECT_NE(xml.find("<Curves>\n    <Curve>\n      <Curve>0.5</Curve>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Word>a&lt;b</Word>"), std::string::npos) << xml;

  TListDocument read;
  read.LoadFromMemory(ToBytes(xml));
  ASSERT_EQ(read.mCurves.Count(), 2);
  EXPECT_EQ(read.mCurves[1].Count(), 2);
  EXPECT_EQ(read.mCurves[1].Value(1), -1.25f);
  EXPECT_EQ(read.mWords.Value(0), TString(u"a<b"));

  // A nested list without item name takes the outer list's.
  TObservableList<TObservableList<TObservableBaseType<int>>> nested;
  nested.SetItemName(u"Grids");
  TObservableList<TObservableBaseType<int>> unnamed;
  nested.Append(unnamed);
  EXPECT_EQ(nested[0].ItemName(), TString(u"Grids"));
}

// Undo content puts back only what differs: unchanged elements hear no
// change; a text not of the form changes nothing.
TEST(ObservableList, RestoringUndoContentRewritesOnlyDifferingElements) {
  TListDocument document;
  for (int value : {1, 2, 3}) document.mValues.Append(value);
  const TString saved = document.mValues.UndoContentText();
  // Each value is stored as its length, a colon and its text: "1:1", "1:2" and "1:3" run together
  // without separators.
  EXPECT_EQ(saved, TString(u"1:11:21:3"));
  document.mValues[1].SetValue(7);
  document.mValues.Append(4);
  TListEventRecorder changed(&document.mValues);
  document.mValues.ChangedObservable().AddObserver(&changed, &TListEventRecorder::Changed);
  // The first entry is complete, but the second announces two characters where none follow. The
  // whole text is refused before anything is applied, so even the readable part has no effect.
  EXPECT_FALSE(document.mValues.RestoreUndoContent(u"1:12:"));
  EXPECT_EQ(ListValues(document.mValues), "1,7,3,4");
  // Going from 1,7,3,4 to 1,2,3 rewrites index 1 and removes the 4. The removal is no value
  // change, so the recorder hears a single pair.
  EXPECT_TRUE(document.mValues.RestoreUndoContent(saved));
  EXPECT_EQ(ListValues(document.mValues), "1,2,3");
  EXPECT_EQ(changed.Kinds(), TKinds({kBefore, kAfter}));
  // A content with fewer entries shortens the list: 5 and 6 replace the first two values and the
  // third element is removed.
  EXPECT_TRUE(document.mValues.RestoreUndoContent(u"1:51:6"));
  EXPECT_EQ(ListValues(document.mValues), "5,6");
}

TEST(ObservableList, ElementPathsNameNestedElementsAndUnknownPathsNameNothing) {
  TObservableList<TObservableList<TObservableBaseType<int>>> outer;
  outer.SetItemName(u"Curve");
  TObservableList<TObservableBaseType<int>> inner;
  inner.SetItemName(u"Point");
  for (int value : {0, 1, 2, 3}) inner.Append(value);
  for (int i = 0; i < 4; ++i) outer.Append(inner);
  outer[3].SetItemName(u"Point");

  TString path;
  // Each step of a path is the item name of the list that holds the element, with its index: Curve
  // from the outer list, then Point from the inner one.
  ASSERT_TRUE(outer.ElementPath(path, &outer[3][3]));
  EXPECT_EQ(path, TString(u"/Curve[3]/Point[3]"));
  EXPECT_EQ(outer.ElementAtPath(path), &outer[3][3]);

  TObservableBaseType<int> stranger;
  TString untouched(u"/kept");
  // An element outside the list leaves the text passed in as it was, with no partial path added.
  EXPECT_FALSE(outer.ElementPath(untouched, &stranger));
  EXPECT_EQ(untouched, TString(u"/kept"));
  // With four elements on both levels these are an index equal to the count, a negative index, a
  // nested index past the end, an empty path and a step without an index. Each gives null rather
  // than an exception.
  for (const char16_t* bad : {u"/Curve[4]", u"/Curve[-1]", u"/Curve[3]/Point[9]", u"", u"/Curve"}) {
    EXPECT_EQ(outer.ElementAtPath(bad), nullptr) << Utf8(bad);
  }
}

// ---- document lists

TEST(DocumentList, OneClassWritesItemNamesWithoutTypeAndReadsAnyName) {
  // Called by each test that needs it, so such a test can run alone; within one run it is called
  // repeatedly.
  RegisterListTestClasses();
  TListDocument document;
  for (int pitch : {60, 62}) {
    TNoteNode* pNote = new TNoteNode();
    pNote->mPitch = pitch;
    // The node is handed over to the list; nothing in this file deletes a node after appending it.
    document.mNotes.Append(pNote);
  }
  const std::string xml = Saved(document);
  EXPECT_EQ(Between(xml, "<Notes>", "</Notes>"),
            "<Notes>\n    <Note>\n      <Pitch>60</Pitch>\n    </Note>\n    <Note>\n      "
            "<Pitch>62</Pitch>\n    </Note>\n  </Notes>");

  TListDocument read;
  std::string renamed = xml;
  // find stops at the first match, so just the first note is renamed. The lengths 6 and 7 are
  // those of "<Note>" and "</Note>".
  renamed.replace(renamed.find("<Note>"), 6, "<Other>");
  renamed.replace(renamed.find("</Note>"), 7, "</Other>");
  read.LoadFromMemory(ToBytes(renamed));
  // The element is made whatever its name; only the item name finds its content.
  EXPECT_EQ(NotePitches(read.mNotes), "0,62");
  // A node made while reading is attached to its list just as an appended one would be.
  EXPECT_EQ(read.mNotes.At(1)->Parent(), &read.mNotes);
}

TEST(DocumentList, DerivedClassesAndSeveralClassesCarryTheTypeAttribute) {
  RegisterListTestClasses();
  TListDocument document;
  TAccentedNoteNode* pAccented = new TAccentedNoteNode();
  pAccented->mPitch = 64;
  pAccented->mAccent = 0.5f;
  document.mNotes.Append(pAccented);
  TMarkerNode* pMarker = new TMarkerNode();
  pMarker->mLabel = TString(u"intro");
  document.mMixed.Append(pMarker);
  document.mMixed.Append(new TNoteNode());
  TMarkerNode* pNamedMarker = new TMarkerNode();
  pNamedMarker->mLabel = TString(u"m1");
  document.mNamed.Append(new TNoteNode());
  document.mNamed.Append(pNamedMarker);
  // The text shows three ways to tell classes apart: Notes adds a type when the node is of a
  // derived class, Mixed writes a type for each node, and Named gives each class its own element
  // name and needs no type.
  const std::string xml = Saved(document);
  EXPECT_NE(xml.find("<Note type=\"AccentedNoteNode\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<MarkerNode type=\"MarkerNode\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<NoteNode type=\"NoteNode\">"), std::string::npos) << xml;
  EXPECT_EQ(Between(xml, "<Named>", "</Named>"),
            "<Named>\n    <n>\n      <Pitch>0</Pitch>\n    </n>\n    <m>\n      <Label>m1</Label>\n"
            "    </m>\n  </Named>");

  TListDocument read;
  read.LoadFromMemory(ToBytes(xml));
  ASSERT_NE(dynamic_cast<TAccentedNoteNode*>(read.mNotes.At(0)), nullptr);
  EXPECT_EQ(static_cast<TAccentedNoteNode*>(read.mNotes.At(0))->mAccent.Value(), 0.5f);
  // NotePitches shows a marker by its label and a note by its pitch, so it reports order and class
  // in one text.
  EXPECT_EQ(NotePitches(read.mMixed), "intro,0");
  EXPECT_EQ(NotePitches(read.mNamed), "0,m1");
  EXPECT_EQ(Saved(read), xml);
}

TEST(DocumentList, UnknownOrForeignTypesFailTheReadWithTheFatalErrorText) {
  RegisterListTestClasses();
  struct TCase {
    const char* mElement;
    const char* mType;
  };
  // An unregistered class, and registered classes the list does not hold.
  const TCase cases[] = {
      {"Notes", "NoSuchNode"}, {"Notes", "MarkerNode"}, {"Mixed", "AccentedNoteNode"}};
  // Mixed refuses AccentedNoteNode although Notes accepts it: a list of several classes takes the
  // classes it was given, not those derived from them.
  for (const TCase& test : cases) {
    TListDocument document;
    const std::string xml = std::string("<ListDocument doc_version=\"0\"><") + test.mElement +
                            "><X type=\"" + test.mType + "\"/></" + test.mElement +
                            "></ListDocument>";
    try {
      document.LoadFromMemory(ToBytes(xml));
      // Reached when the load did not throw, which would mean the type was accepted.
      ADD_FAILURE() << test.mType;
    } catch (const TReadableException& exception) {
      EXPECT_EQ(Utf8(exception.Message()),
                std::string(
                    "Fatal error while reading a document. Failed to create an object of type '") +
                    test.mType + "'!");
    }
    // No node may be left in either list after the failed read.
    EXPECT_EQ(document.mNotes.NodeCount() + document.mMixed.NodeCount(), 0);
  }
}

TEST(DocumentList, SwapEventsNameTheSameFirstNodeAndTheWrittenOrderFollows) {
  RegisterListTestClasses();
  TListDocument document;
  TNoteNode* notes[3];
  for (int i = 0; i < 3; ++i) {
    notes[i] = new TNoteNode();
    notes[i]->mPitch = 60 + i;
    document.mNotes.Append(notes[i]);
  }
  TListEventRecorder swapped(nullptr, &document.mNotes);
  document.mNotes.SwappedObservable().AddObserver(&swapped, &TListEventRecorder::Changed);
  document.mNotes.Swap(0, 2);
  ASSERT_EQ(swapped.Kinds(), TKinds({kBefore, kAfter}));
  // The first node is the one that stood at index 0 before the swap, in both events. Looking it up
  // by index in the after event would give notes[2].
  EXPECT_EQ(swapped.mEvents[0].mpNode, notes[0]);
  EXPECT_EQ(swapped.mEvents[1].mpNode, notes[0]);
  EXPECT_EQ(swapped.mEvents[1].mpSecondNode, notes[2]);
  EXPECT_EQ(NotePitches(document.mNotes), "62,61,60");
  // A path is built from the present position, so the node moved from index 0 to index 2 now
  // answers to Note[2].
  EXPECT_EQ(TDocumentNode::PathFrom(&document, notes[0]), TString(u"/Notes/Note[2]"));

  TListDocument read;
  read.LoadFromMemory(ToBytes(Saved(document)));
  EXPECT_EQ(NotePitches(read.mNotes), "62,61,60");
}

TEST(DocumentList, TheCombinedObservableCarriesTheFiredEvent) {
  TListDocument document;
  TListEventRecorder any;
  TListEventRecorder added(nullptr, &document.mNotes);
  // This observable fires along with the specific one. The recorder's mCopy holds the name of the
  // change, so an observer can tell additions and removals apart.
  document.mNotes.AddedRemovedOrSwappedObservable().AddObserver(&any, &TListEventRecorder::Changed);
  document.mNotes.AddedObservable().AddObserver(&added, &TListEventRecorder::Changed);
  TNoteNode* pNote = new TNoteNode();
  document.mNotes.Append(pNote);
  document.mNotes.Erase(0);
  ASSERT_EQ(any.Kinds(), TKinds({kBefore, kAfter, kBefore, kAfter}));
  EXPECT_EQ(any.mEvents[0].mCopy, "added");
  EXPECT_EQ(any.mEvents[1].mCopy, "added");
  EXPECT_EQ(any.mEvents[3].mCopy, "removed");
  // Only the address is compared here, because Erase has already taken the node out of the list.
  EXPECT_EQ(added.mEvents[0].mpNode, pNote);
  EXPECT_EQ(added.mEvents[0].mCountAtDelivery, 0);
}

// ---- slots

TEST(DocumentSlot, SetNodeFiresPerChangeAndTheContentRoundTrips) {
  RegisterListTestClasses();
  TListDocument document;
  TListEventRecorder changed;
  document.mSlot.ChangedObservable().AddObserver(&changed, &TListEventRecorder::Changed);
  // Putting nothing into an empty slot is no change, so no event may follow.
  document.mSlot.SetNode(nullptr);
  EXPECT_TRUE(changed.mEvents.empty());
  TNoteNode* pFirst = new TNoteNode();
  document.mSlot.SetNode(pFirst);
  EXPECT_EQ(changed.Kinds(), TKinds({kBefore, kAfter}));
  TAccentedNoteNode* pSecond = new TAccentedNoteNode();
  pSecond->mPitch = 48;
  // Replacing a node is heard as two changes, the old one going and the new one coming. Four
  // events join the first two, which makes 6, and the slot still holds a single node.
  document.mSlot.SetNode(pSecond);
  EXPECT_EQ(changed.mEvents.size(), 6u);
  EXPECT_EQ(document.mSlot.Content(), pSecond);
  EXPECT_EQ(document.mSlot.OptionalNodes().NodeCount(), 1);

  const std::string xml = Saved(document);
  // The slot's element stands for the node itself: it carries the type, and the node's members
  // follow directly beneath it.
  EXPECT_NE(xml.find("<Slot type=\"AccentedNoteNode\">\n    <Pitch>48</Pitch>"), std::string::npos)
      << xml;
  TListDocument read;
  read.LoadFromMemory(ToBytes(xml));
  ASSERT_NE(dynamic_cast<TAccentedNoteNode*>(read.mSlot.Content()), nullptr);
  EXPECT_EQ(read.mSlot.Content()->mPitch.Value(), 48);

  document.mSlot.Clear();
  EXPECT_EQ(document.mSlot.Node(), nullptr);
  // An empty slot writes no element at all, so reading such a document leaves the slot empty.
  EXPECT_EQ(Saved(document).find("<Slot"), std::string::npos);
}

TEST(DocumentSlot, ContentOfAClassTheSlotDoesNotHoldIsRejected) {
  RegisterListTestClasses();
  TListDocument document;
  const std::string xml =
      "<ListDocument doc_version=\"0\"><Slot "
      "type=\"MarkerNode\"><Label>x</Label></Slot></ListDocument>";
  // The marker class is registered and could be created, so the refusal comes from the slot, which
  // stays empty.
  EXPECT_THROW(document.LoadFromMemory(ToBytes(xml)), TReadableException);
  EXPECT_EQ(document.mSlot.Node(), nullptr);
}

// ---- proxies and chunk tags

}  // namespace

// Node classes name their elements, so they live outside the anonymous namespace.

// A document whose list member holds values before it is registered.
class TPrefilledDocument : public TDocumentRoot {
 public:
  TPrefilledDocument() {
    mValues.Append(4);
    mValues.Append(5);
    // The values are already in the list at this point, so registering has to cover existing
    // elements as well as later ones.
    AddListMember(&mValues, u"Values", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableList<TObservableBaseType<int>> mValues;
};

// A list of notes and markers with a member of its own.
class TTitledList : public TDocumentList<TDocumentNode> {
 public:
  TTitledList() {
    TList<TString> classes;
    classes.Append(u"TNoteNode");
    classes.Append(u"TMarkerNode");
    // With more than one class in the list, a node's class has to be named in the XML for it to be
    // read back.
    SetElementTypeNames(classes);
    AddMember(&mTitle, u"Title", kMemberWritten);
    UpdateElementName();
  }
  TObservableBaseType<TString> mTitle;
};

// A document holding a list with a member of its own as a child node.
class TTitledListHolder : public TDocumentRoot {
 public:
  TTitledListHolder() {
    AddMember(&mName, u"Name", kMemberWritten);
    AddChildNode(&mCues, u"Cues", kMemberWritten);
    UpdateElementName();
  }
  TObservableBaseType<TString> mName;
  TTitledList mCues;
};

// The XML form of TPackedPair: the proxy fills such a node to be written and takes its values from
// one that was read.
class TPairNode : public TDocumentNode {
 public:
  TPairNode() {
    AddMember(&mLeft, u"Left", kMemberWritten);
    AddMember(&mRight, u"Right", kMemberWritten);
    UpdateElementName();
  }
  TObservableBaseType<int> mLeft;
  TObservableBaseType<int> mRight;
};

// Two ints packed in one, written as a small document.
class TPackedPair : public TSerializableProxy<TPairNode> {
 public:
  // Left 12 and right 34 become 12 * 1000 + 34 = 12034. This works while right stays within 0 to
  // 999; a right of 1000 would count as one more on the left.
  void CopyFromNode(TDocumentNode* node) override {
    auto* pNode = static_cast<TPairNode*>(node);
    mPacked = pNode->mLeft.Value() * 1000 + pNode->mRight.Value();
  }
  // The inverse of CopyFromNode: 12034 / 1000 gives 12 and 12034 % 1000 gives 34.
  void CopyToNode(TDocumentNode* node) const override {
    auto* pNode = static_cast<TPairNode*>(node);
    pNode->mLeft = mPacked / 1000;
    pNode->mRight = mPacked % 1000;
  }
  // Empty because TPairNode has registered both members by the end of its constructor and needs
  // nothing further.
  void PrepareNode(TDocumentNode*) const override {}
  int mPacked = 0;
};

class TProxyDocument : public TDocumentRoot {
 public:
  TProxyDocument() {
    AddMember(&mPair, u"Pair", kMemberWritten);
    UpdateElementName();
  }
  TPackedPair mPair;
};

namespace {

TEST(ObservableList, AListRegisteredFilledWritesWhatItHoldsAndRecordsItsValues) {
  TPrefilledDocument document;
  EXPECT_NE(
      Saved(document).find("<Values>\n    <Value>4</Value>\n    <Value>5</Value>\n  </Values>"),
      std::string::npos)
      << Saved(document);
  {
    // The inner braces matter: the scope has to end, closing the step, before CanUndo is asked
    // below.
    TUndoManeuverScope scope(&document);
    document.mValues[1].SetValue(6);
  }
  ASSERT_TRUE(document.CanUndo());
  document.Undo();
  // The 5 was set before the list was registered, so this shows that undo also knows the values of
  // elements the list brought along.
  EXPECT_EQ(document.mValues.Value(1), 5);
}

TEST(DocumentList, AListWithMembersOfItsOwnReadsThemBesideItsElements) {
  RegisterListTestClasses();
  TTitledList list;
  list.mTitle = TString(u"Cues");
  TMarkerNode* pMarker = new TMarkerNode();
  pMarker->mLabel = TString(u"a");
  list.Append(pMarker);
  // Keeps the default pitch, which is the 0 in the expected "a,0".
  list.Append(new TNoteNode());
  const std::string xml = Saved(list);
  EXPECT_NE(xml.find("<Title>Cues</Title>"), std::string::npos) << xml;

  TTitledList read;
  read.LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(read.mTitle.Value(), TString(u"Cues"));
  EXPECT_EQ(NotePitches(read), "a,0");
  EXPECT_EQ(Saved(read), xml);
}

TEST(DocumentList, AnEmptyListWithMembersOfItsOwnKeepsThemInItsOwnElement) {
  RegisterListTestClasses();
  TTitledListHolder holder;
  holder.mName = TString(u"Show");
  holder.mCues.mTitle = TString(u"Intro");
  const std::string xml = Saved(holder);
  // The list has no elements, yet its own element must be written, or Title would have no place to
  // stand.
  EXPECT_NE(xml.find("<Cues>\n    <Title>Intro</Title>\n  </Cues>"), std::string::npos) << xml;

  TTitledListHolder read;
  read.LoadFromMemory(ToBytes(xml));
  // The holder's Name and the list's Title must come back separately, each from its own level.
  EXPECT_EQ(read.mName.Value(), TString(u"Show"));
  EXPECT_EQ(read.mCues.mTitle.Value(), TString(u"Intro"));
  EXPECT_EQ(read.mCues.NodeCount(), 0);
  EXPECT_EQ(Saved(read), xml);
}

TEST(DocumentList, LoadingAListDocumentReplacesItsElementsAndAFailedLoadKeepsThem) {
  RegisterListTestClasses();
  TTitledList source;
  source.Append(new TNoteNode());
  // NodeAt returns the general node type here, so the cast is needed to reach mPitch; the node was
  // created as a TNoteNode one line above.
  static_cast<TNoteNode*>(source.NodeAt(0))->mPitch = 7;
  const std::string xml = Saved(source);

  TTitledList target;
  for (const int pitch : {1, 2, 3}) {
    TNoteNode* pNote = new TNoteNode();
    pNote->mPitch = pitch;
    target.Append(pNote);
  }
  // One text fails as XML and the other is well formed but belongs to another document, so the
  // load has to notice both before it touches the elements.
  const std::string broken[] = {
      xml.substr(0, xml.size() / 2),  // malformed
      "<?xml version=\"1.0\"?>\n<Other><TNoteNode/></Other>\n",  // wrong root element
  };
  for (const std::string& bad : broken) {
    EXPECT_THROW(target.LoadFromMemory(ToBytes(bad)), TReadableException) << bad;
    // Checked after each failure, which also makes sure that the next text meets an unchanged
    // list.
    EXPECT_EQ(NotePitches(target), "1,2,3") << bad;
  }
  target.LoadFromMemory(ToBytes(xml));
  // The result is "7" and not "1,2,3,7": a load replaces the elements and does not append to them.
  EXPECT_EQ(NotePitches(target), "7");
  EXPECT_EQ(Saved(target), xml);
}

TEST(SerializableProxy, WritesItsNodeAsANestedElementAndReadsItBack) {
  TProxyDocument document;
  document.mPair.mPacked = 12034;
  const std::string xml = Saved(document);
  EXPECT_NE(xml.find("<Pair>\n    <Left>12</Left>\n    <Right>34</Right>\n  </Pair>"),
            std::string::npos)
      << xml;
  // The proxy reports the name of its node class, while the document writes it under Pair, the
  // name it was registered with.
  EXPECT_EQ(document.mPair.ElementName(), TString(u"PairNode"));
  TProxyDocument read;
  read.LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(read.mPair.mPacked, 12034);

  TListEventRecorder changed;
  read.mPair.AddObserver(&changed, &TListEventRecorder::Changed);
  // Empty text holds no element to read. The exception leaves between the two notifications, so
  // observers hear a before without an after, and the packed value keeps its old content.
  EXPECT_THROW(read.mPair.FromString(TString()), TReadableException);
  EXPECT_EQ(changed.Kinds(), TKinds({kBefore}));
  EXPECT_EQ(read.mPair.mPacked, 12034);
}

TEST(ChunkTag, AMatchAdvancesPastTheTagAndAMismatchKeepsThePosition) {
  const std::string path = VelmoraTest::MakeTempFolder("chunk-tags") + "/tags.bin";
  // The length is passed because the text contains zero bytes: two tags of four letters, each
  // closed by a zero, make 10 bytes. Without it the string would end after "INST".
  VelmoraTest::WriteFileText(path, std::string("INST\0DATA\0", 10));
  TFile file(TString().FromMultiByte(path.c_str()));
  ASSERT_TRUE(file.Open(TFile::kRead));
  EXPECT_FALSE(ReadAndMatchChunkTag("DATA", file));
  EXPECT_EQ(file.Position(), 0);
  EXPECT_TRUE(ReadAndMatchChunkTag("INST", file));
  // Four letters and the closing zero have been consumed, so the next tag begins at 5.
  EXPECT_EQ(file.Position(), 5);
  EXPECT_FALSE(ReadAndMatchChunkTag("DAT", file));  // "DATA" is next, not "DAT\0"
  EXPECT_EQ(file.Position(), 5);
  EXPECT_TRUE(ReadAndMatchChunkTag("DATA", file));
  // The file is used up at position 10. Running out of bytes is an error and throws, unlike a tag
  // that merely differs.
  EXPECT_THROW(ReadAndMatchChunkTag("X", file), TReadableException);
}

}  // namespace

}  // namespace velmora
