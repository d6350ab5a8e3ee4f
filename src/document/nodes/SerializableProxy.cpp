/*
 * Converts compact values to XML text and back by way of a conversion node. Writing copies the
 * value into the prepared node and serializes that; reading parses the text into the node and
 * copies the result out. Both directions overwrite the node's content and refresh the element
 * name.
 */
#include "document/nodes/SerializableProxy.h"

#include <cstring>
#include <vector>

#include "document/observables/ElementNames.h"
#include "document/xml/XmlDocument.h"
#include "foundation/files/File.h"

namespace velmora {

void TSerializableProxyBase::SetXmlNode(TXmlNode* binding) {
  if (binding) {
    mElementName = binding->Name();
  }
}

void TSerializableProxyBase::TakeElementName(const TDocumentNode* node) const {
  const TString rootName = node->RootElementName();
  mElementName = rootName.IsEmpty() ? XmlElementNameFromClassName(node->ClassName()) : rootName;
}

void TSerializableProxyBase::ToString(TString& text) const {
  TDocumentNode* pNode = ConversionNode();
  TakeElementName(pNode);
  PrepareNode(pNode);
  CopyToNode(pNode);
  pNode->XmlDocument()->WriteComponent(text);
  NodeWritten(pNode);
}

void TSerializableProxyBase::FromString(const TString& text) {
  NotifyBeforeChange();
  TDocumentNode* pNode = ConversionNode();
  PrepareNode(pNode);
  TakeElementName(pNode);
  pNode->XmlDocument()->ReadComponent(text);
  CopyFromNode(pNode);
  NotifyAfterChange();
}

bool ReadAndMatchChunkTag(const char* tag, TFile& file) {
  // The terminating zero is compared too, so a tag "AB" takes three bytes and does not match a
  // longer tag "ABC".
  const int64_t length = int64_t(std::strlen(tag)) + 1;
  std::vector<char> bytes(size_t(length), '\0');
  int64_t count = length;
  if (!file.Read(bytes.data(), count) || count < length) {
    ThrowUnexpectedEndOfFile();
  }
  if (std::memcmp(bytes.data(), tag, size_t(length)) == 0) {
    return true;
  }
  // Goes back over the bytes read so that the caller can try another tag at the same place.
  file.Seek(file.Position() - length);
  return false;
}

}  // namespace velmora
