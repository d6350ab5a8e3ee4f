#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The preferences of the pattern and phrase editors: one per instance, a node of the
// application's preferences. GUI role.
class TPatternEditorPrefs : public TSingleton<TPatternEditorPrefs>, public TDocumentNode {
 public:
  TPatternEditorPrefs();

  // Pixels between the lines and between the columns of the pattern.
  TObservableBaseType<int> mPatternVSpacing{0};
  TObservableBaseType<int> mPatternHSpacing{0};
  // The index of the pattern font.
  TObservableBaseType<int> mPatternFont{0};
  // The lines the cursor moves after an entry.
  TObservableBaseType<int> mEditStep{1};
};

}  // namespace velmora
