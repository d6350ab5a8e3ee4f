/*
 * Keeps its bytes in one CDATA child of the document's XML binding tree, created with the object,
 * so the accessors work straight on that child and the class holds no second copy.
 */
#include "document/xml/DocumentByteBag.h"

#include "document/xml/XmlDocument.h"
#include "document/xml/XmlLayer.h"

namespace velmora {

TDocumentByteBag::TDocumentByteBag() {
  mpBytes = new TXmlNode(XmlCDataName());
  XmlDocument()->AddChild(mpBytes.Get(), nullptr, kMemberWritten);
  UpdateElementName();
}

TDocumentByteBag::~TDocumentByteBag() = default;

int TDocumentByteBag::Size() const { return mpBytes->Bytes().Size(); }

const uint8_t* TDocumentByteBag::Data() const {
  return reinterpret_cast<const uint8_t*>(mpBytes->Bytes().Data());
}

void TDocumentByteBag::SetData(const void* data, int count) { mpBytes->SetBytes(data, count); }

}  // namespace velmora
