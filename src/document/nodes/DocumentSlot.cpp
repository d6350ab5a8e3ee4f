/*
 * Ties a slot to its XML document for as long as the slot exists.
 */
#include "document/nodes/DocumentSlot.h"

#include "document/xml/XmlDocument.h"

namespace velmora {

TDocumentSlotBase::TDocumentSlotBase() { XmlDocument()->SetSlot(this); }

TDocumentSlotBase::~TDocumentSlotBase() { XmlDocument()->SetSlot(nullptr); }

}  // namespace velmora
