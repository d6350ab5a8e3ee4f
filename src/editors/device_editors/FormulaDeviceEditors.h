#pragma once

#include <cstdint>

#include "editors/device_chain/MetaDeviceView.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/Dialog.h"
#include "gui/widgets/MultilineTextField.h"

namespace velmora {

class TButton;
class TFormulaMetaDevice;
class TScriptMultiLineTextField;
class TTextView;
template <typename T>
class TSwitchButtonField;

// The formula reference: the variables and functions a formula may use, in
// a read-only text. While one is open, it is the current one. GUI role.
class TForumulaDeviceHelpDialog : public TGloballyAccessible<TForumulaDeviceHelpDialog>,
                                  public TDialog {
 public:
  static constexpr int32_t kContentWidth = 446;
  static constexpr int32_t kContentHeight = 526;

  TForumulaDeviceHelpDialog();
  ~TForumulaDeviceHelpDialog() override;

  // The current one, or a new one when none is open.
  static void Open();

  const TParagraphStrings& Lines() const { return mLines; }
  TScriptMultiLineTextField& TextField() const { return *mpTextField; }
  TButton& DismissButton() const { return *mpDismissButton; }

 private:
  TParagraphStrings mLines;
  TPtr<TScriptMultiLineTextField> mpTextField;
  TPtr<TButton> mpDismissButton;
};

// The reference's text, line by line.
TStringList FormulaReferenceLines();

// "*Formula": the destination, the three named inputs, and the formula
// editor, which a pair of arrows shows and hides; the frame ends at the
// inputs while it is hidden.
class TFormulaMetaDeviceView : public TMetaDeviceView {
 public:
  explicit TFormulaMetaDeviceView(TFormulaMetaDevice* device);
  ~TFormulaMetaDeviceView() override;

  TView& InputRack() const { return *mpInputRack; }
  TView& EditorColumn() const { return *mpEditorColumn; }
  TScriptMultiLineTextField& FormulaPanel() const { return *mpFormulaPanel; }
  TScriptMultiLineTextField& FunctionsPanel() const { return *mpFunctionsPanel; }
  TSwitchButtonField<int>& PanelSwitch() const { return *mpPanelSwitch; }
  TButton& ShowEditorButton() const { return *mpShowEditorButton; }
  TButton& HideEditorButton() const { return *mpHideEditorButton; }
  TButton& HelpButton() const { return *mpHelpButton; }
  TTextView& StatusText() const { return *mpStatusText; }

 private:
  TFormulaMetaDevice& Formula() const;
  TPtr<TScriptMultiLineTextField> NewFormulaPanel(TParagraphStrings& paragraphs,
                                                  const TStringList& keywords);
  void OnEditorVisibleChanged(TObservable* sender, TNotificationKind kind);
  void OnPanelChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TView> mpInputRack;
  TPtr<TView> mpEditorColumn;
  TPtr<TScriptMultiLineTextField> mpFormulaPanel;
  TPtr<TScriptMultiLineTextField> mpFunctionsPanel;
  TPtr<TView> mpFormulaPanelRack;
  TPtr<TView> mpFunctionsPanelRack;
  TPtr<TSwitchButtonField<int>> mpPanelSwitch;
  TPtr<TButton> mpShowEditorButton;
  TPtr<TButton> mpHideEditorButton;
  TPtr<TButton> mpHelpButton;
  TPtr<TTextView> mpStatusText;
};

}  // namespace velmora
