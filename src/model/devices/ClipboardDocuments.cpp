/*
 * Moves a document node into and out of a clipboard slot as bytes. Reading and writing derive the
 * slot name from the class name through the same function, so what is stored under a class is
 * found again under that class.
 */
#include "model/devices/ClipboardDocuments.h"

#include "document/observables/ElementNames.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/application/Clipboard.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

TString ClipboardSlotNameOf(const TString& clipboardClassName) {
  return XmlElementNameFromClassName(clipboardClassName);
}

TPtr<TDocumentNode> ReadClipboardDocument(const TString& className) {
  const TClipboard* pSlot = TClipboard::Find(ClipboardSlotNameOf(className));
  // The slot is tested before a node is made, so an empty slot gives null even for a class name
  // the registry can't make.
  if (!TClipboard::HasContent(pSlot)) {
    return nullptr;
  }
  TPtr<TDocumentNode> pDocument(CreateDocumentNodeByName(className));
  if (!pDocument) {
    throw TReadableException(TString::Format(
        TString(u"Failed to create an object of type '%s'!"), className));
  }
  TByteArray bytes;
  TClipboard::GetContent(pSlot, bytes);
  pDocument->LoadFromMemory(bytes);
  return pDocument;
}

void WriteClipboardDocument(const TString& className, TDocumentNode& node) {
  TByteArray bytes;
  node.SaveToMemory(bytes);
  TClipboard::SetContent(TClipboard::Find(ClipboardSlotNameOf(className)), bytes);
}

}  // namespace velmora
