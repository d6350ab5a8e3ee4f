#pragma once

#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TBackgroundView;
class TButton;
class TPopUpMenu;
class TSample;
class TSampleEditorView;
class TTextView;
class TUniformedRowRack;

// The strip of tools along the bottom of the sample editor: undo of sample
// edits, the edit and processing buttons, the loop of the selected sample,
// play and stop with the prehear routing, and the selection. Every button
// runs its key command's handler. GUI role.
class TSampleEditorToolsView : public TView {
 public:
  static constexpr int32_t kHeight = 18;
  static constexpr int32_t kGroupCount = 9;

  explicit TSampleEditorToolsView(TSampleEditorView* editor);
  ~TSampleEditorToolsView() override;

  TUniformedRowRack& ToolGroups() const { return *mpToolGroups; }
  // The button of the tooltip's text; null when none.
  TButton* ButtonWithToolTip(const char16_t* toolTip) const;
  TPopUpMenu& LoopModeMenu() const { return *mpLoopModeMenu; }
  TButton* PrehearOptionsButton() const { return mpPrehearOptionsButton.Get(); }
  TTextView& SelectionView() const { return *mpSelectionText; }

  // ---- conditions of the selected sample
  bool SampleHasData() const;
  bool SampleIsEditable() const;
  bool RangeIsSelected() const;
  bool SampleIsStereo() const;
  bool LoopReleaseEnabled() const;

  // ---- linked values
  bool UndoEnabled() const;
  void SetUndoEnabled(const bool& enabled);
  bool LoopRelease() const;
  void SetLoopRelease(const bool& release);
  int LoopMode() const;
  // A loop switched on with both points at 0 spans the whole sample.
  void SetLoopMode(const int& mode);
  // "(no selection)", "[pos]" or "[a - b] (len)" in the lower ruler's
  // format, positions snapped to the waveform's quantum.
  TString SelectionText() const;

  // The routing of previews: on the master or the selected track.
  void ShowPrehearOptions();
  static void OnPrehearOptionChosen(int32_t commandId);

  void OnResized() override;

 private:
  TSample* SelectedSample() const;

  TWeakPtr<TSampleEditorView> mpSampleEditorView;
  TPtr<TBackgroundView> mpBackground;
  TPtr<TUniformedRowRack> mpToolGroups;
  TPtr<TButton> mpPrehearOptionsButton;
  TPtr<TPopUpMenu> mpLoopModeMenu;
  TPtr<TTextView> mpSelectionText;
};

}  // namespace velmora
