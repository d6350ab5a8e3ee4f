#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// A document node that stores one block of bytes, written as a base64 CDATA
// section. Changing the bytes sends no notification.
class TDocumentByteBag : public TDocumentNode {
 public:
  TDocumentByteBag();
  ~TDocumentByteBag() override;

  int Size() const;
  const uint8_t* Data() const;
  void SetData(const void* data, int count);

 private:
  TPtr<TXmlNode> mpBytes;
};

}  // namespace velmora
