#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/ValueConverter.h"
#include "foundation/threads/Singleton.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

// The preferences of the pattern and phrase editors: one per instance, a node of the
// application's preferences. Members marked "kept" are only loaded and saved. GUI role.
class TPatternEditorPrefs : public TSingleton<TPatternEditorPrefs>, public TDocumentNode {
 public:
  // The four sizes of the pattern fonts, stored by name.
  enum TPatternFont : int32_t { kSmall = 0, kNormal, kBig, kHuge, kNumPatternFonts };
  static const char* const kPatternFontNames[kNumPatternFonts];
  using TObservablePatternFont = TObservableNamedEnum<TPatternFont, kPatternFontNames>;

  TPatternEditorPrefs();

  // ---- pattern sequencer and matrix: kept
  TObservableBaseType<bool> mPatternMatrixIsVisible{false};
  TObservableBaseType<bool> mPatternMatrixShowTrackNames{true};
  TObservableBaseType<bool> mPatternMatrixShowTrackMeters{true};
  TObservableBaseType<bool> mPatternMatrixShowTrackColors{true};
  TObservableBaseType<bool> mPatternMatrixShowContentRepeats{false};
  TObservableBaseType<bool> mPatternMatrixOrientationFlipped{false};

  // ---- pattern editor
  // Line numbers in hexadecimal.
  TObservableBaseType<bool> mPatternNrFormatIsHex{false};
  // Effects "00" with amount 0 draw as empty cells.
  TObservableBaseType<bool> mHideZeroPatternEffects{true};
  TObservableBaseType<bool> mContinuesPatternEditing{false};
  TObservableBaseType<bool> mShowPreviousAndNextPattern{true};
  // Effect commands coloured by their category.
  TObservableBaseType<bool> mSyntaxHighlightingInPattern{true};
  // Pixels added to the height and the width of every glyph cell.
  TObservableBaseType<int> mPatternVSpacing{2};
  TObservableBaseType<int> mPatternHSpacing{1};
  TObservablePatternFont mPatternFont{kNormal};
  TObservableBaseType<bool> mSingleClickNavigationInPatternEditor{true};
  TObservableBaseType<bool> mInstantDragAndDropInPatternEditor{true};
  TObservableBaseType<bool> mPatternEditorShowTrackColors{true};
  TObservableBaseType<bool> mPatternEditorViewRouting{false};
  TObservableBaseType<bool> mPatternEditorViewPanning{false};
  TObservableBaseType<bool> mPatternEditorSingleTrackModeInMatrix{false};
  // The lines the cursor moves after an entry.
  TObservableBaseType<int> mPatternEditStep{1};
  TObservableBaseType<bool> mRecordParameterTweaksToEnvelopes{false};
  TObservableBaseType<bool> mAdvancedEditIsVisible{false};
  TObservableBaseType<bool> mAdvancedEditMaskPaneIsVisible{false};
  TObservableBaseType<bool> mAdvancedEditCutCopyPaneIsVisible{true};
  TObservableBaseType<bool> mAdvancedEditEffectPaneIsVisible{false};
  TObservableBaseType<bool> mAdvancedEditInstrumentPaneIsVisible{false};
  TObservableBaseType<bool> mAdvancedEditNotePaneIsVisible{false};
};

// ---- the phrase editor's key commands on the edit step and the recording
// quantization. Each acts on the press only; the key table decides whether
// auto-repeat calls it. Values loaded outside the commands' ranges stay
// until a command changes them.
using TPatternKeyCommand = void (*)(bool released, bool repeat);

void IncreaseEditStep(bool released, bool repeat);
void DecreaseEditStep(bool released, bool repeat);
void DoubleEditStep(bool released, bool repeat);
void HalveEditStep(bool released, bool repeat);
// The "Set EditStep To N" and "Set Quantization To N" commands are in the
// binding table only.

void IncreaseRecordQuantization(bool released, bool repeat);
void DecreaseRecordQuantization(bool released, bool repeat);

// The 19 edit-step and 16 quantization rows of the phrase editor's key
// table, in its order, with their default keys.
const TKeyBindingRow* PatternEditStepKeyBindings(int& count);

// Line numbers within `range` as the preferences show them, two digits at
// least; hexadecimal ones step by 16.
TPtr<TValueConverter<int>> NewLineNumberConverter(const TRange<int>& range);

}  // namespace velmora
