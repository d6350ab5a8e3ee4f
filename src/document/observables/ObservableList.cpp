/*
 * Ties an observable list to its XML binding in both directions and fills the payload of the list
 * events, which hold their list weakly.
 */
#include "document/observables/ObservableList.h"

#include "document/nodes/DocumentNode.h"

namespace velmora {

TObservableListElementEvent::TObservableListElementEvent(TSerializable* copy,
                                                         TSerializable* element,
                                                         TObservableListBase* list, int index)
    : mpCopy(copy), mpElement(element), mList(list), mIndex(index) {}

TObservableListElementEvent::~TObservableListElementEvent() = default;

TObservableListBase* TObservableListElementEvent::List() const { return mList.Get(); }

TObservablesSwappedObservable::TObservablesSwappedObservable(int first, int second,
                                                             TObservableListBase* list)
    : mFirst(first), mSecond(second), mList(list) {}

TObservableListBase* TObservablesSwappedObservable::List() const { return mList.Get(); }

TObservableListBase::~TObservableListBase() {
  // The binding can outlive the list, so its pointer back to the list is cleared here.
  if (mpBinding) {
    mpBinding->SetObservableList(nullptr);
  }
}

void TObservableListBase::SetParentNode(TDocumentNode* parent) { mParentNode = parent; }

void TObservableListBase::SetXmlNode(TXmlNode* binding) {
  // The old binding lets go of the list before the new one is told, so setting the same binding
  // again still leaves it pointing here.
  if (mpBinding) {
    mpBinding->SetObservableList(nullptr);
  }
  mpBinding = binding;
  if (binding) {
    binding->SetObservableList(this);
  }
}

}  // namespace velmora
