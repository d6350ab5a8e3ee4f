#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// One of the pattern pool's clipboards. For now it holds nothing.
class TPatternClipboard : public TDocumentNode {
 public:
  TPatternClipboard() { UpdateElementName(); }
};

}  // namespace velmora
