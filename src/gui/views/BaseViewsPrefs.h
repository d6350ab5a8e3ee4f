#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/observables/Serializable.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The preferences of the base views: one per instance, a node of the
// application's preferences. GUI role.
class TBaseViewsPrefs : public TSingleton<TBaseViewsPrefs>, public TDocumentNode {
 public:
  enum TMappingFrameMode : int { kNoMapping = 0, kMidiMapping = 1, kMacroMapping = 2 };
  // "None", "Midi Mapping", "Macro Mapping".
  struct TMappingFrameModeNames {
    static void Names(TList<TString>& names);
  };

  TBaseViewsPrefs();

  TObservableBaseType<bool> mLockFocusToMiddleFrame{true};
  // The preference page shown last.
  TObservableBaseType<int> mLastShownPreferencePane{0};
  // Not stored: every start has no mapping mode.
  TObservableEnum<TMappingFrameMode, TMappingFrameModeNames> mMappingFrameMode{kNoMapping};
};

// The base views' start: the shared lengths of size policies and the
// document classes, by name for reading.
void BaseViewsModuleInit();

}  // namespace velmora
