#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// The clipboard slot of a clipboard document class: named after the
// class's XML element.
TString ClipboardSlotNameOf(const TString& clipboardClassName);

// A new node of the class read from the class's slot; null when the slot
// holds nothing. A class the registry can't make, or content that does
// not read, raises TReadableException.
TPtr<TDocumentNode> ReadClipboardDocument(const TString& className);
// Stores the node's XML in the slot of the class.
void WriteClipboardDocument(const TString& className, TDocumentNode& node);

}  // namespace velmora
