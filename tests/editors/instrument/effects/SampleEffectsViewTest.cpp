#include "editors/instrument/effects/SampleEffectsView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/instrument/effects/EffectsTestSupport.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/ResizeSeparator.h"

namespace velmora {

namespace {

// The mixer above the chain editor, as the Effects pane holds them.
class TEffectsPaneHost : public TView {
 public:
  void OnResized() override {
    if (Children().Count() < 2) return;
    Children()[0]->SetPosition(0, 0);
    Children()[0]->SetSize(Width(), 200);
    Children()[1]->SetPosition(0, 200);
    Children()[1]->SetSize(Width(), Height() - 200);
  }
};

}  // namespace

class SampleEffectsViewTest : public SampleEffectsTest {
 protected:
  ~SampleEffectsViewTest() override {
    mpMixer = nullptr;
    mpEffects = nullptr;
  }
  TSampleEffectsView& MakePane() {
    mpEffects = new TSampleEffectsView(mpSong.Get());
    mpMixer = new TSampleEffectsMixerView(mpEffects.Get(), mpSong.Get());
    TPtr<TView> host(new TEffectsPaneHost());
    host->AddChild(mpMixer);
    host->AddChild(mpEffects);
    Show(host);
    return *mpEffects;
  }
  TFilterDeviceListView::TDeviceChoice Choice(const char16_t* name) const {
    TFilterDeviceListView::TDeviceChoice choice;
    for (const TFilterDeviceFactory::TDeviceInfo& record :
         TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(TString(u"Audio/Effects"))) {
      if (record.mDisplayName == TString(name)) choice.mDeviceInfo = record;
    }
    return choice;
  }

  // The chain editors' device views.
  DeviceViewTest::TScopedViewFactory mViewFactory;
  TPtr<TSampleEffectsMixerView> mpMixer;
  TPtr<TSampleEffectsView> mpEffects;
};

// The editor shows only with a selected chain; with chains but none
// selected the pane says so. Each chain keeps its own editor while hidden.
TEST_F(SampleEffectsViewTest, ShowsTheSelectedChainsEditorKeptPerChain) {
  AddChains({{"a1"}, {"b1", "b2"}});
  Samples().SetSelectedDeviceChainIndex(-1);
  MakePane();
  EXPECT_FALSE(mpEffects->Root().IsVisible());
  EXPECT_EQ(mpEffects->CurrentChainView(), nullptr);
  EXPECT_TRUE(mpEffects->FocusRoots().IsEmpty());
  Shot("effects-pane-none-selected");

  Samples().SetSelectedDeviceChainIndex(1);
  Draw();
  EXPECT_TRUE(mpEffects->Root().IsVisible());
  TSampleEffectChainView* second = mpEffects->CurrentChainView();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Chain(), &Chain(1));
  EXPECT_EQ(mpEffects->FocusRoots().Count(), 2);
  Samples().SetSelectedDeviceChainIndex(0);
  Draw();
  EXPECT_EQ(mpEffects->CurrentChainView()->Chain(), &Chain(0));
  Samples().SetSelectedDeviceChainIndex(1);
  Draw();
  EXPECT_EQ(mpEffects->CurrentChainView(), second);
  Shot("effects-pane-chain");

  Gesture([&] { Samples().SwapDeviceChains(0, 1); });
  Draw();
  EXPECT_EQ(mpEffects->CurrentPage()->ChainViews()[0].Get(), second);
  Gesture([&] { Samples().DeleteDeviceChain(0); });
  EXPECT_EQ(mpEffects->CurrentPage()->ChainViews().Count(), 1);
}

// A device picked in the browser is appended to the shown chain and
// selected, one step; one the factory cannot make changes nothing.
TEST_F(SampleEffectsViewTest, ChosenDeviceIsAppendedAndSelected) {
  AddChains({{"a1"}});
  Samples().SetSelectedDeviceChainIndex(0);
  MakePane();
  Gesture([&] { mpEffects->InsertChosenDevice(Choice(u"Reverb")); });
  EXPECT_EQ(EffectsTest::DeviceNames(Chain(0)), "a1 Reverb");
  EXPECT_EQ(Chain(0).SelectedDeviceIndex(), 2);
  EXPECT_EQ(Steps(), 1);

  TFilterDeviceListView::TDeviceChoice unknown = Choice(u"Reverb");
  unknown.mDeviceInfo.mDisplayName = TString(u"Nothing");
  Gesture([&] { mpEffects->InsertChosenDevice(unknown); });
  EXPECT_EQ(Chain(0).DeviceCount(), 3);
  EXPECT_EQ(Steps(), 1);
  mpSong->Undo();
  EXPECT_EQ(EffectsTest::DeviceNames(Chain(0)), "a1");
}

// The separator: a list narrower than 40 closes, a closed list reopens at
// 40, never wider than 320.
TEST_F(SampleEffectsViewTest, SeparatorResizesClosesAndReopensTheList) {
  AddChains({{}});
  Samples().SetSelectedDeviceChainIndex(0);
  MakePane();
  const struct {
    int32_t mDelta;
    int32_t mWidth;
    bool mShown;
  } steps[] = {
      {500, 320, true}, {-260, 60, true}, {-21, 0, false}, {1, 40, true}, {-1, 0, false},
      {0, 0, false},    {300, 40, true},  {10, 50, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.mDelta);
    mpEffects->ResizeDeviceList(step.mDelta);
    Draw();
    EXPECT_EQ(mpEffects->ListWidth(), step.mWidth);
    EXPECT_EQ(mpEffects->DeviceListRow().IsVisible(), step.mShown);
    EXPECT_EQ(mpEffects->Separator().Look(),
              step.mShown ? TResizeSeparatorLook(3) : kSeparatorBodyShade);
    if (step.mShown) EXPECT_EQ(mpEffects->DeviceListRow().Width(), step.mWidth);
  }
}

// Switching the instrument while a chain editor has the focus gives the
// focus to the new instrument's chain editor.
TEST_F(SampleEffectsViewTest, FocusFollowsToTheNewInstrumentsChainEditor) {
  AddChains({{"a1"}});
  Samples().SetSelectedDeviceChainIndex(0);
  mpSong->InsertInstrument(1, false);
  auto& other = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(1)).SampleGenerator();
  if (other.DeviceChainCount() == 0) other.InsertDeviceChain(0);
  other.SetSelectedDeviceChainIndex(0);
  MakePane();
  TSampleEffectChainView* first = mpEffects->CurrentChainView();
  ASSERT_NE(first, nullptr);
  GrabKeyboardFocus(first);
  ASSERT_TRUE(HasKeyboardFocus(first));
  mpSong->SetSelectedInstrumentIndex(1);
  Draw();
  TSampleEffectChainView* second = mpEffects->CurrentChainView();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(HasKeyboardFocus(second));
  EXPECT_EQ(mpEffects->DeviceList().TargetChainView(), second);
}

// The mixer shows a selection by scrolling the chain editor to the device.
TEST_F(SampleEffectsViewTest, MixerSelectionScrollsTheChainEditor) {
  AddChains({{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}});
  Samples().SetSelectedDeviceChainIndex(0);
  MakePane();
  TSampleEffectChainView* editor = mpEffects->CurrentChainView();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->Content()->IsLargerThanVisibleArea());
  EXPECT_EQ(editor->Content()->ScrollOffset().mX, 0);
  Chain(0).SelectDevice(Chain(0).Device(10));
  mpMixer->ShowSelection();
  EXPECT_GT(editor->Content()->ScrollOffset().mX, 0);
}

}  // namespace velmora
