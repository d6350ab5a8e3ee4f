#include "editors/instrument/effects/SampleEffectsView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/instrument/effects/EffectsTestSupport.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/ResizeSeparator.h"
#include "support/AllocationCounter.h"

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

// The list is "DSP Chain List" of the effects a sample chain may hold; a
// choice the chain refuses changes nothing; a chosen preset is applied (one
// that is gone reported) and the editor scrolls to the appended device.
TEST_F(SampleEffectsViewTest, TheListOffersAllowedEffectsAndAChoiceIsScrolledTo) {
  TList<TFilterDeviceFactory::TDeviceInfo> records =
      TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(TString(u"Audio/Effects"));
  records.Append(Record(u"*Instr. MIDI Control", u"TMidiControlRecordDevice",
                        [] { return TPtr<TFilterDevice>(new TDelayTestDevice()); }));
  records.Append(Record(u"Odd Mixer", u"TOddRecordDevice",
                        [] { return TPtr<TFilterDevice>(new TMixerTestDevice()); }));
  TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(u"Audio/Effects"));
  AddChains({{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}});
  Samples().SetSelectedDeviceChainIndex(0);
  MakePane();
  TFilterDeviceListView& list = mpEffects->DeviceList();
  EXPECT_EQ(EffectsTest::Utf8(list.Title()), "DSP Chain List");
  std::vector<std::string> rows;
  for (int32_t row = 0; row < list.ItemCount(); ++row) {
    rows.push_back(EffectsTest::Utf8(list.NodeAtRow(row)->DisplayText()));
  }
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Reverb"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Odd Mixer"), rows.end());
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "*Instr. MIDI Control"), rows.end());

  Gesture([&] { mpEffects->InsertChosenDevice(Choice(u"Odd Mixer")); });
  EXPECT_EQ(Chain(0).DeviceCount(), 11);
  EXPECT_EQ(Steps(), 0);

  TSampleEffectChainView* editor = mpEffects->CurrentChainView();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->Content()->ScrollOffset().mX, 0);
  VelmoraTest::TMessageRecorder messages;
  TFilterDeviceListView::TDeviceChoice choice = Choice(u"Reverb");
  choice.mPresetName = TString(u"Gone");
  choice.mPresetLibrary = TString(u"Bundled Content");
  EXPECT_EQ(VelmoraTest::Gesture(*mpSong, [&] { mpEffects->InsertChosenDevice(choice); }),
            "Insert Device");
  ASSERT_EQ(Chain(0).DeviceCount(), 12);
  TFilterDevice* reverb = Chain(0).Device(11);
  EXPECT_EQ(EffectsTest::Utf8(reverb->DisplayName()), "Reverb");
  EXPECT_TRUE(reverb->IsSelected());
  ASSERT_FALSE(messages.mMessages.empty());
  EXPECT_EQ(messages.mMessages.back().find("2: Preset 'Gone' does not or no longer exist"), 0u);
  Draw();
  const TView* shown = editor->Content()->DeviceViewOf(reverb);
  ASSERT_NE(shown, nullptr);
  const TRect visible = editor->Scroller()->ClipperRect();
  const TRect rect = shown->AbsoluteRect();
  EXPECT_GT(editor->Content()->ScrollOffset().mX, 0);
  EXPECT_GE(rect.mX, visible.mX);
  EXPECT_LE(rect.mX + rect.mWidth, visible.mX + visible.mWidth);
}

// With chains but none selected the pane says so in the body's font; with
// no chain at all it draws no text (the mixer has its own).
TEST_F(SampleEffectsViewTest, TheEmptyMessageShowsOnlyWhileChainsExist) {
  AddChains({{"a1"}});
  Samples().SetSelectedDeviceChainIndex(-1);
  MakePane();
  const auto texts = [&] {
    return EffectsTest::DrawnTexts(kW, kH, [&](TSurface& surface) { mpEffects->Draw(surface); });
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"No Sample FX chain assigned or selected."}));
  Samples().SetSelectedDeviceChainIndex(0);
  Draw();
  EXPECT_TRUE(texts().empty());
  Samples().DeleteDeviceChain(0);
  Draw();
  EXPECT_TRUE(texts().empty());
}

// With the mixer's rows, meters and lamps and the chain editor shown, an
// idle frame draws and allocates nothing.
TEST_F(SampleEffectsViewTest, AnIdleFrameOfTheEffectsTabDrawsAndAllocatesNothing) {
  AddSamples(2);
  AddChains({{"a1", "a2", "a3"}, {"b1", "b2"}, {"c1"}, {}});
  Samples().SetSelectedSampleIndex(0);
  Select(1, 2);
  MakePane();
  mpWindowFrame->RefreshRecursive();
  Draw();
  const uint64_t before = AllocationCounter::Count();
  for (int frame = 0; frame < 3; ++frame) mpWindowFrame->RefreshRecursive();
  EXPECT_EQ(AllocationCounter::Count(), before);
  EXPECT_TRUE(mpWindowFrame->DirtyRects().IsEmpty());
}

// The list's width is the song views' preference: a pane made later opens
// the list as wide as the last one left it, and a closed list stays
// closed.
TEST_F(SampleEffectsViewTest, TheListWidthLivesInTheSongViewsPreferences) {
  const bool own = !TVelmoraSongViewsPrefs::Instance();
  if (own) TVelmoraSongViewsPrefs::Create(false);
  TObservableBaseType<int>& width = TVelmoraSongViewsPrefs::Instance()->mSampleEffectsListWidth;
  const int before = width.Value();
  const TScopeExit restore([&] {
    width.SetValue(before);
    if (own) TVelmoraSongViewsPrefs::Destroy();
  });
  width.SetValue(120);
  AddChains({{}});
  Samples().SetSelectedDeviceChainIndex(0);
  MakePane();
  EXPECT_EQ(mpEffects->ListWidth(), 120);
  EXPECT_EQ(mpEffects->DeviceListRow().Width(), 120);
  mpEffects->ResizeDeviceList(30);
  EXPECT_EQ(width.Value(), 150);

  const TPtr<TSampleEffectsView> later(new TSampleEffectsView(mpSong.Get()));
  EXPECT_EQ(later->ListWidth(), 150);
  EXPECT_EQ(later->DeviceListRow().Width(), 150);
  mpEffects->ResizeDeviceList(-120);
  EXPECT_EQ(width.Value(), 0);
  const TPtr<TSampleEffectsView> closed(new TSampleEffectsView(mpSong.Get()));
  EXPECT_FALSE(closed->DeviceListRow().IsVisible());
}

}  // namespace velmora
