/*
 * Builds the generic editor body of a device from its parameter list and searches view trees for
 * what lies under a point. The constructor first checks the parameter count and the kind of the
 * last parameter, which decides between the layout with a header control and the plain one. Either
 * way the rows go into the rack first, the frame is sized from the rack's width, and the rack is
 * added to the body last.
 */
#include "editors/device_chain/DefaultFilterDeviceView.h"

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

namespace {

constexpr int32_t kCompactParameterCount = 7;
constexpr int32_t kRackWrapLength = 90;
constexpr int32_t kRackTop = 26;

TPtr<TView> NewSwitchRow(TFilterDeviceParameter* parameter) {
  TPtr<TFilterDeviceSwitchButton> button(
      new TFilterDeviceSwitchButton(parameter, kSwitchIconRounded));
  button->SetSize(18, 18);
  return TPtr<TView>(new TSwitchButtonViewPair<float>(parameter->DisplayName(), button));
}

TPtr<TView> NewRowSlider(TFilterDeviceParameter* parameter) {
  return TPtr<TView>(new TFilterDeviceSlider(parameter, 0));
}

// Depth-first search that tests a view before its children, so the outermost match wins and a
// control nested in another control is not returned. A child is reached only when its parent
// contains the point too.
template <typename TFound>
TFound* FindViewAt(TView* view, const TPoint& point) {
  if (!view || !view->ContainsPoint(point.mX, point.mY)) return nullptr;
  if (TFound* found = dynamic_cast<TFound*>(view)) return found;
  const auto& children = view->Children();
  // Children are tried from last to first, so among overlapping siblings the later one is found.
  for (int i = children.Count() - 1; i >= 0; --i) {
    if (TFound* found = FindViewAt<TFound>(children[i].Get(), point)) return found;
  }
  return nullptr;
}

}  // namespace

TControl* FindControlAt(TView* view, const TPoint& point) {
  return FindViewAt<TControl>(view, point);
}

TFocusRootView* FindFocusRootAt(TView* view, const TPoint& point) {
  return FindViewAt<TFocusRootView>(view, point);
}

TDefaultFilterDeviceView::TDefaultFilterDeviceView(TFilterDevice* device)
    : TFilterDeviceView(device), mpRack(new TColumnRack(1, kRackWrapLength)) {
  mpRack->SetMargins(4, 4, 0, 0);
  mpRack->SetSpacing(4, 0);
  const int count = device->ParameterCount();
  // Seven parameters have the indexes 0 to 6, so index 6 is the header candidate. With any other
  // count there is no candidate and the kind stays -1, which leads to the plain layout.
  TFilterDeviceParameter* last = count == kCompactParameterCount ? device->Parameter(6) : nullptr;
  const int lastKind = last ? last->ValueKind() : -1;
  if (lastKind == TFilterDeviceParameter::kContinuousParameter ||
      lastKind == TFilterDeviceParameter::kSwitch) {
    // Runs over indexes 1 to 5: index 0 is the active parameter, and index 6 goes to the header
    // row.
    for (int i = 1; i < kCompactParameterCount - 1; ++i) {
      TFilterDeviceParameter* parameter = device->Parameter(i);
      if (parameter->ValueKind() == TFilterDeviceParameter::kContinuousParameter) {
        mpRack->AddChild(NewRowSlider(parameter));
      } else if (parameter->ValueKind() == TFilterDeviceParameter::kSwitch) {
        mpRack->AddChild(NewSwitchRow(parameter));
      }
    }
    // Read only once the rows are in, because the frame and the position of the header control
    // both derive from it.
    const int32_t rackWidth = mpRack->Width();
    if (lastKind == TFilterDeviceParameter::kContinuousParameter) {
      const TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(last, 0));
      SetCompactMode(static_cast<TDeviceSlider<float>&>(*slider));
      SetCompactLayout(static_cast<TDeviceSlider<float>&>(*slider));
      InitFrame(rackWidth, rackWidth - slider->Width() - 90);
      // Right-aligned with 4 pixels to spare: a rack 200 wide and a slider 80 wide give x = 116.
      slider->SetPosition(rackWidth - slider->Width() - 4, 4);
      mpHeaderRowView = slider;
    } else {
      InitFrame(rackWidth + 16, rackWidth - 178);
      const TPtr<TFilterDeviceSwitchButton> button(
          new TFilterDeviceSwitchButton(last, kSwitchIconRounded));
      button->SetSize(18, 18);
      const TPtr<TColumnRack> indicatorRack(new TColumnRack());
      indicatorRack->SetMargin(2);
      indicatorRack->SetSpacing(0, 0);
      const TPtr<TView> indicator = NewAutomationStateView(last);
      indicator->SetSize(12, 12);
      indicatorRack->AddChild(indicator);
      const TPtr<TViewPair> switchPair(new TViewPair(button, indicatorRack, 0));
      const TPtr<TView> label(new TTextView(last->DisplayName(), kTextColorBody, 0));
      label->SetSize(60, 18);
      const TPtr<TViewPair> row(new TViewPair(switchPair, label, 0));
      row->SetPosition(rackWidth - 80, 4);
      mpHeaderRowView = row;
    }
    AddBodyView(mpHeaderRowView);
  } else {
    // A count of 1 means only the active parameter, which has no row here, so the text stands in
    // for an empty rack.
    if (count < 2) {
      const TPtr<TTextView> none(new TTextView(
          ExpandProductMacros(TString(u"No parameters available")), kTextColorBody, 0));
      none->SetSize(200, 18);
      mpRack->AddChild(none);
    } else {
      for (int i = 1; i < count; ++i) {
        TFilterDeviceParameter* parameter = device->Parameter(i);
        mpRack->AddChild(parameter->ValueKind() == TFilterDeviceParameter::kSwitch
                             ? NewSwitchRow(parameter)
                             : NewRowSlider(parameter));
      }
    }
    InitFrame(mpRack->Width(), -1);
  }
  mpRack->SetPosition(0, kRackTop);
  AddBodyView(mpRack);
}

}  // namespace velmora
