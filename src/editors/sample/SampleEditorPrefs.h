#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The preferences of the sample editor: one per instance, a node of the
// application's preferences. GUI role.
class TSampleEditorPrefs : public TSingleton<TSampleEditorPrefs>, public TDocumentNode {
 public:
  TSampleEditorPrefs();
};

}  // namespace velmora
