#pragma once

#include <array>
#include <memory>

#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/observables/Serializable.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/fonts/FontSettings.h"

namespace velmora {

// The preferences of the base views and the widgets on them: MIDI and macro
// mapping, the envelope editor, the preset chooser, tooltips, keyboard
// focus, mouse and key repeat, find and replace, the scripting dialogs and
// the colour picker. One per instance, a node of the application's
// preferences ("Config.xml"). Points are screen positions or client sizes,
// (-1, -1) while none is stored. GUI role.
class TBaseViewsPrefs : public TSingleton<TBaseViewsPrefs>, public TDocumentNode {
 public:
  enum TMappingMode : int { kNoMapping = 0, kMidiMapping = 1, kMacroMapping = 2 };
  // "None", "Midi Mapping", "Macro Mapping".
  struct TMappingModeNames {
    static void Names(TList<TString>& names);
  };
  using TStoredPoint = TObservableBaseType<TPoint>;

  TBaseViewsPrefs();
  // One made outside the slot's creation takes itself out of the slot.
  ~TBaseViewsPrefs() override;

  // Stored scripting-window positions that lie on no monitor are forgotten,
  // so those windows open centred.
  void LoadingEnds(bool success) override;

  // ---- MIDI mapping
  // Not stored: every start has no mapping mode.
  TObservableEnum<TMappingMode, TMappingModeNames> mMappingFrameMode{kNoMapping};
  TObservableBaseType<bool> mMidiLearnModeAllowMultiAssignment{false};
  TObservableBaseType<bool> mMidiLearnModePreferSecondaryMappings{true};
  // ---- envelope editing
  TObservableBaseType<bool> mCreateEnvelopePointsWithSingleClicks{false};
  TObservableBaseType<bool> mEnvelopeEditorDialogMaximized{false};
  TStoredPoint mEnvelopeEditorDialogPosition{TPoint{-1, -1}};
  TStoredPoint mEnvelopeEditorDialogSize{TPoint{-1, -1}};
  TObservableBaseType<bool> mEnvelopeEditorViewDrawModeEnabled{false};
  TObservableBaseType<bool> mEnvelopeEditorViewSnapXEnabled{false};
  TObservableBaseType<int> mEnvelopeEditorViewSnapXQuantum{16};
  TObservableBaseType<bool> mEnvelopeEditorViewSnapYEnabled{false};
  TObservableBaseType<int> mEnvelopeEditorViewSnapYQuantum{24};
  TObservableBaseType<bool> mEnvelopeEditorIsDetached{false};
  // ---- preset chooser
  TObservableBaseType<bool> mPresetChooserDialogAutoClose{false};
  TStoredPoint mPresetChooserDialogSize{TPoint{-1, -1}};
  // ---- GUI
  TObservableBaseType<bool> mShowTooltips{true};
  // The preference page shown last.
  TObservableBaseType<int> mLastShownPreferencePane{0};
  // ---- keyboard focus
  TObservableBaseType<bool> mLockFocusToMiddleFrame{true};
  // ---- keyboard and mouse; rates in milliseconds between repeats
  TObservableBaseType<bool> mWarpCursorOnDrag{true};
  TObservableBaseType<int> mRightMouseButtonRepeatRate{60};
  TObservableBaseType<int> mLeftMouseButtonRepeatRate{20};
  TObservableBaseType<int> mKeyboardRepeatRate{40};
  // ---- find and replace
  TObservableBaseType<bool> mFindAndReplaceCaseSensitive{false};
  TObservableBaseType<bool> mFindAndReplaceMatchWholeWord{false};
  // ---- scripting dialog
  TObservableBaseType<bool> mScriptingDialogMaximized{false};
  TStoredPoint mScriptingDialogPosition{TPoint{-1, -1}};
  TStoredPoint mScriptingDialogSize{TPoint{-1, -1}};
  TObservableBaseType<int> mScriptingDialogSplitterSize{240};
  // ---- scripting editor
  TObservableList<TObservableBaseType<TString>> mScriptTerminalHistory;
  // ---- tool browser
  TObservableBaseType<bool> mScriptingToolBrowserMaximized{false};
  TStoredPoint mScriptingToolBrowserPosition{TPoint{-1, -1}};
  TStoredPoint mScriptingToolBrowserSize{TPoint{-1, -1}};
  // ---- colour picker: the 32 user swatches
  TObservableList<TObservableBaseType<TColor>> mColorPickerUserColors;
  TObservableBaseType<bool> mColorPickerApplyAll{false};

 private:
  // Seven hues with four shades each, then black, two greys and white.
  void FillDefaultUserColors();
};

// What every colour picker of the process shares, made by the base views'
// start and released at their end: the sixteen default swatches, greys of
// 0, 17, 34 ... 255.
struct TColorPickerSharedState {
  TColorPickerSharedState();

  static constexpr int kGreyCount = 16;
  std::array<TObservableBaseType<TColor>, kGreyCount> mGreys;
};
// Null before the start and after the end.
TColorPickerSharedState* ColorPickerSharedState();

// The base views' start, in this order: the node-list preset classes by
// name, the theme file upgrades, the preferences, the skin colours (by the
// installed maker), the skin, the shared lengths of size policies and the
// colour picker's shared state. A failing creation leaves its slot empty
// and is passed on. The preferences, colours and skin are made for every
// later instance too unless told not to (tests). The end releases them in
// reverse.
void BaseViewsModuleInit(bool registerForLaterInstances = true);
void BaseViewsModuleExit();

}  // namespace velmora
