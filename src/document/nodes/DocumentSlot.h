#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// A document node that holds at most one child document of a chosen set of
// classes. Its root binding stands for the slot, so the content is written
// in place of the slot's element; the content itself lives in a document
// list of zero or one element.
class TDocumentSlotBase : public TDocumentNode {
 public:
  TDocumentSlotBase();
  ~TDocumentSlotBase() override;

  // The node held, or null.
  virtual TDocumentNode* Node() const = 0;
  // Empties the slot and creates its content for an element being read,
  // from a class name ("type" attribute) or an element name; null when no
  // class fits.
  virtual TDocumentNode* CreateContentFromXml(const TString& name, bool isClassName) = 0;
};

}  // namespace velmora
