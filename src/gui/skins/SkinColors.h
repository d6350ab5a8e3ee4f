#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The theme colours of an instance, a node of its preferences, in groups
// of indexed colours. GUI role.
class TSkinColors : public TSingleton<TSkinColors>, public TDocumentNode {
 public:
  // Entries of the "Main" group.
  enum TMainColor : int { kSelectionBack = 12, kMainColorCount = 13 };
  // Entries of the "Pattern" group: the default fonts of the effect kinds.
  enum TPatternColor : int {
    kPatternDefaultFontVolume = 2,
    kPatternDefaultFontPanning,
    kPatternDefaultFontPitch,
    kPatternDefaultFontDelay,
    kPatternDefaultFontGlobal,
    kPatternDefaultFontOther,
    kPatternDefaultFontDspFx,
    kPatternDefaultFontUnused,
    kPatternColorCount
  };

  TSkinColors();

  TObservableBaseType<TColor>& MainColor(TMainColor index) { return mMainColors[index]; }
  TObservableBaseType<TColor>& PatternColor(TPatternColor index) { return mPatternColors[index]; }

  // A stored list of another length comes back to the group's length.
  void LoadingEnds(bool success) override;

  TObservableList<TObservableBaseType<TColor>> mMainColors;
  TObservableList<TObservableBaseType<TColor>> mPatternColors;
};

// The wildcard of theme files, which the theme loader and browser list:
// "*.xml" unless a program's process start sets its own (a literal, kept).
// Process-wide.
TString ThemeFileWildcard();
void SetThemeFileWildcard(const char16_t* wildcard);

}  // namespace velmora
