#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "dsp/library/CurveTables.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "model/devices/DeviceViewClassesTestSupport.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace DeviceEditorsXvfb {

using DeviceViewTest::TDeviceScene;
using VelmoraTest::LastStepName;
using ViewsXvfbTest::TThemedWindowFixture;

// Device editors made by the installed creators in a 1000 x 300 window on
// a chain's document; a fixture adds its devices and editors.
class EditorWindowXvfbTest : public TThemedWindowFixture {
 protected:
  static void SetUpTestSuite() {
    TThemedWindowFixture::SetUpTestSuite();
    InitCurveLookupTables();
  }
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    mClasses.emplace();
    InstallDeviceEditorViews();
    OpenThemedWindow(TSurfaceSize{1000, 300}, &mScene->Document(), true);
    AddEditors();
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    for (const TPtr<TFilterDeviceView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    ReleaseEditors();
    CloseThemedWindow();
    mClasses.reset();
    mScene.reset();
  }
  virtual void AddEditors() = 0;
  virtual void ReleaseEditors() = 0;
  template <typename TEditor>
  TPtr<TEditor> Show(const char16_t* viewClass, TFilterDevice* device, int32_t y) {
    const TFilterDeviceViewFactory::TCreator* creator =
        DeviceViewClassTable()->CreatorOf(TString(viewClass));
    if (!creator) return TPtr<TEditor>();
    TPtr<TEditor> view(dynamic_cast<TEditor*>((*creator)(device)));
    if (!view) return view;
    view->SetPosition(8, y);
    mpFrame->AddChild(view);
    mViews.push_back(view.Get());
    return view;
  }
  // The name of the step undo would take back.
  std::string LastStep() { return LastStepName(mScene->Document()); }
  // The X pointer and the platform's pointer the graph reads: the test
  // platform knows only the places it was warped to.
  void MovePointer(const TPoint& point) {
    TCursor::Instance()->SetMousePosition(TPoint{mOrigin.mX + point.mX, mOrigin.mY + point.mY});
    MoveTo(point);
    Pump();
  }
  TPoint Pointer() const {
    const TPoint screen = TCursor::Instance()->MousePosition();
    return TPoint{screen.mX - mOrigin.mX, screen.mY - mOrigin.mY};
  }
  bool WaitReleased() {
    return WaitUntil([&] { return Pump() || !HasMouseCapture(); });
  }
  // Press on the point, steps from where the pointer then is, release;
  // notes whether the pointer hid once pressed.
  void DragFrom(const TPoint& from, int32_t dx, int32_t dy, int32_t steps) {
    MovePointer(from);
    Button(1, true);
    Pump();
    mHiddenInDrag = TCursor::Instance()->CurrentCursor() == TCursor::kEmptyCursor;
    for (int32_t step = 0; step < steps; ++step) {
      const TPoint pointer = Pointer();
      MovePointer(TPoint{pointer.mX + dx, pointer.mY + dy});
    }
    Button(1, false);
    ASSERT_TRUE(WaitReleased());
  }

  SkinRig::TImageFilePort mPort;
  std::optional<TDeviceScene> mScene;
  std::optional<TDeviceViewClassesScope> mClasses;
  std::vector<TPtr<TFilterDeviceView>> mViews;
  bool mHiddenInDrag = false;
};

}  // namespace DeviceEditorsXvfb

}  // namespace velmora
