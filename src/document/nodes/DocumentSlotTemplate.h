#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentSlot.h"

namespace velmora {

// A slot's content lives in a document list of zero or one node, so that
// it is saved, loaded, undone and redone like any list element. The slot
// fires its changed event before and after the content comes or goes.
class TDocumentSlotCore : public TDocumentSlotBase {
 public:
  TDocumentSlotCore();
  ~TDocumentSlotCore() override;

  TDocumentNode* Node() const override;
  TDocumentNode* CreateContentFromXml(const TString& name, bool isClassName) override;

  // The classes the slot may hold and load.
  void SetAcceptedTypes(const TList<TString>& classNames);
  // Replaces the content (null empties the slot).
  void SetNode(TDocumentNode* node);
  void Clear();

  TObservable& NodeAddedObservable() { return mpOptionalNodes->AddedObservable(); }
  TObservable& ChangedObservable() { return mChanged; }
  TDocumentList<TDocumentNode>& OptionalNodes() const { return *mpOptionalNodes; }

  // Whether a node made from a class name may be the content.
  virtual bool AcceptsContent(const TDocumentNode* node) const = 0;

 private:
  void ContentChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDocumentList<TDocumentNode>> mpOptionalNodes;
  TObservableBang mChanged;
};

// A slot for nodes of class T (or classes derived from it).
template <typename T>
class TDocumentSlot : public TDocumentSlotCore {
 public:
  T* Content() const { return static_cast<T*>(Node()); }
  bool AcceptsContent(const TDocumentNode* node) const override {
    return dynamic_cast<const T*>(node) != nullptr;
  }
};

}  // namespace velmora
