#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The preferences of the instrument editor: one per instance, a node of the
// application's preferences. GUI role.
class TInstrumentEditorPrefs : public TSingleton<TInstrumentEditorPrefs>, public TDocumentNode {
 public:
  TInstrumentEditorPrefs();
};

}  // namespace velmora
