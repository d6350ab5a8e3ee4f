#pragma once

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "dsp/library/CurveTables.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "gui/skins/SkinColors.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/RackView.h"

namespace velmora {

namespace DeviceEditorTest {

// The body's rack at (0, 26), the one every editor stands its controls in.
inline TColumnRack* BodyRackOf(const TFilterDeviceView& view) {
  for (const TPtr<TView>& child : view.BodyView()->Children()) {
    auto* rack = dynamic_cast<TColumnRack*>(child.Get());
    if (rack && rack->Position() == (TPoint{0, 26})) return rack;
  }
  return nullptr;
}

// The parameters of the rack's sliders, in order.
inline std::vector<TFilterDeviceParameter*> SliderParameters(const TView& rack) {
  std::vector<TFilterDeviceParameter*> parameters;
  for (const TPtr<TView>& child : rack.Children())
    if (auto* slider = dynamic_cast<TFilterDeviceSlider*>(child.Get()))
      parameters.push_back(slider->Parameter());
  return parameters;
}

// The index of the field's button that rests pressed; -1 for none.
inline int32_t PressedButton(const TButtonField& field) {
  int32_t pressed = -1;
  for (int32_t i = 0; i < field.ButtonCount(); ++i) {
    if (field.ButtonAt(i)->RestState() == TSkin::kButtonLookDown) pressed = i;
  }
  return pressed;
}

// Device editors of devices in a document's chain, shown in a 1000 x 300
// window.
class DeviceEditorFixture : public ControlsTest::ControlsFixture {
 protected:
  DeviceEditorFixture() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{1000, 300});
    mpFrame->SetSize(1000, 300);
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
  }
  ~DeviceEditorFixture() override {
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
  }
  // The filters' curves, which the response graphs draw.
  static void SetUpTestSuite() {
    ControlsTest::ControlsFixture::SetUpTestSuite();
    InitCurveLookupTables();
  }

  // A new device in the chain with its editor at (10, 10).
  template <typename TEditor, typename TDevice>
  TPtr<TEditor> Show(TDevice* device) {
    TPtr<TEditor> view(new TEditor(device));
    view->SetPosition(10, 10);
    mpFrame->AddChild(view);
    mViews.push_back(view);
    return view;
  }
  template <typename TDevice>
  TDevice* Add() {
    return mScene.Add(TPtr<TDevice>(new TDevice()));
  }
  void Draw() { mRig.Draw(mpWindow.Get()); }
  void Screenshot(const std::string& name) {
    if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
      ViewTest::WriteScreenshot(*surface, "device-editor-screenshots", name);
    }
  }
  TDocumentRoot& Document() { return mScene.Document(); }
  // What the function changes as one gesture; the step's name.
  template <typename TFunction>
  std::string Gesture(TFunction function) {
    return VelmoraTest::Gesture(Document(), function);
  }

  ControlsTest::TScopedFonts mFonts;
  DeviceViewTest::TDeviceScene mScene;
  std::vector<TPtr<TView>> mViews;
};

}  // namespace DeviceEditorTest

}  // namespace velmora
