#include "editors/device_chain/FilterDeviceChainView.h"

#include <algorithm>

#include "editors/device_chain/FilterDeviceListView.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/system/FileDialogs.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Dialog.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/TextField.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

TFilterDeviceChainView::TFilterDeviceChainView(TFilterDeviceContainer* chain)
    : mpScroller(new TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar,
                                   kScrollBarNone)),
      mpChain(chain) {
  mpScroller->SetClipperDrawMode(0);
  AddChild(mpScroller);
  mpContent = new TFilterDeviceChainContentView(this, chain);
  mpScroller->SetContentView(mpContent);
}

TFilterDeviceChainView::~TFilterDeviceChainView() = default;

// ---- forwarders

void TFilterDeviceChainView::SetPresetTypeName(const TString& name) {
  mpContent->SetPresetTypeName(name);
}
void TFilterDeviceChainView::HideFixedFirstDevice() { mpContent->HideFixedFirstDevice(); }
void TFilterDeviceChainView::EnableLayoutOptionA() { mpContent->EnableLayoutOptionA(); }
void TFilterDeviceChainView::EnableLayoutOptionB() { mpContent->EnableLayoutOptionB(); }
void TFilterDeviceChainView::SetDeviceSpacing(int32_t spacing) {
  mpContent->SetDeviceSpacing(spacing);
}
void TFilterDeviceChainView::ClearTopMargin() { mpContent->ClearTopMargin(); }
void TFilterDeviceChainView::SetLeftMargin(int32_t margin) { mpContent->SetLeftMargin(margin); }
void TFilterDeviceChainView::ScrollToDevice(const TFilterDevice* device, bool force) {
  mpContent->ScrollToDeviceView(device, force);
}
void TFilterDeviceChainView::Relayout() { mpContent->Layout(false); }

void TFilterDeviceChainView::SetOwnerView(TFilterDeviceListView* browser) {
  mDeviceBrowser = browser;
}

bool TFilterDeviceChainView::IsNestedChain() const {
  return TFilterDeviceContainer::FindOwnerDeviceContainer(mpChain.Get()) != nullptr;
}

TFilterDevice* TFilterDeviceChainView::SelectedDevice() const { return mpChain->SelectedDevice(); }

TFilterDevice* TFilterDeviceChainView::SelectedUserDevice() const {
  TFilterDevice* device = SelectedDevice();
  return mpChain->IsFixedDevice(device) ? nullptr : device;
}

void TFilterDeviceChainView::ScrollToSelected() {
  if (const TFilterDevice* device = SelectedDevice()) mpContent->ScrollToDeviceView(device, false);
}

// ---- drops

void TFilterDeviceChainView::DropNewDevice(
    TFilterDevice* device, const TNewFilterDeviceDragContent::TPresetReference& preset,
    int32_t index) {
  if (!device || !mpChain->AcceptsDevice(device)) return;
  if (!preset.mName.IsEmpty() || !preset.mLibrary.IsEmpty()) {
    // A missing preset is reported; the device keeps its settings.
    device->ApplyPresetByName(TFilterDevice::TPresetInfo{preset.mLibrary, preset.mName, {}});
  }
  mpChain->InsertDevice(device, index);
}

void TFilterDeviceChainView::DropExistingDevice(TFilterDevice* device, int32_t index,
                                                int32_t operation) {
  if (!device) return;
  TFilterDeviceContainer* source = device->ParentContainer();
  if (!source) return;
  const TPtr<TFilterDevice> keep(device);
  if (operation == kDragCopy || source != mpChain.Get()) {
    // A failed clone is reported by the clone; nothing moves then.
    const TPtr<TFilterDevice> clone = TFilterDevice::CloneDevice(device);
    if (!clone || !mpChain->AcceptsDevice(clone.Get())) return;
    if (operation != kDragCopy) source->RemoveDevice(device);
    mpChain->InsertDevice(clone.Get(), index);
    return;
  }
  int32_t position = mpChain->IndexOfDevice(device);
  if (index < position) {
    while (position > index && mpChain->CanMoveDeviceLeft(device)) {
      mpChain->SwapDevices(device, mpChain->Device(position - 1));
      --position;
    }
  } else if (index > position) {
    while (position < index - 1 && mpChain->CanMoveDeviceRight(device)) {
      mpChain->SwapDevices(device, mpChain->Device(position + 1));
      ++position;
    }
  }
}

void TFilterDeviceChainView::OnContentLaidOut() {
  if (!mpContent || !mpContent->SizesToContent()) return;
  mpScroller->SetSizeFromSize(mpContent->Size());
  SetSizeFromSize(mpScroller->Size());
}

// ---- commands

void TFilterDeviceChainView::SetFocusToList() {
  TFilterDeviceListView* browser = mDeviceBrowser.Get();
  if (browser && browser->IsShownInTree()) GrabKeyboardFocus(browser);
}

void TFilterDeviceChainView::SelectPreviousDevice() {
  mpChain->SelectPreviousDevice();
  ScrollToSelected();
}

void TFilterDeviceChainView::SelectNextDevice() {
  mpChain->SelectNextDevice();
  ScrollToSelected();
}

void TFilterDeviceChainView::SelectFirstDevice() {
  mpChain->SelectFirstDevice();
  ScrollToSelected();
}

void TFilterDeviceChainView::SelectLastDevice() {
  mpChain->SelectLastDevice();
  ScrollToSelected();
}

void TFilterDeviceChainView::SetMaximized(bool maximized, bool all) {
  if (!all) {
    if (TFilterDevice* device = SelectedUserDevice()) {
      device->IsMaximizedObservable().SetValue(maximized);
    }
    return;
  }
  for (int i = 0; i < mpChain->DeviceCount(); ++i) {
    TFilterDevice* device = mpChain->Device(i);
    if (!mpChain->IsFixedDevice(device)) device->IsMaximizedObservable().SetValue(maximized);
  }
}

void TFilterDeviceChainView::MaximizeDevice() { SetMaximized(true, false); }
void TFilterDeviceChainView::MinimizeDevice() { SetMaximized(false, false); }
void TFilterDeviceChainView::MaximizeAll() { SetMaximized(true, true); }
void TFilterDeviceChainView::MinimizeAll() { SetMaximized(false, true); }

void TFilterDeviceChainView::DeleteDeviceChain() { mpChain->RemoveAllDevices(); }

void TFilterDeviceChainView::CutDeviceChain() {
  CopyDeviceChain();
  DeleteDeviceChain();
}

void TFilterDeviceChainView::CopyDeviceChain() { mpChain->CopyDeviceChain(); }

void TFilterDeviceChainView::PasteDeviceChain() {
  if (mpChain->CanPasteDeviceChain()) mpChain->PasteDeviceChain();
}

void TFilterDeviceChainView::AppendDeviceChain() {
  if (mpChain->CanPasteDeviceChain()) mpChain->AppendDeviceChain();
}

void TFilterDeviceChainView::CombineDevicesIntoKovvel() {
  if (mpChain->CanCombineIntoKovvel()) mpChain->CombineIntoKovvel();
}

void TFilterDeviceChainView::LoadDeviceChain() {
  const TString title =
      TString::Format(TString(u"Load %s Preset"), mpContent->PresetTypeName());
  const TString path =
      OpenFileDialog(mpChain->PresetFileWildcards(), mpChain->UserPresetFolder(), title);
  if (!path.IsEmpty()) mpChain->LoadPreset(path);
}

void TFilterDeviceChainView::SaveDeviceChain() {
  const TString& kind = mpContent->PresetTypeName();
  TStringList filters;
  filters.Append(mpChain->PresetFileWildcard());
  const TString path =
      SaveFileDialog(filters, mpChain->UserPresetFolder(),
                     TString::Format(TString(u"Untitled %s"), kind),
                     TString::Format(TString(u"Save %s Preset"), kind));
  if (!path.IsEmpty()) mpChain->SavePresetFile(path);
}

void TFilterDeviceChainView::DeleteDevice() {
  TFilterDevice* device = SelectedUserDevice();
  if (!device) return;
  const int32_t position = mpChain->IndexOfDevice(device);
  mpChain->RemoveDevice(device);
  if (mpChain->DeviceCount() > 1) {
    mpChain->SelectDevice(mpChain->Device(std::min(std::max(position, 1), mpChain->DeviceCount() - 1)));
    ScrollToSelected();
  }
}

void TFilterDeviceChainView::CutDevice() {
  if (!SelectedUserDevice()) return;
  CopyDevice();
  DeleteDevice();
}

void TFilterDeviceChainView::CopyDevice() {
  if (TFilterDevice* device = SelectedUserDevice()) mpChain->CopyDevice(device);
}

void TFilterDeviceChainView::PasteDevice() {
  if (!mpChain->CanPasteDevice()) return;
  const int32_t selected = mpChain->SelectedDeviceIndex();
  const int32_t index = selected == -1 ? mpChain->DeviceCount() : selected + 1;
  const int32_t before = mpChain->DeviceCount();
  mpChain->PasteNewDevice(index);
  if (mpChain->DeviceCount() == before) return;
  const int32_t first = mpChain->HasFixedFirstDevice() ? 1 : 0;
  TFilterDevice* pasted = mpChain->Device(std::clamp(index, first, before));
  mpChain->SelectDevice(pasted);
  ScrollToSelected();
}

void TFilterDeviceChainView::RenameDevice() {
  TFilterDevice* device = SelectedUserDevice();
  if (!device) return;
  const TFilterDeviceView* view = mpContent->DeviceViewOf(device);
  if (IsShownInTree() && view && view->IsMaximized()) {
    mpContent->ScrollToDeviceView(device, false);
    mpContent->BeginRenameOf(device);
    return;
  }
  const TString suggestion = device->CustomName().IsEmpty() ? device->DisplayName()
                                                            : device->CustomName();
  const TString title(u"Rename Device");
  const TString answer = mNamePrompt
                             ? mNamePrompt(title, suggestion)
                             : ShowGetStringDialog(DialogParentOfView(this), title, suggestion, false);
  // Cancel answers "": that must not clear a custom name.
  if (!answer.IsEmpty() && answer != suggestion) device->SetCustomName(answer);
}

void TFilterDeviceChainView::MoveDeviceLeft() {
  if (!SelectedUserDevice()) return;
  mpChain->MoveSelectedDeviceLeft();
  ScrollToSelected();
}

void TFilterDeviceChainView::MoveDeviceRight() {
  if (!SelectedUserDevice()) return;
  mpChain->MoveSelectedDeviceRight();
  ScrollToSelected();
}

void TFilterDeviceChainView::InitDeviceSettings() {
  if (TFilterDevice* device = SelectedDevice()) device->InitParameters();
}

void TFilterDeviceChainView::PasteDeviceSettings() {
  if (TFilterDevice* device = SelectedDevice()) mpChain->PasteDeviceSettings(device);
}

void TFilterDeviceChainView::BypassOrActivateDevice() {
  if (TFilterDevice* device = SelectedUserDevice()) {
    TFilterDeviceIsActiveParameter* active = device->IsActiveParameter();
    active->SetValue(active->Value() > 0.5f ? 0.0f : 1.0f);
  }
}

void TFilterDeviceChainView::OpenEditor() {
  TFilterDevice* device = SelectedDevice();
  if (device && device->HasEditor()) device->ShowEditor(!device->IsEditorOpen());
}

// ---- view overrides

bool TFilterDeviceChainView::WheelScroll(int32_t x, int32_t y, int32_t delta) {
  if (!mpContent->IsShownInTree() || !mpContent->ContainsPoint(x, y)) return false;
  if (mpContent->CanScrollHorizontally(delta)) mpContent->ScrollHorizontally(delta);
  return true;
}

bool TFilterDeviceChainView::OnMouseWheelUp(int32_t x, int32_t y, int32_t /*flags*/) {
  return WheelScroll(x, y, -kWheelStep);
}

bool TFilterDeviceChainView::OnMouseWheelDown(int32_t x, int32_t y, int32_t /*flags*/) {
  return WheelScroll(x, y, kWheelStep);
}

void TFilterDeviceChainView::DrawOverlay(TSurface& surface) {
  TFocusRootView::DrawOverlay(surface);
  if (!IsDragging() || !mpContent->IsMouseOver() || !IsNestedChain() ||
      mpChain->DeviceCount() > 0) {
    return;
  }
  const TRect rect = AbsoluteRect();
  if (const TSkin* skin = TSkin::Instance()) {
    skin->DrawDashedFrameInColor(surface, TRect{rect.mX + 4, rect.mY + 4, rect.mWidth - 8, 116},
                                 MainThemeColor(TSkinColors::kSelectionBack));
  }
}

void TFilterDeviceChainView::OnResized() { mpScroller->SetSize(Width(), Height()); }

bool TFilterDeviceChainView::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  const TBaseViewsPrefs* preferences = TBaseViewsPrefs::Instance();
  if (preferences && preferences->mLockFocusToMiddleFrame.Value()) {
    return ContainsPoint(x, y) && ((flags & ~kMouseFlagRepeated) == kMouseFlagMiddleHeld ||
                                   (flags & (kMouseFlagControl | kMouseFlagAlt | kMouseFlagShift)) ==
                                       kMouseFlagAlt);
  }
  return TFocusRootView::WantsFocusOnClick(x, y, flags);
}

}  // namespace velmora
