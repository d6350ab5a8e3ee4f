/*
 * Puts the shared frame around the editors of modulation devices: an operator strip on the left
 * and switches at the top right of the body. A device view fills its own rack, then calls
 * InitModulationFrame with the rack's width; OnFrameInitialized adds the switches to the body
 * view, which must exist by then. The controls work directly on the device's values, except the
 * sync switch, which goes through a negating getter and setter. The mixer view calls InitFrame
 * itself and so has no strip.
 */
#include "editors/instrument/modulation/SampleModulationDeviceView.h"

#include "editors/device_editors/DeviceEditorConstruction.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

namespace {

// The 22 extra units of header space for the sync switch are its width of 20 plus the gap of 2, so
// these numbers have to change together.
constexpr int32_t kOperatorWidth = 24;
constexpr int32_t kSwitchTop = 4;
constexpr int32_t kSwitchMargin = 4;
constexpr int32_t kSwitchGap = 2;
// The header leaves the body's switches free: 110 for the bipolar one,
// 22 more for the sync one.
constexpr int32_t kHeaderSpareWithSync = 132;
constexpr int32_t kHeaderSpare = 110;

TPtr<TSwitchButton<bool>> NewPanelSwitch(TValue<bool>& value, const char16_t* icon,
                                         const char16_t* toolTip) {
  TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(value, kSwitchIconRounded));
  const TPtr<TRecolorableBitmap> bitmap = LoadKeyedSkinIcon(TString(icon));
  button->SetIcons(bitmap, bitmap, true);
  button->SetToolTip(ExpandedText(toolTip));
  button->SetSize(TSampleModulationDeviceView::kSwitchWidth,
                  TSampleModulationDeviceView::kSwitchHeight);
  return button;
}

}  // namespace

TSampleModulationDeviceView::TSampleModulationDeviceView(TSampleModulationDevice* device)
    : TFilterDeviceView(device) {
  SetCaption(TString(u"Modulation Device"));
}

TSampleModulationDeviceView::~TSampleModulationDeviceView() = default;

TSampleModulationDevice* TSampleModulationDeviceView::ModulationDevice() const {
  return static_cast<TSampleModulationDevice*>(Device());
}

// A body 400 wide gets a header of 268 with tempo sync and 290 without. The operator names come
// from the device's own value, so the number of buttons follows them.
void TSampleModulationDeviceView::InitModulationFrame(int32_t width) {
  InitFrame(width, width - (ModulationDevice()->CanTempoSync() ? kHeaderSpareWithSync
                                                              : kHeaderSpare));
  // The strip shifts the frame buttons, the header and the body right.
  AddSideColumn();
  TObservableModulationOperator& op = ModulationDevice()->Operator();
  TList<TString> names;
  op.ValueNames(names);
  mpOperatorField = new TSwitchButtonField<int>(op, names.Count(), true);
  mpOperatorField->SetButtonCaptions(names);
  mpOperatorField->SetPosition(0, 0);
  mpOperatorField->SetSize(kOperatorWidth, kHeight);
  AddSideColumnView(mpOperatorField);
}

bool TSampleModulationDeviceView::IsInMilliseconds() const {
  return !ModulationDevice()->TempoSynced().Value();
}

void TSampleModulationDeviceView::SetInMilliseconds(bool milliseconds) {
  ModulationDevice()->SetTempoSynced(!milliseconds);
}

void TSampleModulationDeviceView::OnFrameInitialized() {
  TView* body = BodyView();
  TSampleModulationDevice* device = ModulationDevice();
  mpBipolarSwitch = NewPanelSwitch(
      device->Bipolar(), u"Icons/Modulation_Bipolar.bmp",
      u"When enabled, process bipolar (both positive and negative values), else unipolar "
      u"(positive values only).");
  // Placed from the right edge: in a body 400 wide the bipolar switch starts at 400 - 20 - 4 = 376
  // and the sync switch at 376 - 20 - 2 = 354.
  const int32_t bipolarX = body->Width() - kSwitchWidth - kSwitchMargin;
  mpBipolarSwitch->SetPosition(bipolarX, kSwitchTop);
  body->AddChild(mpBipolarSwitch);
  // Leaving here keeps mpSyncSwitch null, which callers of SyncSwitch() must expect.
  if (!device->CanTempoSync()) return;
  // On means milliseconds: the switch shows the negated sync flag.
  auto* milliseconds = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleModulationDeviceView::IsInMilliseconds),
      TLinkedSetter<bool>(this, &TSampleModulationDeviceView::SetInMilliseconds));
  mpSyncSwitch = NewPanelSwitch(*milliseconds, u"Icons/Modulation_Sync.bmp",
                                u"Enable to sync the device to milliseconds instead of beats.");
  mpSyncSwitch->SetPosition(bipolarX - kSwitchWidth - kSwitchGap, kSwitchTop);
  body->AddChild(mpSyncSwitch);
}

// ---- TSampleMixerModulationDeviceView

TSampleMixerModulationDeviceView::TSampleMixerModulationDeviceView(
    TSampleMixerModulationDevice* device)
    : TSampleModulationDeviceView(device) {
  SetCaption(TString(u"Mixer"));
  const TPtr<TColumnRack> rack = NewShortBodyRack();
  rack->AddChild(TPtr<TView>(new TTextView(TString(kText), kTextColorBody)));
  // Bypasses InitModulationFrame, so OperatorField() stays null for this view.
  InitFrame(rack->Width());
  AddBodyRack(*this, rack);
}

TSampleMixerModulationDeviceView::~TSampleMixerModulationDeviceView() = default;

}  // namespace velmora
