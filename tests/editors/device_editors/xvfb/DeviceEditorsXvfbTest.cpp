#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "document/DocumentGestures.h"
#include "dsp/library/CurveTables.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/MultiBandFilterResponseView.h"
#include "editors/device_editors/BandGraphAxis.h"
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/DeviceEditorKindsTestSupport.h"
#include "editors/device_editors/CrossoverDeviceEditors.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "editors/device_editors/EqDeviceEditors.h"
#include "editors/device_editors/ExciterDeviceEditors.h"
#include "editors/device_editors/FilterDeviceEditors.h"
#include "editors/device_editors/KovvelDeviceEditors.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/device_editors/MetaDeviceEditors.h"
#include "editors/device_editors/ReverbDeviceEditors.h"
#include "editors/device_editors/xvfb/DeviceEditorsXvfbTestSupport.h"
#include "files/audio/AudioTestTools.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/DragImages.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/DeviceViewClassesTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

using DeviceEditorsXvfb::EditorWindowXvfbTest;

// A chain of a Digital Filter and an EQ 5 in full display, one above the
// other.
class DeviceEditorsXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override {
    mpFilter = mScene->Add(TPtr<TDigitalFilterDevice>(new TDigitalFilterDevice()));
    mpEq = mScene->Add(TPtr<TEq5Device>(new TEq5Device()));
    mpEq->mVisualizationMode.SetValue(TMultiBandEqDevice::kFullDisplay);
    mpFilterView = Show<TDigitalFilterDeviceView>(u"TDigitalFilterDeviceView", mpFilter, 8);
    mpEqView = Show<TEq5DeviceView>(u"TEq5DeviceView", mpEq, 140);
    mShotPrefix = "device-editors-x11-";
  }
  void ReleaseEditors() override {
    mpFilterView.Reset();
    mpEqView.Reset();
  }

  TDigitalFilterDevice* mpFilter = nullptr;
  TEq5Device* mpEq = nullptr;
  TPtr<TDigitalFilterDeviceView> mpFilterView;
  TPtr<TEq5DeviceView> mpEqView;
};

TEST_F(DeviceEditorsXvfbTest, TypeButtonModelChoiceAndBandDragAreOneUndoStepEach) {
  ASSERT_NE(mpFilterView.Get(), nullptr);
  ASSERT_NE(mpEqView.Get(), nullptr);
  Screenshot("start");
  TDocumentRoot& document = mScene->Document();

  // The high-pass button: "Type" 3, one step; undo shows low-pass again.
  Click(CentreOf(*mpFilterView->TypeButtons().ButtonAt(3)));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpFilter->mpType->Value() == 3.0f; }));
  EXPECT_FALSE(LastStep().empty());
  document.Undo();
  EXPECT_EQ(mpFilter->mpType->Value(), 0.0f);
  EXPECT_FALSE(document.CanUndo());
  Pump();
  EXPECT_EQ(mpFilterView->TypeButtons().ButtonAt(0)->RestState(), TSkin::kButtonLookDown);

  // "Butterworth 8n" from the model chooser, then high-pass: "Q" hides.
  TPopUpMenu* models = nullptr;
  for (const TPtr<TView>& child : mpFilterView->BodyView()->Children()) {
    if (auto* rack = dynamic_cast<TColumnRack*>(child.Get())) {
      models = dynamic_cast<TPopUpMenu*>(rack->Children()[0]->Children()[1].Get());
    }
  }
  ASSERT_NE(models, nullptr);
  ASSERT_TRUE(OpenPopUp(*models));
  Screenshot("model-popup");
  Click(PopUpRowPoint(*models, 2));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpFilter->mModel.Value() == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !models->IsPopupOpen(); }));
  EXPECT_FALSE(LastStep().empty());
  // One step: undo shows "Biquad" again, redo "Butterworth 8n".
  document.Undo();
  EXPECT_EQ(mpFilter->mModel.Value(), 0);
  EXPECT_FALSE(document.CanUndo());
  Pump();
  EXPECT_EQ(models->SelectedIndex(), 0);
  document.Redo();
  EXPECT_EQ(mpFilter->mModel.Value(), 2);
  Click(CentreOf(*mpFilterView->TypeButtons().ButtonAt(3)));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpFilter->mpType->Value() == 3.0f; }));
  EXPECT_FALSE(mpFilterView->QSlider().IsVisible());
  EXPECT_TRUE(mpFilterView->CutoffSlider().IsVisible());
  Screenshot("butterworth-highpass");

  // Band 2's handle dragged up 30 pixels: its gain rises in one step.
  TMultiBandFilterResponseView& graph = mpEqView->Graph();
  const TPoint handle = graph.HandlePosition(2);
  const float gain = mpEq->Gain(2)->Value();
  MovePointer(handle);
  Button(1, true);
  Pump();
  // 5 pixels up a step from where the pointer was put back
  for (int32_t step = 0; step < 6; ++step) {
    const TPoint pointer = Pointer();
    MovePointer(TPoint{pointer.mX, pointer.mY - 5});
  }
  Screenshot("band-drag");
  Button(1, false);
  ASSERT_TRUE(WaitReleased());
  EXPECT_GT(mpEq->Gain(2)->Value(), gain + 1.0f);
  EXPECT_FALSE(LastStep().empty());
  document.Undo();
  EXPECT_EQ(mpEq->Gain(2)->Value(), gain);
  // the step before it is the type click, not part of the drag
  EXPECT_EQ(mpFilter->mpType->Value(), 3.0f);
}

TEST_F(DeviceEditorsXvfbTest, ASliderDragIsOneUndoStep) {
  ASSERT_NE(mpFilterView.Get(), nullptr);
  TFilterDeviceSlider& slider = mpFilterView->CutoffSlider();
  const float before = mpFilter->mpCutoff->Value();
  // The knob at the right end, dragged 60 pixels to the left.
  const TRect track = slider.Slider().KnobTrackRect();
  const int32_t knob = track.mX + int32_t(before * float(track.mWidth));
  const int32_t y = track.mY + track.mHeight / 2;
  MoveTo(knob - 2, y);
  Pump();
  Button(1, true);
  Pump();
  for (int32_t dx = 20; dx <= 60; dx += 20) {
    MoveTo(knob - 2 - dx, y);
    Pump();
  }
  Button(1, false);
  ASSERT_TRUE(WaitReleased());
  EXPECT_LT(mpFilter->mpCutoff->Value(), before - 0.1f);
  Screenshot("cutoff-drag");
  EXPECT_FALSE(LastStep().empty());
  mScene->Document().Undo();
  EXPECT_EQ(mpFilter->mpCutoff->Value(), before);
  EXPECT_FALSE(mScene->Document().CanUndo());
}

TEST_F(DeviceEditorsXvfbTest, DisplayModeChoiceResizesTheEditor) {
  ASSERT_NE(mpEqView.Get(), nullptr);
  const int32_t full = mpEqView->Width();
  TPopUpMenu& modes = mpEqView->DisplayModePopUp();
  ASSERT_TRUE(OpenPopUp(modes));
  Click(PopUpRowPoint(modes, 0));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpEq->mVisualizationMode.Value() == 0; }));
  EXPECT_EQ(mpEqView->Width(), mpEqView->Graph().Width() + 8);
  EXPECT_LT(mpEqView->Width(), full);
  Screenshot("eq-graph-only");
  mScene->Document().Undo();
  EXPECT_EQ(mpEqView->Width(), full);
  EXPECT_FALSE(mScene->Document().CanUndo());
}

// Every installed creator, one after the other, in the real window.
class EveryEditorXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override { mShotPrefix = "every-editor-x11-"; }
  void ReleaseEditors() override {}
};

TEST_F(EveryEditorXvfbTest, EachCreatorBuildsItsEditorForAFreshDeviceInTheWindow) {
  const std::map<std::string, DeviceEditorTest::TDeviceMaker>& makers =
      DeviceEditorTest::DeviceMakersByViewClass();
  ASSERT_EQ(DeviceEditorViewClasses().size(), makers.size());
  for (const TDeviceEditorViewClass& row : DeviceEditorViewClasses()) {
    const std::string name = VelmoraTest::Utf8(TString(row.mpViewClass));
    SCOPED_TRACE(name);
    ASSERT_EQ(makers.count(name), 1u);
    TFilterDevice* device = mScene->Add(makers.at(name)());
    const TPtr<TFilterDeviceView> view = Show<TFilterDeviceView>(row.mpViewClass, device, 8);
    ASSERT_NE(view.Get(), nullptr);
    Pump();
    ASSERT_NE(Screenshot(name), nullptr);
    EXPECT_EQ(view->Height(), 124);
    EXPECT_EQ(view->Header()->Position(), (TPoint{82, 4}));
    EXPECT_LE(view->Header()->Position().mX + view->Header()->Width(), view->Width() - 4);
    EXPECT_EQ(view->BodyView()->Size(), view->Size());
    mpFrame->RemoveChild(view.Get());
    mViews.pop_back();
  }
}

// A Gate 2 and a Convolver, one above the other.
class TimeEffectEditorsXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override {
    mpGate = mScene->Add(TPtr<TGate2Device>(new TGate2Device()));
    mpConvolver = mScene->Add(TPtr<TConvolverDevice>(new TConvolverDevice()));
    mpGateView = Show<TGate2DeviceView>(u"TGate2DeviceView", mpGate, 8);
    mpConvolverView = Show<TConvolverDeviceView>(u"TConvolverDeviceView", mpConvolver, 140);
    mShotPrefix = "time-effect-editors-x11-";
  }
  void ReleaseEditors() override {
    mpGateView.Reset();
    mpConvolverView.Reset();
  }

  TGate2Device* mpGate = nullptr;
  TConvolverDevice* mpConvolver = nullptr;
  TPtr<TGate2DeviceView> mpGateView;
  TPtr<TConvolverDeviceView> mpConvolverView;
};

TEST_F(TimeEffectEditorsXvfbTest, AGateThresholdDragAndThePrehearTextAreOneStepEach) {
  ASSERT_NE(mpGateView.Get(), nullptr);
  Screenshot("start");
  TFilterDeviceSlider* threshold = nullptr;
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
  const int32_t knob =
      track.mX + int32_t((before - mpGate->mpThreshold->Range().mMin) / range * float(track.mWidth));
  const int32_t y = track.mY + track.mHeight / 2;
  MoveTo(knob + 2, y);
  Pump();
  Button(1, true);
  Pump();
  for (int32_t dx = 20; dx <= 60; dx += 20) {
    MoveTo(knob + 2 + dx, y);
    Pump();
  }
  Button(1, false);
  ASSERT_TRUE(WaitReleased());
  EXPECT_GT(mpGate->mpThreshold->Value(), before + 5.0f);
  Screenshot("gate-threshold-drag");
  EXPECT_FALSE(LastStep().empty());
  mScene->Document().Undo();
  EXPECT_EQ(mpGate->mpThreshold->Value(), before);

  // "Env. Input" toggles the side-chain prehear.
  auto& pair = dynamic_cast<TSwitchButtonViewPair<bool>&>(mpGateView->PrehearPair());
  const TRect label = pair.Label().AbsoluteRect();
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
  AudioTest::WriteRawFloats(raw, {0.9f, 0.5f, 0.25f, 0.1f, 0.05f});
  const std::string path = folder + "room.wav";
  ASSERT_EQ(AudioTest::RunTool({"sox", "-D", "-t", "raw", "-r", "44100", "-e", "floating-point",
                                "-b", "32", "-c", "1", raw, "-b", "16", path}),
            0);
  VelmoraTest::TDialogScript dialog;
  dialog.mChosenPaths = {path};
  Click(CentreOf(mpConvolverView->LoadButton()));
  ASSERT_TRUE(WaitUntil(
      [&] { return Pump() || mpConvolver->mSampleName.Value() == TString(u"room.wav"); }));
  ASSERT_NE(mpConvolver->Impulse().Get(), nullptr);
  EXPECT_EQ(mpConvolver->Impulse()->Frames(), 5);
  Pump();
  EXPECT_EQ(VelmoraTest::Utf8(mpConvolverView->NameView().DisplayText()), "room.wav");
  Screenshot("convolver-loaded");
}


// Files dragged from another program by XDND onto the Convolver: one
// readable audio file is taken and loaded where it is dropped; a folder,
// two files, a text file and a sample inside an instrument are refused
// and their drop does nothing.
TEST_F(TimeEffectEditorsXvfbTest, AnImpulseDroppedFromAnotherProgramLoads) {
  ASSERT_NE(mpConvolverView.Get(), nullptr);
  if (AudioTest::FindTool("sox").empty()) GTEST_SKIP() << "sox missing";
  const std::string folder = VelmoraTest::CurrentTestFolder("x11-dropped-impulse-");
  const std::string raw = folder + "click.raw";
  AudioTest::WriteRawFloats(raw, {0.9f, 0.5f, 0.25f, 0.1f});
  const std::string path = folder + "hall.wav";
  ASSERT_EQ(AudioTest::RunTool({"sox", "-D", "-t", "raw", "-r", "44100", "-e", "floating-point",
                                "-b", "32", "-c", "1", raw, "-b", "16", path}),
            0);
  VelmoraTest::WriteFileBytes(folder + "notes.txt", {'h', 'i'});
  VelmoraTest::WriteFileBytes(folder + "Piano.xvmi", {'P', 'K'});
  const TWindowApplicationHooks saved = WindowApplicationHooks();
  const TScopeExit restore([saved] { WindowApplicationHooks() = saved; });
  WindowApplicationHooks().mpViewTakesDroppedFiles = &ViewTakesDroppedFiles;
  const unsigned long target = HandleOf(mpWindow.Get());
  ASSERT_NE(Impl(mpWindow.Get()).DropTarget(), nullptr);
  X11Test::TXdndSource source(*this);
  Window child = 0;
  int left = 0;
  int top = 0;
  XTranslateCoordinates(XDisplay(), target, Root(), 0, 0, &left, &top, &child);
  const TPoint over = CentreOf(mpConvolverView->NameView());
  // The next answer of the type to the source: accepted or not, -1 for none.
  const auto reply = [&](const char* type) {
    XEvent event;
    const Atom wanted = AtomNamed(type);
    const bool came = WaitUntil([&] {
      Pump();
      while (XCheckTypedWindowEvent(XDisplay(), source.Window(), ClientMessage, &event)) {
        if (event.xclient.message_type == wanted) return true;
      }
      return false;
    });
    return came ? long(event.xclient.data.l[1] & 1) : -1L;
  };
  // Enter, a move over the name, the answer; then the drop and its end.
  const auto drag = [&](const std::string& uris) {
    source.Send(target, "XdndEnter", 5L << 24, long(AtomNamed("text/uri-list")));
    EXPECT_TRUE(source.ServeList(uris));
    source.Send(target, "XdndPosition", 0, ((left + over.mX) << 16) | (top + over.mY),
                CurrentTime, long(AtomNamed("XdndActionCopy")));
    const long status = reply("XdndStatus");
    source.Send(target, "XdndDrop", 0, CurrentTime);
    if (status == 1) EXPECT_TRUE(source.ServeList(uris));
    const long finished = reply("XdndFinished");
    Pump();
    return std::make_pair(status, finished);
  };
  const struct {
    const char* mName;
    std::string mUris;
  } refused[] = {
      {"folder", "file://" + folder + "\r\n"},
      {"two files", "file://" + path + "\r\nfile://" + path + "\r\n"},
      {"text", "file://" + folder + "notes.txt\r\n"},
      {"inside an instrument", "file://" + folder + "Piano.xvmi/SampleData/x.wav\r\n"},
  };
  for (const auto& drop : refused) {
    EXPECT_EQ(drag(drop.mUris), std::make_pair(0L, 0L)) << drop.mName;
    EXPECT_EQ(mpConvolver->mSampleName.Value(), TString(u"No impulse loaded")) << drop.mName;
  }
  EXPECT_EQ(drag("file://" + path + "\r\n"), std::make_pair(1L, 1L));
  ASSERT_TRUE(WaitUntil(
      [&] { return Pump() || mpConvolver->mSampleName.Value() == TString(u"hall.wav"); }));
  EXPECT_EQ(mpConvolver->Impulse()->Frames(), 4);
  Pump();
  Screenshot("convolver-dropped");
}

// A Multiband Send alone, its graph dragged with the real pointer.
class CrossoverEditorXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override {
    mpCrossover = mScene->Add(TPtr<TCrossoverDevice>(new TCrossoverDevice()));
    mpView = Show<TCrossoverDeviceView>(u"TCrossoverDeviceView", mpCrossover, 8);
    mShotPrefix = "crossover-x11-";
  }
  void ReleaseEditors() override { mpView.Reset(); }
  // A point of the graph area in window coordinates.
  TPoint InGraph(const TPoint& point) const {
    const TRect rect = mpView->ResponseView().AbsoluteRect();
    return TPoint{rect.mX + 3 + point.mX, rect.mY + 3 + point.mY};
  }

  TCrossoverDevice* mpCrossover = nullptr;
  TPtr<TCrossoverDeviceView> mpView;
};

TEST_F(CrossoverEditorXvfbTest, SplitAndBandDragsAreOneStepEachAndNeverCross) {
  ASSERT_NE(mpView.Get(), nullptr);
  TCrossoverResponseView& graph = mpView->ResponseView();
  TFilterDeviceParameter& low = *mpCrossover->SplitFrequencyParameter(0);
  TFilterDeviceParameter& high = *mpCrossover->SplitFrequencyParameter(1);
  const float lowBefore = low.Value();
  Screenshot("start");

  // The low split pushed far right stops on the high one.
  DragFrom(InGraph(graph.SplitHandle(0)), 20, 0, 12);
  EXPECT_TRUE(mHiddenInDrag);
  EXPECT_EQ(low.Value(), high.Value());
  EXPECT_FALSE(LastStep().empty());
  // Released, the pointer stands on the split again.
  EXPECT_EQ(Pointer(), InGraph(graph.SplitHandle(0)));
  Screenshot("splits-met");
  mScene->Document().Undo();
  EXPECT_EQ(low.Value(), lowBefore);

  // Band 2 pulled down 50 pixels: a quarter of the 96 dB shown.
  DragFrom(InGraph(graph.BandHandle(2)), 0, 10, 5);
  EXPECT_NEAR(mpCrossover->BandAmountDb(2), -24.0f, 1e-3f);
  EXPECT_FALSE(LastStep().empty());
  Screenshot("band-dragged");
  mScene->Document().Undo();
  EXPECT_NEAR(mpCrossover->BandAmountDb(2), 0.0f, 1e-4f);
  EXPECT_EQ(low.Value(), lowBefore);
}

// Shift moves bands and splits finely, and band levels stop at the shown
// range's ends; each drag one step.
TEST_F(CrossoverEditorXvfbTest, ShiftDragsFinelyAndBandsStayWithinTheShownRange) {
  ASSERT_NE(mpView.Get(), nullptr);
  TCrossoverResponseView& graph = mpView->ResponseView();
  TFilterDeviceParameter& low = *mpCrossover->SplitFrequencyParameter(0);
  const float lowBefore = low.Value();
  // With Shift held: 20 pixels down at 96 dB give 20 x 96 / 2000 dB, and
  // 32 pixels move the low split by 32 / (180 x 16). The step ends with
  // the key's release.
  const int shift = KeyCodeOfSymbol(XK_Shift_L);
  const auto shiftDrag = [&](const TPoint& from, int32_t dx, int32_t dy) {
    Key(shift, true);
    Pump();
    DragFrom(from, dx, dy, 4);
    Key(shift, false);
    Pump();
    EXPECT_FALSE(LastStep().empty());
  };
  shiftDrag(InGraph(graph.BandHandle(0)), 0, 5);
  shiftDrag(InGraph(graph.SplitHandle(0)), 8, 0);
  const float fine = -20.0f * 96.0f / 2000.0f;
  EXPECT_NEAR(mpCrossover->BandAmountDb(0), fine, 1e-3f);
  EXPECT_NEAR(low.Value(), lowBefore + 32.0f / (180.0f * 16.0f), 1e-5f);
  mScene->Document().Undo();
  EXPECT_EQ(low.Value(), lowBefore);
  EXPECT_NEAR(mpCrossover->BandAmountDb(0), fine, 1e-3f);
  mScene->Document().Undo();
  EXPECT_NEAR(mpCrossover->BandAmountDb(0), 0.0f, 1e-4f);

  // 100 pixels down, then 150 up: 0 dB at the top, the pointer back on it.
  DragFrom(InGraph(graph.BandHandle(1)), 0, 10, 10);
  EXPECT_NEAR(mpCrossover->BandAmountDb(1), -48.0f, 1e-3f);
  DragFrom(InGraph(graph.BandHandle(1)), 0, -15, 10);
  EXPECT_NEAR(mpCrossover->BandAmountDb(1), 0.0f, 1e-4f);
  EXPECT_EQ(graph.BandHandle(1).mY, 0);
  EXPECT_EQ(Pointer(), InGraph(graph.BandHandle(1)));
  // At the 12 dB range 250 pixels down stop at -12 dB on the bottom edge.
  mpCrossover->GraphRangeObservable() = 12.0f;
  Pump();
  DragFrom(InGraph(graph.BandHandle(2)), 0, 25, 10);
  EXPECT_NEAR(mpCrossover->BandAmountDb(2), -12.0f, 1e-4f);
  EXPECT_EQ(graph.BandHandle(2).mY, graph.GraphHeight());
  Screenshot("range-12-bottom");
  // Each drag was its own step.
  mScene->Document().Undo();
  EXPECT_NEAR(mpCrossover->BandAmountDb(2), 0.0f, 1e-4f);
  mScene->Document().Undo();
  EXPECT_NEAR(mpCrossover->BandAmountDb(1), -48.0f, 1e-3f);
}

// An Exciter alone, its display clicked and dragged with the real pointer.
class ExciterEditorXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override {
    mpExciter = mScene->Add(TPtr<TExciterDevice>(new TExciterDevice()));
    mpView = Show<TExciterDeviceView>(u"TExciterDeviceView", mpExciter, 8);
    mShotPrefix = "exciter-x11-";
  }
  void ReleaseEditors() override { mpView.Reset(); }
  // A window point on the plot's middle row, `a` pixels from its left.
  TPoint OnPlot(int32_t a) const {
    const TRect plot = mpView->ResponseView().PlotRect();
    return TPoint{plot.mX + a, plot.mY + plot.mHeight / 2};
  }
  // The line set onto a column of the plot, without an undo step.
  void PlaceLine(TFilterDeviceParameter& line, int32_t column) {
    const int32_t width = mpView->ResponseView().PlotRect().mWidth;
    for (float value = 0.0f; value <= 1.0f; value += 1e-4f) {
      if (CrossoverAxisColumn(value, width) == column) {
        line.SetValue(value);
        Pump();
        return;
      }
    }
    ADD_FAILURE() << "no value for column " << column;
  }

  TExciterDevice* mpExciter = nullptr;
  TPtr<TExciterDeviceView> mpView;
};

TEST_F(ExciterEditorXvfbTest, ABandClickShowsItAndALineDragIsOneStepThatStopsAtTheOther) {
  ASSERT_NE(mpView.Get(), nullptr);
  TExciterResponseView& graph = mpView->ResponseView();
  TFilterDeviceParameter& low = *mpExciter->CrossoverParameter(0);
  TFilterDeviceParameter& high = *mpExciter->CrossoverParameter(1);
  const float lowBefore = low.Value();
  const float highBefore = high.Value();
  Screenshot("start");

  // Over a line the pointer shows the sideways arrows, elsewhere not.
  MovePointer(graph.HandlePosition(0));
  EXPECT_TRUE(WaitUntil([&] {
    return Pump() || TCursor::Instance()->CurrentCursor() ==
                         TExciterResponseView::kResizeEdgeHorizontalCursor;
  }));
  MovePointer(OnPlot(150));
  EXPECT_TRUE(WaitUntil(
      [&] { return Pump() || TCursor::Instance()->CurrentCursor() == TCursor::kDefaultCursor; }));

  // A click between the lines: the mid band, its button and its controls.
  Click(OnPlot(150));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpExciter->mVisibleBand.Value() == 1; }));
  EXPECT_FALSE(LastStep().empty());
  // The selector reads the band at the next paint.
  Screenshot("mid");
  EXPECT_EQ(mpView->BandSelector().ButtonAt(1)->RestState(), TSkin::kButtonLookDown);
  EXPECT_TRUE(mpView->BandColumn(1).IsVisible());
  EXPECT_FALSE(mpView->BandColumn(0).IsVisible());
  EXPECT_FALSE(mpView->BandColumn(2).IsVisible());

  // "Low" pushed far right stops on "High", the pointer hidden meanwhile
  // and back on the line after.
  DragFrom(graph.HandlePosition(0), 20, 0, 12);
  EXPECT_TRUE(mHiddenInDrag);
  EXPECT_EQ(low.Value(), high.Value());
  EXPECT_EQ(high.Value(), highBefore);
  EXPECT_FALSE(LastStep().empty());
  EXPECT_EQ(Pointer(), graph.HandlePosition(0));
  EXPECT_EQ(TCursor::Instance()->CurrentCursor(), TCursor::kDefaultCursor);
  Screenshot("lines-met");
  mScene->Document().Undo();
  EXPECT_EQ(low.Value(), lowBefore);

  // "High" 40 pixels left: 40 / (240 x 2) of its range, one step.
  DragFrom(graph.HandlePosition(1), -10, 0, 4);
  EXPECT_NEAR(high.Value(), highBefore - 40.0f / 480.0f, 1e-5f);
  EXPECT_FALSE(LastStep().empty());
  Screenshot("high-dragged");
  mScene->Document().Undo();
  EXPECT_EQ(high.Value(), highBefore);
  EXPECT_EQ(mpExciter->mVisibleBand.Value(), 1);
}

TEST_F(ExciterEditorXvfbTest, ShiftDragsFinelyAndAPressWithoutMoveChangesNothing) {
  ASSERT_NE(mpView.Get(), nullptr);
  TExciterResponseView& graph = mpView->ResponseView();
  TFilterDeviceParameter& low = *mpExciter->CrossoverParameter(0);
  const float before = low.Value();
  // Pressed and released on the line: no step, the value kept.
  DragFrom(graph.HandlePosition(0), 0, 0, 0);
  EXPECT_EQ(low.Value(), before);
  EXPECT_FALSE(mScene->Document().CanUndo());
  // With Shift held 32 pixels move it 32 / (240 x 16).
  const int shift = KeyCodeOfSymbol(XK_Shift_L);
  Key(shift, true);
  Pump();
  DragFrom(graph.HandlePosition(0), 8, 0, 4);
  Key(shift, false);
  Pump();
  EXPECT_NEAR(low.Value(), before + 32.0f / (240.0f * 16.0f), 1e-5f);
  EXPECT_FALSE(LastStep().empty());
}

TEST_F(ExciterEditorXvfbTest, LinesAtTheRangesEndsStandOnThePlotsEdgesAndBandsAreShaded) {
  ASSERT_NE(mpView.Get(), nullptr);
  TExciterResponseView& graph = mpView->ResponseView();
  mpExciter->CrossoverParameter(0)->SetValue(0.0f);
  mpExciter->CrossoverParameter(1)->SetValue(1.0f);
  TMemorySurface* surface = Screenshot("full-range");
  ASSERT_NE(surface, nullptr);
  const TRect plot = graph.PlotRect();
  const TColor edge = AutomationThemeColor(TSkinColors::kAutomationLineEdge);
  EXPECT_EQ(surface->Pixel(TPoint{plot.mX, plot.mY + 30}), edge);
  EXPECT_EQ(surface->Pixel(TPoint{plot.mX + plot.mWidth, plot.mY + 30}), edge);
  // The whole plot is the mid band, shown: 0.55 of the fill over the grid.
  const TSurface* background = graph.BackgroundCache();
  ASSERT_NE(background, nullptr);
  const TRect rect = graph.AbsoluteRect();
  const TColor fill = AutomationThemeColor(TSkinColors::kAutomationLineFill);
  mpExciter->mVisibleBand.SetValue(1);
  for (const float opacity : {0.55f, 0.3f}) {
    surface = Screenshot(opacity > 0.5f ? "mid-shown" : "high-shown");
    const TPoint at{plot.mX + 5, plot.mY + 50};
    const TColor back = background->Pixel(TPoint{at.mX - rect.mX - 2, at.mY - rect.mY - 2});
    const TColor shown = surface->Pixel(at);
    EXPECT_NEAR(shown.mRed, back.mRed + (fill.mRed - back.mRed) * opacity, 2.0) << opacity;
    EXPECT_NEAR(shown.mGreen, back.mGreen + (fill.mGreen - back.mGreen) * opacity, 2.0);
    EXPECT_NEAR(shown.mBlue, back.mBlue + (fill.mBlue - back.mBlue) * opacity, 2.0);
    mpExciter->mVisibleBand.SetValue(2);
  }
}

TEST_F(ExciterEditorXvfbTest, HighStopsAtLowAndCloseOrCrossedLinesGrabAsTheirZonesSay) {
  ASSERT_NE(mpView.Get(), nullptr);
  TDocumentRoot& document = mScene->Document();
  TExciterResponseView& graph = mpView->ResponseView();
  TFilterDeviceParameter& low = *mpExciter->CrossoverParameter(0);
  TFilterDeviceParameter& high = *mpExciter->CrossoverParameter(1);
  const float lowBefore = low.Value();
  const float highBefore = high.Value();

  // "High" pushed far left stops on "Low": one step, the pointer hidden
  // meanwhile and back on its line after.
  DragFrom(graph.HandlePosition(1), -20, 0, 12);
  EXPECT_TRUE(mHiddenInDrag);
  EXPECT_EQ(high.Value(), low.Value());
  EXPECT_EQ(low.Value(), lowBefore);
  EXPECT_FALSE(LastStep().empty());
  EXPECT_EQ(Pointer(), graph.HandlePosition(1));
  Screenshot("high-on-low");
  document.Undo();
  EXPECT_EQ(high.Value(), highBefore);

  // Lines 2 pixels apart: a press between them takes "Low".
  PlaceLine(low, 140);
  PlaceLine(high, 142);
  const float closeLow = low.Value();
  const float closeHigh = high.Value();
  DragFrom(OnPlot(141), -10, 0, 2);
  EXPECT_TRUE(mHiddenInDrag);
  EXPECT_NEAR(low.Value(), closeLow - 20.0f / 480.0f, 1e-5f);
  EXPECT_EQ(high.Value(), closeHigh);
  EXPECT_FALSE(LastStep().empty());
  Screenshot("close-lines-low-dragged");

  // Stored crossed, "Low" at 194 right of "High" at 113: between them a
  // press grabs nothing; beside "Low" on its right it is taken, and a move
  // puts it back at or below "High".
  PlaceLine(low, 194);
  PlaceLine(high, 113);
  Screenshot("crossed");
  const float crossedLow = low.Value();
  const float crossedHigh = high.Value();
  const int32_t band = mpExciter->mVisibleBand.Value();
  DragFrom(OnPlot(150), 10, 0, 2);
  EXPECT_FALSE(mHiddenInDrag);
  EXPECT_EQ(low.Value(), crossedLow);
  EXPECT_EQ(high.Value(), crossedHigh);
  EXPECT_EQ(mpExciter->mVisibleBand.Value(), band);
  DragFrom(OnPlot(196), -2, 0, 1);
  EXPECT_TRUE(mHiddenInDrag);
  EXPECT_EQ(low.Value(), crossedHigh);
  EXPECT_EQ(high.Value(), crossedHigh);
  EXPECT_FALSE(LastStep().empty());
  Screenshot("crossed-put-in-order");
  document.Undo();
  EXPECT_EQ(low.Value(), crossedLow);
}

// Each band by the selector and each of its modes by the mode buttons, real
// clicks one step each: only that band's controls show, the rows of the
// mode in a column 90 high, the editor's height kept.
TEST_F(ExciterEditorXvfbTest, EachBandInEachModeByRealClicks) {
  ASSERT_NE(mpView.Get(), nullptr);
  const int32_t height = mpView->Height();
  const char* const names[3] = {"low", "mid", "high"};
  // The selector's buttons run "High", "Mid", "Low" from the top.
  for (int32_t button = 0; button < 3; ++button) {
    const int32_t band = 2 - button;
    SCOPED_TRACE(names[band]);
    Click(CentreOf(*mpView->BandSelector().ButtonAt(button)));
    ASSERT_TRUE(WaitUntil([&] { return Pump() || mpExciter->mVisibleBand.Value() == band; }));
    for (int32_t other = 0; other < 3; ++other)
      EXPECT_EQ(mpView->BandColumn(other).IsVisible(), other == band) << other;
    for (int32_t mode : {0, 1}) {
      if (mode == 1) {
        Click(CentreOf(*mpView->ModeButtons(band).ButtonAt(1)));
        ASSERT_TRUE(WaitUntil(
            [&] { return Pump() || mpExciter->BandModeParameter(band)->Value() == 1.0f; }));
        EXPECT_FALSE(LastStep().empty());
      }
      EXPECT_EQ(mpView->StereoRow(band).IsVisible(), mode == 0);
      EXPECT_EQ(mpView->MidSideRow(band).IsVisible(), mode == 1);
      EXPECT_EQ(mpView->BandColumn(band).Height(), 90);
      EXPECT_EQ(mpView->Height(), height);
      Screenshot(std::string("band-") + names[band] + (mode == 0 ? "-stereo" : "-midside"));
    }
  }
}

// The grid and its labels are drawn once into the cached background: real
// clicks and drags paint over the same background; the labels stand
// centred on their lines at the top.
TEST_F(ExciterEditorXvfbTest, RealClicksAndDragsKeepTheBackgroundWithItsCentredLabels) {
  ASSERT_NE(mpView.Get(), nullptr);
  TExciterResponseView& graph = mpView->ResponseView();
  Screenshot("background");
  const TSurface* background = graph.BackgroundCache();
  ASSERT_NE(background, nullptr);
  Click(OnPlot(150));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpExciter->mVisibleBand.Value() == 1; }));
  DragFrom(graph.HandlePosition(1), -10, 0, 2);
  Screenshot("background-after-drag");
  EXPECT_EQ(graph.BackgroundCache(), background);

  // Ink of each label in the rows above the plot's middle, left and right
  // of its line alike within a pixel.
  const int32_t width = graph.Width() - 4;
  for (const double hertz : {100.0, 1000.0, 10000.0}) {
    SCOPED_TRACE(hertz);
    const int32_t line = FrequencyAxisColumn(hertz, width);
    int32_t first = width;
    int32_t last = -1;
    for (int32_t y = 0; y < 14; ++y) {
      for (int32_t x = line - 20; x <= line + 20; ++x) {
        if (x < 0 || x >= width || x == line) continue;
        const TColor pixel = background->Pixel(TPoint{x, y});
        const TColor below = background->Pixel(TPoint{x, background->Size().mHeight - 2});
        if (pixel == below) continue;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
    ASSERT_LE(first, last);
    EXPECT_NEAR(float(first + last) / 2.0f, float(line), 1.5f) << first << ".." << last;
    EXPECT_LT(first, line);
    EXPECT_GT(last, line);
    // the label's ink, not a shaded stretch of the panel
    EXPECT_LT(last - first, 30);
  }
}

// The same editor at 200 %: every logical pixel a 2 x 2 block.
class ExciterEditorAt200XvfbTest : public ExciterEditorXvfbTest {
 protected:
  void SetUp() override {
    mScale.emplace(2);
    ExciterEditorXvfbTest::SetUp();
  }
  void TearDown() override {
    ExciterEditorXvfbTest::TearDown();
    mScale.reset();
  }
  std::optional<TScopedUiScale> mScale;
};

TEST_F(ExciterEditorAt200XvfbTest, TheDisplayIsDrawnAtTwiceTheSize) {
  ASSERT_NE(mpView.Get(), nullptr);
  mShotPrefix = "exciter-x11-200-";
  TMemorySurface* surface = Screenshot("start");
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Size(), (TSurfaceSize{2000, 600}));
  // The "Low" line: two device columns of the edge colour, full height.
  const TPoint line = mpView->ResponseView().HandlePosition(0);
  const TColor edge = AutomationThemeColor(TSkinColors::kAutomationLineEdge);
  for (const TPoint& at :
       {TPoint{2 * line.mX, 2 * line.mY}, TPoint{2 * line.mX + 1, 2 * line.mY + 1}})
    EXPECT_EQ(surface->Pixel(at), edge);
  EXPECT_NE(surface->Pixel(TPoint{2 * line.mX - 1, 2 * line.mY}), edge);
  EXPECT_NE(surface->Pixel(TPoint{2 * line.mX + 2, 2 * line.mY}), edge);
}

// A Kovvel with two Gainers inside, mapped with the real pointer.
class KovvelEditorXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override {
    mFactory.emplace();
    mpKovvel = mScene->Add(TPtr<TKovvelDevice>(new TKovvelDevice()));
    for (TPtr<TGainerDevice>& gainer : mGainers) {
      gainer = new TGainerDevice();
      mpKovvel->InnerChain().AppendDevice(gainer.Get());
    }
    mpView = Show<TKovvelDeviceView>(u"TKovvelDeviceView", mpKovvel, 8);
    mShotPrefix = "kovvel-x11-";
  }
  void ReleaseEditors() override {
    mpView.Reset();
    mFactory.reset();
  }
  // The frame over the parameter, in the inner chain's device views.
  TMidiMappingFrame* FrameOf(const TFilterDeviceParameter* parameter) const {
    std::vector<const TView*> views{&mpView->InnerChainView()};
    while (!views.empty()) {
      const TView* view = views.back();
      views.pop_back();
      for (const TPtr<TView>& child : view->Children()) {
        auto* frame = dynamic_cast<TMidiMappingFrame*>(child.Get());
        if (frame && frame->Parameter() == parameter) return frame;
        views.push_back(child.Get());
      }
    }
    return nullptr;
  }

  std::optional<DeviceViewTest::TScopedViewFactory> mFactory;
  TKovvelDevice* mpKovvel = nullptr;
  TPtr<TGainerDevice> mGainers[2];
  TPtr<TKovvelDeviceView> mpView;
};

TEST_F(KovvelEditorXvfbTest, MacroTwosMapButtonAndAFrameClickMapTheGain) {
  ASSERT_NE(mpView.Get(), nullptr);
  Screenshot("start");
  Click(CentreOf(mpView->Knob(1).MapButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpKovvel->mSelectedMacro.Value() == 1; }));
  ASSERT_TRUE(WaitUntil(
      [&] { return Pump() || TMidiMappingFrameStatics::Instance()->MacroMappingOwner() == mpView.Get(); }));
  TMidiMappingFrame* frame = FrameOf(mGainers[0]->mpVolume.Get());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || frame->IsVisible(); }));
  Click(CentreOf(*frame));
  TKovvelMacroParameter& macro = mpKovvel->Macro(1);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || macro.MappingCount() == 1; }));
  EXPECT_EQ(macro.Mapping(0)->DestinationParameter(), mGainers[0]->mpVolume.Get());
  EXPECT_FALSE(LastStep().empty());
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpView->MappingsList().RowCount() == 1; }));
  Screenshot("mapped");
  // The same frame again adds nothing; the button released ends mapping.
  frame->Deselect();
  Click(CentreOf(*frame));
  Pump();
  EXPECT_EQ(macro.MappingCount(), 1);
  Click(CentreOf(mpView->Knob(1).MapButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpKovvel->mSelectedMacro.Value() == -1; }));
  EXPECT_EQ(TMidiMappingFrameStatics::Instance()->MacroMappingOwner(), nullptr);
  EXPECT_FALSE(mpView->MappingsList().IsVisible());
  Screenshot("done");
}

// The count buttons and the edit button by real clicks: minus at one and
// plus at eight macros change nothing; edit mode off while mapping ends the
// mapping and leaves the macro panel plus 4 pixels.
TEST_F(KovvelEditorXvfbTest, CountButtonsStopAtOneAndEightAndEditModeOffEndsMapping) {
  ASSERT_NE(mpView.Get(), nullptr);
  struct TCase {
    int mFrom;
    bool mPlus;
    int mTo;
  };
  for (const TCase& c : std::vector<TCase>{{1, false, 1}, {8, true, 8}, {2, false, 1}, {7, true, 8}}) {
    mpKovvel->mNumActiveMacros = c.mFrom;
    Pump();
    Click(CentreOf(c.mPlus ? mpView->PlusButton() : mpView->MinusButton()));
    Pump();
    EXPECT_EQ(mpKovvel->mNumActiveMacros.Value(), c.mTo) << c.mFrom << c.mPlus;
    EXPECT_EQ(mpView->KnobCount(), c.mTo) << c.mFrom << c.mPlus;
  }
  Screenshot("eight");
  mpKovvel->mNumActiveMacros = 4;
  Pump();
  Click(CentreOf(mpView->Knob(2).MapButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpKovvel->mSelectedMacro.Value() == 2; }));
  Click(CentreOf(mpView->EditButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpKovvel->mShowDevices.Value(); }));
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);
  EXPECT_EQ(TMidiMappingFrameStatics::Instance()->MacroMappingOwner(), nullptr);
  EXPECT_EQ(mpView->Width(), mpView->MacroPanel().Width() + 4);
  EXPECT_FALSE(mpView->InnerChainView().IsVisible());
  EXPECT_FALSE(LastStep().empty());
  Screenshot("collapsed");
  Click(CentreOf(mpView->EditButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpKovvel->mShowDevices.Value(); }));
  EXPECT_EQ(mpView->Width(), mpView->MacroPanel().Width() + mpView->InnerChainView().Width());
}

}  // namespace

}  // namespace velmora

namespace velmora {

namespace {

// An XY pad's editor, expanded, alone in the window.
class XYPadEditorXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override {
    mpDevice = mScene->Add(TPtr<TXYPadDevice>(new TXYPadDevice()));
    mpView = Show<TXYPadDeviceView>(u"TXYPadDeviceView", mpDevice, 8);
    mShotPrefix = "xy-pad-x11-";
  }
  void ReleaseEditors() override { mpView.Reset(); }
  // A press on the pad's handle and a drag towards its top right corner
  // in three steps; the release follows unless told.
  void DragPad(bool release = true) {
    const TRect pad = mpView->Pad().AbsoluteRect();
    const TPoint centre{pad.mX + pad.mWidth / 2, pad.mY + pad.mHeight / 2};
    MovePointer(centre);
    Button(1, true);
    Pump();
    for (int32_t step = 1; step <= 3; ++step) {
      MovePointer(TPoint{centre.mX + step * 30, centre.mY - step * 30});
    }
    if (!release) return;
    Button(1, false);
    ASSERT_TRUE(WaitReleased());
  }

  TXYPadDevice* mpDevice = nullptr;
  TPtr<TXYPadDeviceView> mpView;
};

TEST_F(XYPadEditorXvfbTest, ADragIsOneUndoStepAndAutoResetSnapsBackOnRelease) {
  ASSERT_NE(mpView.Get(), nullptr);
  DragPad();
  EXPECT_GT(mpDevice->mpValueX->Value(), 0.6f);
  EXPECT_GT(mpDevice->mpValueY->Value(), 0.6f);
  Screenshot("dragged");
  EXPECT_FALSE(LastStep().empty());
  mScene->Document().Undo();
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.5f);
  EXPECT_FLOAT_EQ(mpDevice->mpValueY->Value(), 0.5f);
  EXPECT_FALSE(mScene->Document().CanUndo());

  // With "Auto Reset" the released pad goes back to the snap-back values.
  mpDevice->mResetSnapBackValueX = 0.25f;
  const TRect pair = mpView->AutoResetPair().Switch().AbsoluteRect();
  MoveTo(pair.mX + pair.mWidth / 2, pair.mY + pair.mHeight / 2);
  Pump();
  Button(1, true);
  Pump();
  Button(1, false);
  ASSERT_TRUE(WaitReleased());
  ASSERT_TRUE(mpDevice->mResetOnRelease.Value());
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.25f);
  DragPad(false);
  EXPECT_GT(mpDevice->mpValueY->Value(), 0.6f);
  Button(1, false);
  ASSERT_TRUE(WaitReleased());
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.25f);
  EXPECT_FLOAT_EQ(mpDevice->mpValueY->Value(), 0.5f);
  Screenshot("snapped-back");
}

}  // namespace

}  // namespace velmora
