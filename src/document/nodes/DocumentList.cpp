/*
 * Carries the data of list events and links a list with its XML document.
 */
#include "document/nodes/DocumentList.h"

#include "document/xml/XmlDocument.h"

namespace velmora {

// The event holds the node strongly but the list weakly, so List() can return null once the list
// is gone.
TDocumentListNodeEvent::TDocumentListNodeEvent(TDocumentNode* node, TDocumentListBase* list,
                                               int index)
    : mpNode(node), mList(list), mIndex(index) {}

TDocumentListBase* TDocumentListNodeEvent::List() const { return mList.Get(); }

TDocumentListElementsSwappedObservable::TDocumentListElementsSwappedObservable(
    int first, int second, TDocumentListBase* list, TDocumentNode* firstNode,
    TDocumentNode* secondNode)
    : mFirst(first), mSecond(second), mList(list), mpFirstNode(firstNode), mpSecondNode(secondNode) {}

TDocumentListBase* TDocumentListElementsSwappedObservable::List() const { return mList.Get(); }

// The base constructor has already made the XML document. It outlives this part of the object, so
// the destructor takes the pointer back.
TDocumentListBase::TDocumentListBase() { XmlDocument()->SetDocumentList(this); }

TDocumentListBase::~TDocumentListBase() { XmlDocument()->SetDocumentList(nullptr); }

}  // namespace velmora
