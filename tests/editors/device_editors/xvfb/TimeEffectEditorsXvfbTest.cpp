/*
 * Works a Gate 2 and a Convolver editor with the real X pointer and checks that the devices behind
 * them follow. SetUp builds the scene, the view classes and the window, and only then makes the
 * editors through the class table; TearDown undoes this from the views back to the scene. The gate
 * test reads a value, drags or clicks, then undoes once to show that the gesture was a single
 * step. The convolver test makes its own WAV file with sox and feeds its path to the file dialog.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "editors/device_editors/ReverbDeviceEditors.h"
#include "files/audio/AudioTestTools.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/DeviceViewClassesTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceViewTest::TDeviceScene;
using ViewsXvfbTest::TThemedWindowFixture;
using VelmoraTest::LastStepName;

// A Gate 2 and a Convolver, their editors made by the installed creators,
// one above the other in a 1000 x 300 window on the chain's document.
class TimeEffectEditorsXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    // The skip ends SetUp and the test body does not run, but TearDown still does, so it has to
    // cope with nothing having been built.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    mClasses.emplace();
    // The creators must be installed before Show looks them up by class name.
    InstallDeviceEditorViews();
    OpenThemedWindow(TSurfaceSize{1000, 300}, &mScene->Document(), true);
    // Only plain pointers to the devices are kept here, so they must not be used once mScene has
    // been reset.
    mpGate = mScene->Add(TPtr<TGate2Device>(new TGate2Device()));
    mpConvolver = mScene->Add(TPtr<TConvolverDevice>(new TConvolverDevice()));
    mpGateView = Show<TGate2DeviceView>(u"TGate2DeviceView", mpGate, 8);
    mpConvolverView = Show<TConvolverDeviceView>(u"TConvolverDeviceView", mpConvolver, 140);
    mShotPrefix = "time-effect-editors-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    for (TFilterDeviceView* view : {static_cast<TFilterDeviceView*>(mpGateView.Get()),
                                    static_cast<TFilterDeviceView*>(mpConvolverView.Get())}) {
      // After a skip both views are null, and mpFrame is then not touched at all.
      if (view) mpFrame->RemoveChild(view);
    }
    mpGateView.Reset();
    mpConvolverView.Reset();
    // The window was opened on the scene's document, so it closes before the scene goes.
    CloseThemedWindow();
    mClasses.reset();
    mScene.reset();
  }
  template <typename TEditor>
  TPtr<TEditor> Show(const char16_t* viewClass, TFilterDevice* device, int32_t y) {
    const TFilterDeviceViewFactory::TCreator* creator =
        DeviceViewClassTable()->CreatorOf(TString(viewClass));
    // An unknown class name and an editor of another type both end in an empty pointer, which the
    // tests assert against before using the view.
    if (!creator) return TPtr<TEditor>();
    TPtr<TEditor> view(dynamic_cast<TEditor*>((*creator)(device)));
    if (!view) return view;
    view->SetPosition(8, y);
    mpFrame->AddChild(view);
    return view;
  }
  TPoint CentreOf(const TView& view) const {
    const TRect rect = view.AbsoluteRect();
    // Halves round down: a view at x 8 with width 25 gives 8 + 12 = 20.
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  std::string LastStep() { return LastStepName(mScene->Document()); }

  SkinRig::TImageFilePort mPort;
  // Optional, so that they are built only after the display check and destroyed at a chosen point
  // in TearDown rather than with the fixture.
  std::optional<TDeviceScene> mScene;
  std::optional<TDeviceViewClassesScope> mClasses;
  TGate2Device* mpGate = nullptr;
  TConvolverDevice* mpConvolver = nullptr;
  TPtr<TGate2DeviceView> mpGateView;
  TPtr<TConvolverDeviceView> mpConvolverView;
};

TEST_F(TimeEffectEditorsXvfbTest, AGateThresholdDragAndThePrehearTextAreOneStepEach) {
  ASSERT_NE(mpGateView.Get(), nullptr);
  Screenshot("start");
  TFilterDeviceSlider* threshold = nullptr;
  // The slider is recognised by the parameter it controls, not by its position, so rows may be
  // reordered inside the body's column racks without breaking the test.
  for (const TPtr<TView>& child : mpGateView->BodyView()->Children())
    if (auto* rack = dynamic_cast<TColumnRack*>(child.Get()))
      for (const TPtr<TView>& row : rack->Children())
        if (auto* slider = dynamic_cast<TFilterDeviceSlider*>(row.Get()))
          if (slider->Parameter() == mpGate->mpThreshold.Get()) threshold = slider;
  ASSERT_NE(threshold, nullptr);
  const float before = mpGate->mpThreshold->Value();
  // The knob at the left end, dragged 60 pixels to the right.
  const TRect track = threshold->Slider().KnobTrackRect();
  const float range = mpGate->mpThreshold->Range().mMax - mpGate->mpThreshold->Range().mMin;
  // The value's share of the range, laid over the track's width. With a range of -60 to 0, a value
  // of -30 and a track 120 wide, the knob would be 60 pixels from the track's left.
  const int32_t knob =
      track.mX + int32_t((before - mpGate->mpThreshold->Range().mMin) / range * float(track.mWidth));
  const int32_t y = track.mY + track.mHeight / 2;
  MoveTo(knob + 2, y);
  Pump();
  Button(1, true);
  Pump();
  // Three moves, to 20, 40 and 60 pixels, each pumped on its own, so the drag reaches the slider
  // as several changes that must still make one step.
  for (int32_t dx = 20; dx <= 60; dx += 20) {
    MoveTo(knob + 2 + dx, y);
    Pump();
  }
  Button(1, false);
  // The gesture is over only when the mouse capture is gone; the step name and Undo are looked at
  // after that.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !HasMouseCapture(); }));
  EXPECT_GT(mpGate->mpThreshold->Value(), before + 5.0f);
  Screenshot("gate-threshold-drag");
  EXPECT_FALSE(LastStep().empty());
  mScene->Document().Undo();
  // One Undo has to bring back the exact value from before the press; a step per move would leave
  // it part of the way.
  EXPECT_EQ(mpGate->mpThreshold->Value(), before);

  // "Env. Input" toggles the side-chain prehear.
  auto& pair = dynamic_cast<TSwitchButtonViewPair<bool>&>(mpGateView->PrehearPair());
  const TRect label = pair.Label().AbsoluteRect();
  // The press lands on the text, 6 pixels in from the label's left edge, to show that the label
  // switches the value as its button would.
  Click(TPoint{label.mX + 6, label.mY + label.mHeight / 2});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpGate->mListenToSideChain.Value(); }));
  Screenshot("gate-prehear");
  mScene->Document().Undo();
  EXPECT_FALSE(mpGate->mListenToSideChain.Value());
}

TEST_F(TimeEffectEditorsXvfbTest, LoadClickedLoadsTheChosenImpulse) {
  ASSERT_NE(mpConvolverView.Get(), nullptr);
  if (AudioTest::FindTool("sox").empty()) GTEST_SKIP() << "sox missing";
  const std::string folder = VelmoraTest::CurrentTestFolder("x11-impulse-");
  const std::string raw = folder + "click.raw";
  // Five mono samples, which is where the 5 frames expected below come from.
  AudioTest::WriteRawFloats(raw, {0.9f, 0.5f, 0.25f, 0.1f, 0.05f});
  const std::string path = folder + "room.wav";
  // Raw data has no header, so rate, encoding, width and channels are spelled out before the input
  // name. -D turns off dither, which keeps random noise out of the 16-bit result.
  ASSERT_EQ(AudioTest::RunTool({"sox", "-D", "-t", "raw", "-r", "44100", "-e", "floating-point",
                                "-b", "32", "-c", "1", raw, "-b", "16", path}),
            0);
  VelmoraTest::TDialogScript dialog;
  // Set before the click, so the answer is ready when Load asks for a file.
  dialog.mChosenPaths = {path};
  Click(CentreOf(mpConvolverView->LoadButton()));
  // The device stores the bare file name, without the folder.
  ASSERT_TRUE(WaitUntil(
      [&] { return Pump() || mpConvolver->mSampleName.Value() == TString(u"room.wav"); }));
  ASSERT_NE(mpConvolver->Impulse().Get(), nullptr);
  EXPECT_EQ(mpConvolver->Impulse()->Frames(), 5);
  Pump();
  EXPECT_EQ(VelmoraTest::Utf8(mpConvolverView->NameView().DisplayText()), "room.wav");
  Screenshot("convolver-loaded");
}

}  // namespace

}  // namespace velmora
