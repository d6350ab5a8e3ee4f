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
  // The colours of the "Main" group, by the names theme files store them
  // under (Main_Back, Main_Font, ...).
  enum TMainColor : int {
    kMainBack = 0,
    kMainFont,
    kAlternateMainBack,
    kAlternateMainFont,
    kBodyBack,
    kBodyFont,
    kStrongBodyFont,
    kButtonBack,
    kButtonFont,
    kButtonHighlightFont,
    kSelectedButtonBack,
    kSelectedButtonFont,
    kSelectionBack,
    kSelectionFont,
    kStandBySelectionBack,
    kStandBySelectionFont,
    kMidiMappingBack,
    kMidiMappingFont,
    kToolTipBack,
    kToolTipFont,
    kValueBoxBack,
    kValueBoxFont,
    kValueBoxFontIcons,
    kScrollbar,
    kSlider,
    kFolder,
    kMainColorCount
  };
  // The colours of the "Pattern" group: the default and highlighted lines
  // with the fonts of the effect kinds, the play position, the centre bar,
  // the selection and the mute state.
  enum TPatternColor : int {
    kPatternDefaultBack = 0,
    kPatternDefaultFont,
    kPatternDefaultFontVolume,
    kPatternDefaultFontPanning,
    kPatternDefaultFontPitch,
    kPatternDefaultFontDelay,
    kPatternDefaultFontGlobal,
    kPatternDefaultFontOther,
    kPatternDefaultFontDspFx,
    kPatternDefaultFontUnused,
    kPatternHighlightedBack,
    kPatternHighlightedFont,
    kPatternHighlightedFontVolume,
    kPatternHighlightedFontPanning,
    kPatternHighlightedFontPitch,
    kPatternHighlightedFontDelay,
    kPatternHighlightedFontGlobal,
    kPatternHighlightedFontOther,
    kPatternHighlightedFontDspFx,
    kPatternHighlightedFontUnused,
    kPatternPlayPositionBack,
    kPatternPlayPositionFont,
    kPatternCenterBarBack,
    kPatternCenterBarFont,
    kPatternCenterBarBackStandBy,
    kPatternCenterBarFontStandBy,
    kPatternSelection,
    kPatternStandBySelection,
    kPatternMuteState,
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
