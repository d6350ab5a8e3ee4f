/*
 * Supplies the list tests with an event recorder, small node classes, a document holding several
 * kinds of list, and helpers that turn a list into comma-separated text. The recorder flattens
 * notifications into plain TListEvent records, so a test can compare a whole sequence afterwards.
 * Mixed and named lists refer to node classes by name, and RegisterListTestClasses ties those
 * names to factory functions.
 */
#include "document/lists/ListTestSupport.h"

#include "document/DocumentTestSupport.h"
#include "document/xml/NodeRegistry.h"

namespace velmora {

void TListEventRecorder::Changed(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  TListEvent event;
  event.mKind = kind;
  // The sender's dynamic type decides which fields are filled; the others keep their -1, null or
  // empty defaults. A change from an unmatched sender is still recorded with its kind.
  if (auto* pElement = dynamic_cast<TObservableListElementEvent*>(sender)) {
    event.mIndex = pElement->Index();
    event.mCopy = VelmoraTest::Utf8(pElement->Copy()->ToString());
  } else if (auto* pSwap = dynamic_cast<TObservablesSwappedObservable*>(sender)) {
    event.mIndex = pSwap->First();
    event.mSecondIndex = pSwap->Second();
  } else if (auto* pNode = dynamic_cast<TDocumentListNodeEvent*>(sender)) {
    event.mIndex = pNode->Index();
    event.mpNode = pNode->Node();
  } else if (auto* pNodeSwap = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender)) {
    event.mIndex = pNodeSwap->First();
    event.mSecondIndex = pNodeSwap->Second();
    event.mpNode = pNodeSwap->FirstNode();
    event.mpSecondNode = pNodeSwap->SecondNode();
  } else if (auto* pAny = dynamic_cast<TDocumentListAddedRemovedOrSwappedObservable*>(sender)) {
    TObservable* pFired = pAny->Event();
    // The class of the wrapped event becomes a word. A null event gives an empty text, so it stays
    // distinct from an unknown class, which gives "other".
    event.mCopy = dynamic_cast<TDocumentWasAddedObservable*>(pFired)     ? "added"
                  : dynamic_cast<TDocumentWasRemovedObservable*>(pFired) ? "removed"
                  : pFired                                               ? "other"
                                                                         : "";
  }
  // Counts are read during delivery, which shows whether the list had already changed when its
  // observers were told. If both lists are set, the document list's count wins.
  if (mpList) event.mCountAtDelivery = mpList->Count();
  if (mpDocuments) event.mCountAtDelivery = mpDocuments->NodeCount();
  mEvents.push_back(event);
}

std::vector<int> TListEventRecorder::Kinds() const {
  std::vector<int> kinds;
  for (const TListEvent& event : mEvents) kinds.push_back(event.mKind);
  return kinds;
}

std::vector<int> TListEventRecorder::Indices() const {
  std::vector<int> indices;
  for (const TListEvent& event : mEvents) indices.push_back(event.mIndex);
  return indices;
}

TNoteNode::TNoteNode() {
  VELMORA_ADD_MEMBER(mPitch, kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TAccentedNoteNode::TAccentedNoteNode() {
  VELMORA_ADD_MEMBER(mAccent, kMemberWritten | kMemberUndoable);
  // Repeated because the base constructor made its own call while the object was still only a
  // TNoteNode.
  UpdateElementName();
}

TMarkerNode::TMarkerNode() {
  VELMORA_ADD_MEMBER(mLabel, kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TListDocument::TListDocument() {
  VELMORA_ADD_LIST_MEMBER(mValues, kMemberStored);
  VELMORA_ADD_LIST_MEMBER(mWords, kMemberStored);
  VELMORA_ADD_LIST_MEMBER(mCurves, kMemberStored);
  TList<TString> classes;
  classes.Append(u"TNoteNode");
  classes.Append(u"TMarkerNode");
  mMixed.SetElementTypeNames(classes);
  TList<TString> names;
  names.Append(u"n");
  names.Append(u"m");
  // The two lists pair up by position: TNoteNode goes with "n" and TMarkerNode with "m".
  mNamed.SetTypeNames(classes, names);
  AddChildNode(&mNotes, MemberElementName(u"mNotes"), kMemberStored);
  AddChildNode(&mMixed, MemberElementName(u"mMixed"), kMemberStored);
  AddChildNode(&mNamed, MemberElementName(u"mNamed"), kMemberStored);
  AddChildNode(&mSlot, MemberElementName(u"mSlot"), kMemberStored);
  UpdateElementName();
}

void RegisterListTestClasses() {
  RegisterDocumentNodeClass(u"TNoteNode", &CreateDocumentNodeOfClass<TNoteNode>);
  RegisterDocumentNodeClass(u"TAccentedNoteNode", &CreateDocumentNodeOfClass<TAccentedNoteNode>);
  RegisterDocumentNodeClass(u"TMarkerNode", &CreateDocumentNodeOfClass<TMarkerNode>);
}

std::string ListValues(const TObservableList<TObservableBaseType<int>>& list) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) {
    text += (i ? "," : "") + std::to_string(list.Value(i));
  }
  return text;
}

// Takes lists of notes and markers only, because a node that is not a note is read as a marker
// without a check. A note of pitch 60 followed by a marker labelled A gives "60,A"; an empty list
// gives "".
std::string NotePitches(const TDocumentListBase& list) {
  std::string text;
  for (int i = 0; i < list.NodeCount(); ++i) {
    auto* pNote = dynamic_cast<TNoteNode*>(list.NodeAt(i));
    auto* pMarker = dynamic_cast<TMarkerNode*>(list.NodeAt(i));
    text += i ? "," : "";
    text +=
        pNote ? std::to_string(pNote->mPitch.Value()) : VelmoraTest::Utf8(pMarker->mLabel.Value());
  }
  return text;
}

}  // namespace velmora
