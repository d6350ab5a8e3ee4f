#include "editors/instrument/SampleGeneratorView.h"

#include <gtest/gtest.h>

#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/SwitchableView.h"

namespace velmora {

namespace {

int sHookCalls[4] = {};

template <int kPane>
void CountingHook() {
  ++sHookCalls[kPane];
}

}  // namespace

class SampleGeneratorViewTest : public KeyzonesTest {
 protected:
  SampleGeneratorViewTest() {
    mpBody = new TSampleGeneratorView(mpSong.Get());
    mpMap = &mpBody->SampleSplitMapView();
    Show(mpBody);
  }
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
  const struct {
    void (TSampleGeneratorView::*mShow)();
    int mIndex;
  } shows[] = {{&TSampleGeneratorView::ShowKeyzones, 0},  {&TSampleGeneratorView::ShowKeyzones, 0},
               {&TSampleGeneratorView::ShowModulation, 2}, {&TSampleGeneratorView::ShowEffects, 3},
               {&TSampleGeneratorView::ShowWaveform, 1},   {&TSampleGeneratorView::ShowEffectsAndFocus, 3}};
  for (const auto& show : shows) {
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
  AddZones({{0, 119, 0, 127, 48}});
  mpBody->ShowKeyzones();
  Draw();
  const TPoint at = PointOf(60, 64);
  Mouse(kMouseLeftDoubleClick, at);
  EXPECT_EQ(Container().CurrentMapping(), &Mapping(0));
  EXPECT_EQ(sHookCalls[1], 0);

  TSampleGeneratorView::InstallShowKeyzonesHook(&CountingHook<0>);
  TSampleGeneratorView::InstallShowWaveformHook(&CountingHook<1>);
  TSampleGeneratorView::InstallShowModulationHook(&CountingHook<2>);
  TSampleGeneratorView::InstallShowEffectsHook(&CountingHook<3>);
  EXPECT_EQ(TSampleGeneratorView::ShowEffectsHook(), &CountingHook<3>);
  Container().SetCurrentZone(nullptr, true);
  Mouse(kMouseLeftDoubleClick, at);
  EXPECT_EQ(sHookCalls[1], 1);
  EXPECT_EQ(sHookCalls[0] + sHookCalls[2] + sHookCalls[3], 0);
}

}  // namespace velmora
