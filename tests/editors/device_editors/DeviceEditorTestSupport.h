#pragma once

#include <cmath>
#include <functional>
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
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewTestSupport.h"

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

// The first slider in the view's body rack on the parameter; null for none.
inline TFilterDeviceSlider* SliderOn(const TFilterDeviceView& view,
                                     const TFilterDeviceParameter* parameter) {
  const TView* rack = BodyRackOf(view);
  if (!rack) return nullptr;
  for (const TPtr<TView>& child : rack->Children()) {
    auto* slider = dynamic_cast<TFilterDeviceSlider*>(child.Get());
    if (slider && slider->Parameter() == parameter) return slider;
  }
  return nullptr;
}

// The index of the field's button that rests pressed; -1 for none.
inline int32_t PressedButton(const TButtonField& field) {
  int32_t pressed = -1;
  for (int32_t i = 0; i < field.ButtonCount(); ++i) {
    if (field.ButtonAt(i)->RestState() == TSkin::kButtonLookDown) pressed = i;
  }
  return pressed;
}

using ViewsTest::CollectViews;
using ViewsTest::ViewsOf;

// A control, what the user does on it (giving the step's name) and the
// value it should change.
struct TControlCase {
  std::string mName;
  std::function<std::string()> mAct;
  std::function<float()> mRead;
};

inline std::function<float()> ValueOf(TFilterDeviceParameter* parameter) {
  return [parameter] { return parameter->Value(); };
}
inline std::function<float()> OptionOf(TValue<bool>& option) {
  return [&option] { return option.Value() ? 1.0f : 0.0f; };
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
  // Each case changes its value in one undo step that takes it back.
  void ExpectEachOneUndoStep(const std::vector<TControlCase>& cases) {
    for (const TControlCase& test : cases) {
      SCOPED_TRACE(test.mName);
      Draw();
      const float before = test.mRead();
      EXPECT_FALSE(test.mAct().empty());
      EXPECT_NE(test.mRead(), before);
      Document().Undo();
      EXPECT_EQ(test.mRead(), before);
    }
  }
  // A drag of the view's slider on the parameter, a click on the view.
  std::function<std::string()> DragOf(const TFilterDeviceView& view,
                                      TFilterDeviceParameter* parameter) {
    return [&view, parameter, this] {
      TFilterDeviceSlider* slider = SliderOn(view, parameter);
      EXPECT_NE(slider, nullptr);
      return slider ? DragSlider(*slider) : std::string();
    };
  }
  std::function<std::string()> ClickOf(const TView& view) {
    return [&view, this] { return Gesture([&] { ClickCentre(view); }); };
  }
  // A press on the view's middle, one move by (dx, dy) and the release, as
  // one gesture.
  std::function<std::string()> DragCentreOf(const TView& view, int32_t dx, int32_t dy) {
    return [&view, dx, dy, this] {
      const TRect rect = view.AbsoluteRect();
      const int32_t x = rect.mX + rect.mWidth / 2;
      const int32_t y = rect.mY + rect.mHeight / 2;
      return Gesture([&] {
        Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
        Mouse(x + dx, y + dy, kMouseMove, kMouseFlagLeftHeld);
        Mouse(x + dx, y + dy, kMouseLeftUp, 0);
      });
    };
  }
  // Drags the slider's bar 25 pixels to the right as one gesture; the
  // step's name.
  std::string DragSlider(const TFilterDeviceSlider& slider) {
    const TRect bar = slider.Slider().AbsoluteRect();
    const int32_t y = bar.mY + bar.mHeight / 2;
    const int32_t x = bar.mX + bar.mWidth / 4;
    return Gesture([&] {
      Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
      Mouse(x + 25, y, kMouseMove, kMouseFlagLeftHeld);
      Mouse(x + 25, y, kMouseLeftUp, 0);
    });
  }
  // What the function changes as one gesture; the step's name.
  template <typename TFunction>
  std::string Gesture(TFunction function) {
    return VelmoraTest::Gesture(Document(), function);
  }

  ControlsTest::TScopedFonts mFonts;
  DeviceViewTest::TDeviceScene mScene;
  std::vector<TPtr<TView>> mViews;
};

// The 0 .. 1 value of a split frequency on the exponential curve.
inline float SplitValueOf(double hertz) {
  return float(std::log(hertz / 22050.0 * 99.0 + 1.0) / std::log(100.0));
}

// Editors whose graphs read the screen pointer while dragging: the window's
// client area starts at (100, 100) of the screen, the default cursor shown.
class PointerDragFixture : public DeviceEditorFixture {
 protected:
  PointerDragFixture() {
    mpWindow->Impl()->SetClientRect(TRect{100, 100, 1000, 300});
    ShowCursorId(TCursor::kDefaultCursor);
  }
  // A mouse event with the pointer there, as the system puts it first.
  void Pointer(const TPoint& point, TMouseAction kind, int32_t flags) {
    mRig.mpPlatform->mMousePosition = TPoint{point.mX + 100, point.mY + 100};
    Mouse(point.mX, point.mY, kind, flags);
  }
  TPoint PointerInWindow() const {
    const TPoint screen = mRig.mpPlatform->mMousePosition;
    return TPoint{screen.mX - 100, screen.mY - 100};
  }
  // Press on the point, steps of the pointer from where it then is, and
  // release: one gesture, whose step name it answers.
  std::string Drag(const TPoint& from, int32_t dx, int32_t dy, int32_t steps, int32_t flags = 0) {
    return Gesture([&] {
      Pointer(from, kMouseLeftDown, kMouseFlagLeftHeld | flags);
      mHiddenWhileDragging = ShownCursorId() == TCursor::kEmptyCursor;
      for (int32_t i = 0; i < steps; ++i) {
        const TPoint at = PointerInWindow();
        Pointer(TPoint{at.mX + dx, at.mY + dy}, kMouseMove, kMouseFlagLeftHeld | flags);
      }
      Pointer(PointerInWindow(), kMouseLeftUp, flags);
    });
  }

  bool mHiddenWhileDragging = false;
};

}  // namespace DeviceEditorTest

}  // namespace velmora
