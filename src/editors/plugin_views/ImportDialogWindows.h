#pragma once

#include <cstdint>

#include "files/ImportDialogs.h"
#include "gui/views/Dialog.h"

namespace velmora {

// The window of an import option dialog: its compact option panel, "Use as
// default", and "Load" and Cancel" (l and Return, c and Escape). Holds the
// dialog until it loads or is cancelled. GUI role.
class TImportDialogWindow : public TDialog {
 public:
  static constexpr int32_t kMargin = 8;
  static constexpr int32_t kButtonRowHeight = 38;
  static constexpr TSurfaceSize kButtonSize{80, 22};

  TImportDialogWindow(const TPtr<TImportDialog>& dialog, const TPtr<TView>& panel);
  ~TImportDialogWindow() override;

  TImportDialog& ImportDialog() const { return *mpDialog; }
  TView& UseAsDefaultSwitch() const { return *mpUseAsDefault; }
  TButton& LoadButton() const { return *mpLoadButton; }
  TButton& CancelButton() const { return *mpCancelButton; }

  void OnDestroy() override;

 private:
  TPtr<TImportDialog> mpDialog;
  TPtr<TView> mpUseAsDefault;
  TPtr<TButton> mpLoadButton;
  TPtr<TButton> mpCancelButton;
};

// The option panel a dialog shows; null for a kind it does not know.
TPtr<TView> ImportDialogPanel(TImportDialog& dialog);
// Fills (or clears) the file handler's presenter with these windows; a
// dialog without a panel or without a window to parent it is cancelled.
void InstallImportDialogWindows(bool install);

}  // namespace velmora
