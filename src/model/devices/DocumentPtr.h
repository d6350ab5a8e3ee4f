#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "document/observables/ElementNames.h"

namespace velmora {

// The top of the node's tree: its document root, or the outermost node
// when the tree has no root.
TDocumentNode* DocumentTopOf(const TDocumentNode* node);

// A reference from one node to another of the same document: a weak
// pointer while the document lives, the pointee's path and class when it
// is saved, resolved again when it is loaded. A path that no longer
// resolves, or names a node that is not a T, gives null without a word.
template <typename T>
class TDocumentPtr : public TDocumentNode {
 public:
  TDocumentPtr() : mPointeeType(TString(u"Not assigned")) {
    VELMORA_ADD_MEMBER(mPointeePath, kMemberWritten);
    VELMORA_ADD_MEMBER(mPointeeType, kMemberWritten);
    UpdateElementName();
  }
  ~TDocumentPtr() override { DetachAll(); }

  T* Get() const { return mPointee.Get(); }
  // Fires around a change to another pointee.
  void Set(T* pointee) {
    if (pointee == mPointee.Get()) {
      return;
    }
    mChangedBang.NotifyBeforeChange();
    mPointee = pointee;
    mChangedBang.NotifyAfterChange();
  }
  TObservable& ChangedBang() { return mChangedBang; }
  // Fires after a load resolved another pointee.
  TObservable& ResolvedBang() { return mResolvedBang; }
  TString PointeePath() const { return mPointeePath.Value(); }
  TString PointeeType() const { return mPointeeType.Value(); }

  void PrepareSaveHook() override {
    if (const T* pPointee = mPointee.Get()) {
      mPointeePath = PathFrom(DocumentTopOf(pPointee), pPointee);
      mPointeeType = ClassNameToRegistryName(DocumentNodeClassName(pPointee));
    } else {
      mPointeePath = TString();
      mPointeeType = TString(u"Not assigned");
    }
  }

  void PostLoadHook() override {
    T* pResolved = nullptr;
    if (!mPointeePath.Value().IsEmpty()) {
      pResolved = dynamic_cast<T*>(NodeAtPath(DocumentTopOf(this), mPointeePath.Value()));
    }
    if (pResolved != mPointee.Get()) {
      mPointee = pResolved;
      mResolvedBang.NotifyAfterChange();
    }
  }

 private:
  TWeakPtr<T> mPointee;
  TObservableBang mChangedBang;
  TObservableBang mResolvedBang;
  TObservableBaseType<TString> mPointeePath;
  TObservableBaseType<TString> mPointeeType;
};

}  // namespace velmora
