/*
 * Checks the body that holds the four sample panes: which pane shows, which view takes the focus
 * and what a show writes to the instrument. The fixture builds the body on the test song and hands
 * its keyzone map to the base class, so mouse input and zones act on the map inside the body. The
 * pane hooks are shared static state, so the fixture clears them after each test. The sample
 * editor must be started before the body that shall contain it is built, and ended only after that
 * body is released.
 */
#include "editors/instrument/SampleGeneratorView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "editors/sample/SampleEditorModule.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleWaveView.h"
#include "model/instrument/SampleBuffer.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/SwitchableView.h"

namespace velmora {

namespace {

// One counter for each pane, indexed like the panes. They lie outside the fixture because a hook
// is a plain function that cannot carry a test object.
int sHookCalls[4] = {};

// The pane number is a template argument, so each pane gets a function with its own address. That
// lets a test tell the hooks apart by pointer as well as by count.
template <int kPane>
void CountingHook() {
  ++sHookCalls[kPane];
}

}  // namespace

class SampleGeneratorViewTest : public KeyzonesTest {
 protected:
  SampleGeneratorViewTest() {
    mpBody = new TSampleGeneratorView(mpSong.Get());
    // The base class's map pointer is set to the body's own map, and it must be set again whenever
    // the body is rebuilt.
    mpMap = &mpBody->SampleSplitMapView();
    Show(mpBody);
  }
  // Hooks outlast the fixture. Without this, a test that expects them to be null would depend on
  // which tests ran before it.
  ~SampleGeneratorViewTest() override {
    for (const SamplePaneHooks::TPane pane :
         {SamplePaneHooks::kKeyzones, SamplePaneHooks::kWaveform, SamplePaneHooks::kModulation,
          SamplePaneHooks::kEffects}) {
      SamplePaneHooks::Install(pane, nullptr);
    }
  }
  // Another tab, so that a show's write is seen.
  void LeaveSampleTab() {
    Instrument().ActiveGeneratorTab().SetEnumValue(TVelmoraInstrument::TActiveGenerator::kPlugin);
  }
  bool OnSampleTab() const {
    return Instrument().ActiveGeneratorTab().EnumValue() ==
           TVelmoraInstrument::TActiveGenerator::kSamples;
  }

  TPtr<TSampleGeneratorView> mpBody;
};

// The waveform shows first; every show writes the sample tab, also for
// the pane that already shows, and only the pane shown is visible.
TEST_F(SampleGeneratorViewTest, ShowsSwitchPanesAndWriteTheSampleTab) {
  EXPECT_EQ(mpBody->ActivePaneIndex(), 1);
  // Keyzones appear twice in a row to cover a show of the pane that already shows. The indices are
  // 0 keyzones, 1 waveform, 2 modulation and 3 effects.
  const struct {
    void (TSampleGeneratorView::*mShow)();
    int mIndex;
  } shows[] = {{&TSampleGeneratorView::ShowKeyzones, 0},  {&TSampleGeneratorView::ShowKeyzones, 0},
               {&TSampleGeneratorView::ShowModulation, 2}, {&TSampleGeneratorView::ShowEffects, 3},
               {&TSampleGeneratorView::ShowWaveform, 1},   {&TSampleGeneratorView::ShowEffectsAndFocus, 3}};
  for (const auto& show : shows) {
    // Needed in every round: the sample tab written by the previous show would otherwise satisfy
    // the check below.
    LeaveSampleTab();
    (mpBody.Get()->*show.mShow)();
    Draw();
    EXPECT_TRUE(OnSampleTab()) << show.mIndex;
    EXPECT_EQ(mpBody->ActivePaneIndex(), show.mIndex);
    for (int pane = 0; pane < 4; ++pane) {
      EXPECT_EQ(mpBody->Pane(TSampleGeneratorView::TPane(pane)).IsVisible(), pane == show.mIndex)
          << show.mIndex << " " << pane;
    }
  }
  mpBody->ShowKeyzonesAndFocus();
  // Both sides are brought to the same base class, so the comparison is between pointers of one
  // type.
  EXPECT_EQ(mpBody->ActivePaneView(), static_cast<TFocusRootView*>(mpMap.Get()));
  EXPECT_EQ(mpBody->ActivePaneFocusRoots().Count(), 1);
  EXPECT_TRUE(mpMap->HasFocusFlag());
  EXPECT_GT(mpMap->Width(), 900);
  Screenshot("generator-keyzones");

  // No pane current: the map answers, the list is empty.
  mpBody->PaneSwitcher().RemoveView(&mpBody->Pane(TSampleGeneratorView::kKeyzonesPane));
  EXPECT_EQ(mpBody->ActivePaneIndex(), -1);
  EXPECT_EQ(mpBody->ActivePaneView(), static_cast<TFocusRootView*>(mpMap.Get()));
  EXPECT_EQ(mpBody->ActivePaneFocusRoots().Count(), 0);
}

// Hooks are null until installed, their callers then do nothing; a
// double click on a zone shows the waveform through its hook.
TEST_F(SampleGeneratorViewTest, HooksAreNullUntilInstalled) {
  EXPECT_EQ(TSampleGeneratorView::ShowKeyzonesHook(), nullptr);
  EXPECT_EQ(TSampleGeneratorView::ShowWaveformHook(), nullptr);
  EXPECT_EQ(TSampleGeneratorView::ShowModulationHook(), nullptr);
  EXPECT_EQ(TSampleGeneratorView::ShowEffectsHook(), nullptr);
  // The zone spans 0 to 119 and 0 to 127, so the point for 60 and 64 used below lies inside it.
  AddZones({{0, 119, 0, 127, 48}});
  mpBody->ShowKeyzones();
  Draw();
  const TPoint at = PointOf(60, 64);
  Mouse(kMouseLeftDoubleClick, at);
  // Without a hook the double click still makes the zone current; only the switch to the waveform
  // is left out.
  EXPECT_EQ(Container().CurrentMapping(), &Mapping(0));
  EXPECT_EQ(sHookCalls[1], 0);

  TSampleGeneratorView::InstallShowKeyzonesHook(&CountingHook<0>);
  TSampleGeneratorView::InstallShowWaveformHook(&CountingHook<1>);
  TSampleGeneratorView::InstallShowModulationHook(&CountingHook<2>);
  TSampleGeneratorView::InstallShowEffectsHook(&CountingHook<3>);
  EXPECT_EQ(TSampleGeneratorView::ShowEffectsHook(), &CountingHook<3>);
  // Clears the current zone, so the second double click starts from the same state as the first.
  Container().SetCurrentZone(nullptr, true);
  Mouse(kMouseLeftDoubleClick, at);
  EXPECT_EQ(sHookCalls[1], 1);
  EXPECT_EQ(sHookCalls[0] + sHookCalls[2] + sHookCalls[3], 0);
}

// The waveform pane holds the sample editor, filling the pane, on the
// selected sample; its waveform takes the pane's focus.
TEST_F(SampleGeneratorViewTest, TheWaveformPaneShowsTheSampleEditorOfTheSelectedSample) {
  // Without the sample editor's start hook the pane keeps its place.
  EXPECT_EQ(mpBody->SampleEditorView(), nullptr);
  mpBody->ShowWaveformAndFocus();
  EXPECT_EQ(mpBody->ActivePaneView(), nullptr);
  EXPECT_EQ(mpBody->ActivePaneFocusRoots().Count(), 0);
  // As in the plug-in, the hook runs before the body is built.
  InitializeSampleEditor();
  // The old body was built without the editor and does not gain one later, so it is replaced by a
  // new one.
  mpWindowFrame->RemoveChild(mpShown.Get());
  mpBody = new TSampleGeneratorView(mpSong.Get());
  mpMap = &mpBody->SampleSplitMapView();
  Show(mpBody);
  ASSERT_NE(mpBody->SampleEditorView(), nullptr);
  TSampleEditorView& editor = *mpBody->SampleEditorView();
  EXPECT_EQ(TSampleEditorView::Instance(), &editor);
  EXPECT_EQ(editor.Parent(), &mpBody->Pane(TSampleGeneratorView::kWaveformPane));
  const TRect pane = mpBody->Pane(TSampleGeneratorView::kWaveformPane).AbsoluteRect();
  EXPECT_EQ(editor.AbsoluteRect(), pane);
  // The pane keeps a margin of 6 on each side, hence 12 less in width and height.
  EXPECT_EQ(pane, (TRect{6, 6, kW - 12, kH - 12}));
  EXPECT_FALSE(editor.HasSample());

  // One mono and one stereo sample, so that the channel count later tells which of them the editor
  // shows.
  for (const int channels : {1, 2}) {
    TSample* sample = Samples().InsertSample(Samples().SampleCount(), false, false, 0);
    ASSERT_TRUE(sample->CreateSampleData(44100, channels, 16, 44100));
    for (int c = 0; c < channels; ++c) {
      float* data = sample->Buffer()->ChannelData(c);
      // Each channel gets a sine of its own frequency, which makes the two channels of the stereo
      // sample look different.
      for (int i = 0; i < 44100; ++i) data[i] = float(12000.0 * std::sin(i * (c ? 0.002 : 0.0013)));
    }
    // The values were written straight into the buffer, so the overview has to be brought up to
    // date for the whole range.
    sample->UpdateOverviewRange(0, 44100);
    Samples().SetSelectedSampleIndex(Samples().SampleCount() - 1);
  }
  // Leaves the waveform pane first, so that the next call is a real switch back to it.
  mpBody->ShowKeyzones();
  mpBody->ShowWaveformAndFocus();
  Draw();
  EXPECT_EQ(editor.WaveView().Sample(), Samples().SelectedSample());
  EXPECT_TRUE(editor.HasSample());
  EXPECT_EQ(mpBody->ActivePaneView(), static_cast<TFocusRootView*>(&editor.WaveView()));
  ASSERT_EQ(mpBody->ActivePaneFocusRoots().Count(), 1);
  EXPECT_EQ(mpBody->ActivePaneFocusRoots()[0], static_cast<TFocusRootView*>(&editor.WaveView()));
  EXPECT_TRUE(editor.WaveView().HasFocusFlag());
  EXPECT_TRUE(mpBody->Pane(TSampleGeneratorView::kWaveformPane).IsVisible());
  EXPECT_GT(editor.WaveView().Width(), 900);
  Screenshot("generator-waveform");

  // Another selected sample shows in its place.
  Samples().SetSelectedSampleIndex(0);
  // No show or draw comes in between: the editor follows the selection by itself.
  EXPECT_EQ(editor.WaveView().Sample(), Samples().Sample(0));
  EXPECT_EQ(editor.WaveView().Sample()->Buffer()->ChannelCount(), 1);
  mpBody->ShowKeyzonesAndFocus();
  EXPECT_FALSE(mpBody->Pane(TSampleGeneratorView::kWaveformPane).IsVisible());
  // The window's child and the three pointers are let go before the editor is finalized, so that
  // no view of it is still held then. The reference editor must not be used from here on.
  mpWindowFrame->RemoveChild(mpShown.Get());
  mpShown = nullptr;
  mpMap = nullptr;
  mpBody = nullptr;
  FinalizeSampleEditor();
}

}  // namespace velmora
