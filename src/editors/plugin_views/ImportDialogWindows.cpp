/*
 * Shows import option dialogs as modeless windows. The presenter picks the option panel that fits
 * the dialog's concrete type and builds a window around it, or cancels the dialog when it can't
 * show one. Both outcomes run through one lambda in the constructor, which loads or cancels the
 * dialog and then destroys the window. The dialog's closed state is shared between that lambda and
 * OnDestroy, so a dialog that has ended is not ended again.
 */
#include "editors/plugin_views/ImportDialogWindows.h"

#include <algorithm>

#include "editors/plugin_views/ImportOptionsViews.h"
#include "foundation/product/ProductMacros.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/views/Button.h"

namespace velmora {

namespace {

constexpr int32_t kSwitchGap = 9;
constexpr int32_t kButtonRowWidth = 200;
// No close button in the caption: Load or Cancel ends the dialog.
constexpr int32_t kImportCaptionButtons = 0;

// The panel and parent are checked before a window exists, so a dialog that can't be shown still
// ends with Cancel instead of staying open.
void PresentImportDialogWindow(const TPtr<TImportDialog>& dialog) {
  const TPtr<TView> panel = ImportDialogPanel(*dialog);
  if (!panel || !DefaultDialogParent()) {
    dialog->Cancel();
    return;
  }
  new TImportDialogWindow(dialog, panel);
}

}  // namespace

TImportDialogWindow::TImportDialogWindow(const TPtr<TImportDialog>& dialog, const TPtr<TView>& panel)
    : TDialog(nullptr, kModelessDialogKind, kImportCaptionButtons, true), mpDialog(dialog) {
  const auto close = [this](bool load) {
    // Keeps the window alive until Destroy returns, even if loading or cancelling drops the other
    // references to it.
    const TPtr<TDialog> keep(this);
    if (!mpDialog->IsClosed()) load ? mpDialog->Load() : mpDialog->Cancel();
    Destroy();
  };
  SetButtonHandlers([close] { close(true); }, u'l', [close] { close(false); }, u'c');
  TView& content = *ContentView();
  panel->SetPosition(kMargin, kMargin);
  content.AddChild(panel);
  mpUseAsDefault = NewCaptionedSwitch(dialog->mUseAsDefault, ExpandProductMacros(TString(u"Use as default")),
                                      TString());
  mpUseAsDefault->SetPosition(kMargin, kMargin + panel->Height() + kSwitchGap);
  content.AddChild(mpUseAsDefault);
  // The wider of the two wins: a panel 150 wide needs 166 with its margins, so the row's 200
  // holds, while one 240 wide gives 256.
  const int32_t width = std::max(kButtonRowWidth, panel->Width() + 2 * kMargin);
  const int32_t buttonsTop = mpUseAsDefault->Position().mY + mpUseAsDefault->Height();
  const TSurfaceSize size{width, buttonsTop + kButtonRowHeight};

  const TPtr<THorizontalAligner> buttons = NewHorizontalAligner(kMargin);
  mpLoadButton = AddTextButton(*buttons, TPoint{}, kButtonSize, ExpandProductMacros(TString(u"Load")),
                               [this] { Ok(); }, TButton::THandler());
  mpCancelButton = AddTextButton(*buttons, TPoint{}, kButtonSize, ExpandProductMacros(TString(u"Cancel")),
                                 [this] { Cancel(); }, TButton::THandler());
  buttons->SetSize(width, kButtonRowHeight);
  buttons->SetPosition(0, buttonsTop);
  content.AddChild(TPtr<TView>(buttons.Get()));
  SetupWindow(SetupFrame(ExpandProductMacros(dialog->Caption()), size), false);
}

TImportDialogWindow::~TImportDialogWindow() = default;

// Runs on every way out, so the check leaves a dialog alone that a button has already closed.
void TImportDialogWindow::OnDestroy() {
  // Closed by the window system: nothing loads.
  if (!mpDialog->IsClosed()) mpDialog->Cancel();
  TDialog::OnDestroy();
}

// The first matching type decides. Each panel gets the dialog's own options by reference, so edits
// land there before Load is pressed. A new dialog kind needs a branch here, or the presenter
// cancels it.
TPtr<TView> ImportDialogPanel(TImportDialog& dialog) {
  if (auto* wav = dynamic_cast<TWavImportDialog*>(&dialog)) {
    return BuildWavImportOptionsView(true, wav->Options());
  }
  if (auto* raw = dynamic_cast<TRawImportDialog*>(&dialog)) {
    return BuildRawImportOptionsView(true, raw->Options());
  }
  if (auto* chain = dynamic_cast<TDeviceChainImportDialog*>(&dialog)) {
    return BuildDeviceChainImportOptionsView(true, chain->Options());
  }
  if (auto* midi = dynamic_cast<TMidiImportDialog*>(&dialog)) {
    return BuildMidiImportOptionsView(true, midi->Options());
  }
  return TPtr<TView>();
}

void InstallImportDialogWindows(bool install) {
  InstallImportDialogPresenter(install ? &PresentImportDialogWindow : nullptr);
}

}  // namespace velmora
