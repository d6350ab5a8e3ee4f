#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/instrument/modulation/SampleModulationMatrixKeyBindings.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/instrument/modulation/SampleModulationPane.h"
#include "editors/instrument/modulation/SampleModulationPreviewView.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "editors/instrument/samples/xvfb/SamplePaneXvfbTestSupport.h"
#include "gui/keybindings/KeyBindingTableCheck.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/ContextMenu.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

using ViewsTest::CentreOf;

// The Modulation pane of the instrument editor's body left of the sample
// pane: the matrix and the preview side by side over the editor. Three
// sets "A", "B", "C"; set A holds a volume LFO and is selected.
class ModulationTabXvfbTest : public SamplePaneXvfbTest {
 protected:
  void TearDown() override {
    SamplePaneXvfbTest::TearDown();
    TSampleGeneratorView::InstallModulationViewsCreator(nullptr);
  }

  void AddToSong() override {
    RegisterInstrumentModelClasses();
    RegisterSampleModulationDeviceTypes();
    TInstrumentSampleGenerator& samples = Samples();
    while (samples.ModulationSetCount() > 0) samples.DeleteModulationSet(0);
    static const char16_t* const kNames[] = {u"A", u"B", u"C"};
    for (int i = 0; i < 3; ++i) {
      samples.InsertModulationSet(i);
      samples.ModulationSet(i)->SetName(TString(kNames[i]));
    }
    const TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
    samples.ModulationSet(0)->InsertDeviceForTarget(lfo.Get(), TInstrumentTypes::kVolume);
    // The selected sample brings its set: every sample uses A.
    for (int i = 0; i < samples.SampleCount(); ++i) samples.Sample(i)->ModulationSetIndex().SetValue(0);
    samples.SetSelectedModulationSetIndex(0);
    // The body made next fills its Modulation pane.
    InstallSampleModulationPane();
  }
  TPtr<TView> LeftView() override {
    mpMatrix = SampleModulationMatrixOf(*mpBody);
    mpMatrix->SetSampleNavigatorView(mpPane.Get());
    mpEditor = mpMatrix->ModulationEditor();
    mpPreview = dynamic_cast<TSampleModulationPreviewView*>(mpBody->ModulationPreviewView());
    mpBody->ShowModulation();
    return mpBody;
  }
  void ReleaseViews() override {
    mpMatrix.Reset();
    mpPreview.Reset();
    mpEditor.Reset();
  }
  std::string ShotPrefix() const override { return "modulation-x11-"; }

  TSampleModulationMatrixSetView& Row(int set) const { return *mpMatrix->CurrentPage()->SetRow(set); }
  std::string SetNames() const {
    std::string names;
    for (int i = 0; i < Samples().ModulationSetCount(); ++i) {
      names += VelmoraTest::Utf8(Samples().ModulationSet(i)->Name());
    }
    return names;
  }

  TPtr<TSampleModulationView> mpEditor;
  TPtr<TSampleModulationMatrixView> mpMatrix;
  TPtr<TSampleModulationPreviewView> mpPreview;
};

// A click on set B's pitch cell makes Pitch the editor's target without
// selecting B: the editor's Pitch button turns on and the preview shows
// its range box; the editor's Panning button then moves the target on.
TEST_F(ModulationTabXvfbTest, CellsAndButtonsPickTheTarget) {
  Shot("matrix-with-sets");
  ClickAt(CentreOf(*Row(1).Cell(TInstrumentTypes::kPitch)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return mpEditor->CurrentTargetIndex() == TInstrumentTypes::kPitch;
  }));
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 0);
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(mpEditor->TargetButton(TInstrumentTypes::kPitch).IsOn());
  EXPECT_NE(mpPreview->PitchPanel(), nullptr);
  Shot("editor-pitch");
  ClickAt(CentreOf(mpEditor->TargetButton(TInstrumentTypes::kPanning)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return mpEditor->CurrentTargetIndex() == TInstrumentTypes::kPanning;
  }));
  EXPECT_EQ(mpPreview->PitchPanel(), nullptr);
  // Cutoff stays off without a filter.
  ClickAt(CentreOf(mpEditor->TargetButton(TInstrumentTypes::kCutoff)));
  Frame(20);
  EXPECT_EQ(mpEditor->CurrentTargetIndex(), TInstrumentTypes::kPanning);
  Shot("editor-panning");
}

// Dragging set A's header below the last row moves it to the end step by
// step as one undo step, and selects it there.
TEST_F(ModulationTabXvfbTest, DraggingASetHeaderMovesTheSet) {
  const TPoint from = CentreOf(Row(0).Header());
  const TRect last = Row(2).AbsoluteRect();
  const TPoint to{from.mX, last.mY + last.mHeight + 10};
  const int steps = Steps();
  MoveTo(from);
  Button(1, true);
  Frame(300);
  for (int i = 1; i <= 6; ++i) MoveTo(TPoint{from.mX, from.mY + (to.mY - from.mY) * i / 6});
  EXPECT_EQ(mpMatrix->CurrentPage()->SetDropIndex(), 3);
  Shot("set-dragging");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return SetNames() == "BCA";
  }));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 2);
  EXPECT_EQ(mpMatrix->CurrentPage()->SetDropIndex(), -1);
}

// A right click on set C's name selects it and opens the row menu; its
// "Delete Set" removes C in one step.
TEST_F(ModulationTabXvfbTest, TheRowMenuDeletesTheClickedSet) {
  const TPoint at = CentreOf(Row(2).Header());
  const int steps = Steps();
  MoveTo(at);
  Button(3, true);
  Frame(20);
  Button(3, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return MeterTest::OpenMenusOf(*mpWindow).size() == 1;
  }));
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 2);
  TContextMenu* menu = MeterTest::OpenMenusOf(*mpWindow)[0];
  ASSERT_TRUE(WaitViewable(HandleOf(menu)));
  ViewsXvfbTest::WindowScreenshot(*menu, "modulation-x11-menu");
  ASSERT_TRUE(
      ViewsXvfbTest::ClickMenuEntry(*this, *menu->RootLevel(), u"Delete Set", [&] { Frame(20); }));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return SetNames() == "AB";
  }));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return MeterTest::OpenMenusOf(*mpWindow).empty();
  }));
  EXPECT_EQ(Steps(), steps + 1);
}

// A click on a set's name gives the matrix the keys: Tab and Shift + Tab
// move between the sets, Control + D duplicates the selected one.
TEST_F(ModulationTabXvfbTest, KeysMoveBetweenAndDuplicateSets) {
  TKeyboardBindings* bindings = KeyBindingsTest::NewWindowBindings(*mpWindow);
  ASSERT_NE(bindings, nullptr);
  RegisterSampleModulationMatrixKeyBindings(*bindings,
                                            KeyBindingScopeOf<TSampleModulationMatrixView>());
  bindings->RemoveInvalidBindings();
  ClickAt(CentreOf(Row(1).Header()));
  ASSERT_TRUE(WaitUntil([&] { return Samples().SelectedModulationSetIndex() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return HasKeyboardFocus(mpMatrix.Get()); }));
  Stroke(XK_Tab);
  ASSERT_TRUE(WaitUntil([&] { return Samples().SelectedModulationSetIndex() == 2; }));
  Stroke(XK_Tab, XK_Shift_L);
  ASSERT_TRUE(WaitUntil([&] { return Samples().SelectedModulationSetIndex() == 1; }));
  const int steps = Steps();
  Stroke(XK_d, XK_Control_L);
  ASSERT_TRUE(WaitUntil([&] { return SetNames() == "AB#BC"; }));
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 2);
  EXPECT_EQ(Steps(), steps + 1);
  Frame(10);
  Shot("key-duplicated");
}

}  // namespace velmora
