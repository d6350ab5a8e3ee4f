/*
 * Climbs the parent pointers to the top of a tree; the node must not be null, and one without a
 * parent is its own top.
 */
#include "model/devices/DocumentPtr.h"

namespace velmora {

TDocumentNode* DocumentTopOf(const TDocumentNode* node) {
  const TDocumentNode* pTop = node;
  while (TDocumentNode* pParent = pTop->Parent()) {
    pTop = pParent;
  }
  return const_cast<TDocumentNode*>(pTop);
}

}  // namespace velmora
