#include "document/nodes/DocumentSlot.h"

#include "document/xml/XmlDocument.h"

TDocumentSlotBase::TDocumentSlotBase() { XmlDocument()->SetSlot(this); }

TDocumentSlotBase::~TDocumentSlotBase() { XmlDocument()->SetSlot(nullptr); }
