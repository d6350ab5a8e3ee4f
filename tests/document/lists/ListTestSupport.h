#pragma once

#include <string>
#include <vector>

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentRoot.h"
#include "document/nodes/DocumentSlotTemplate.h"
#include "document/observables/ObservableListTemplate.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

// One notification as an observer saw it, with the payload of list events.
struct TListEvent {
  int mKind = -1;
  int mIndex = -1;
  int mSecondIndex = -1;
  std::string mCopy;          // text of the element copy; the kind of a combined event's event
  int mCountAtDelivery = -1;  // element count of the list when delivered
  TDocumentNode* mpNode = nullptr;
  TDocumentNode* mpSecondNode = nullptr;
};

// Records the list events it is subscribed to.
class TListEventRecorder : public TObserver {
 public:
  explicit TListEventRecorder(const TObservableListBase* list = nullptr,
                              const TDocumentListBase* documents = nullptr)
      : TObserver(kThreadRoleGui), mpList(list), mpDocuments(documents) {}

  void Changed(TObservable* sender, TNotificationKind kind);
  std::vector<int> Kinds() const;
  std::vector<int> Indices() const;

  std::vector<TListEvent> mEvents;

 private:
  const TObservableListBase* mpList;
  const TDocumentListBase* mpDocuments;
};

class TNoteNode : public TDocumentNode {
 public:
  TNoteNode();
  TObservableBaseType<int> mPitch;
};

class TAccentedNoteNode : public TNoteNode {
 public:
  TAccentedNoteNode();
  TObservableBaseType<float> mAccent;
};

class TMarkerNode : public TDocumentNode {
 public:
  TMarkerNode();
  TObservableBaseType<TString> mLabel;
};

// A document with every list kind: values, a list of lists, document lists
// of one and of two classes, a named one and a slot.
class TListDocument : public TDocumentRoot {
 public:
  TListDocument();

  TObservableList<TObservableBaseType<int>> mValues;
  TObservableList<TObservableBaseType<TString>> mWords;
  TObservableList<TObservableList<TObservableBaseType<float>>> mCurves;
  TDocumentList<TNoteNode> mNotes;
  TDocumentList<TDocumentNode> mMixed;  // notes and markers, by "type"
  TDocumentList<TDocumentNode> mNamed;  // notes as "n", markers as "m"
  TDocumentSlot<TNoteNode> mSlot;
};

// Registers the test node classes (once).
void RegisterListTestClasses();

std::string ListValues(const TObservableList<TObservableBaseType<int>>& list);
std::string NotePitches(const TDocumentListBase& list);

}  // namespace velmora
