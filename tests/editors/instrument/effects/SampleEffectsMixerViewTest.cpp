#include "editors/instrument/effects/SampleEffectsMixerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/DocumentTestSupport.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/effects/SampleEffectsMixerDeviceChainView.h"
#include "editors/instrument/effects/SampleEffectsMixerKeyBindings.h"
#include "gui/keybindings/KeyBindingTableCheck.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "editors/instrument/effects/EffectsTestSupport.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/Clipboard.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/SwitchableView.h"
#include "gui/widgets/DragImages.h"
#include "gui/widgets/RackContentView.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/TrackTestSupport.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

using VelmoraTest::Utf8;

using EffectsTest::ChainNames;
using EffectsTest::DescribeMenu;
using EffectsTest::DeviceNames;
using EffectsTest::DrawnTexts;

class SampleEffectsMixerTest : public SampleEffectsTest {
 protected:
  ~SampleEffectsMixerTest() override { mpMixer = nullptr; }

  TSampleEffectsMixerView& MakeMixer() {
    mpMixer = new TSampleEffectsMixerView(nullptr, mpSong.Get());
    Show(mpMixer);
    return *mpMixer;
  }
  TSampleEffectsMixerDeviceChainScrollerView& Page() const { return *mpMixer->CurrentPage(); }
  TSampleEffectsMixerDeviceChainView& Row(int chain) const { return *Page().ChainRow(chain); }

  TPtr<TSampleEffectsMixerView> mpMixer;
};

// An entry's name: the plug-in prefix goes, routing and meta devices show
// their arrows as U+27A4; a narrow entry shortens it and offers the whole
// as tooltip.
TEST_F(SampleEffectsMixerTest, EntryNamesDropThePrefixAndShowArrows) {
  AddChains({{"VST: Chorus Deluxe", "#Send > Out", "Left > Right", "A rather long device name"}});
  MakeMixer();
  const TList<TPtr<TSampleEffectsMixerDeviceView>>& entries = Row(0).DeviceViews();
  ASSERT_EQ(entries.Count(), 4);
  EXPECT_EQ(Utf8(entries[0]->FullName()), "Chorus Deluxe");
  EXPECT_EQ(Utf8(entries[1]->FullName()), "#Send \u27A4 Out");
  EXPECT_EQ(Utf8(entries[2]->FullName()), "Left > Right");
  EXPECT_EQ(Utf8(entries[1]->ToolTip()), "");
  EXPECT_NE(entries[3]->FittedName(), entries[3]->FullName());
  EXPECT_EQ(Utf8(entries[3]->ToolTip()), "A rather long device name");
}

// The text colour follows selection and bypass; a bypassed entry is
// struck through; the selected entry is outlined, a linked one marked.
TEST_F(SampleEffectsMixerTest, EntryLookFollowsSelectionBypassAndLinks) {
  AddChains({{"a1", "a2", "a3"}});
  MakeMixer();
  const TList<TPtr<TSampleEffectsMixerDeviceView>>& entries = Row(0).DeviceViews();
  const TColor font = MainThemeColor(TSkinColors::kButtonFont);
  const TColor back = MainThemeColor(TSkinColors::kButtonBack);
  Select(0, 1);
  Chain(0).Device(2)->SetIsActive(false);
  Chain(0).Device(3)->LinkTypeObservable().SetValue(TFilterDevice::kLinkIncoming);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(entries[0]->IsSelectedEntry());
  EXPECT_EQ(entries[0]->TextColor(), font);
  EXPECT_EQ(entries[1]->TextColor(), BlendColors(font, back, 103));
  EXPECT_EQ(entries[2]->TextColor(), BlendColors(font, back, 192));
  EXPECT_EQ(entries[2]->LinkType(), 1);
  // The strike-through line runs through the middle, 4 pixels in.
  const TRect bypassed = entries[1]->AbsoluteRect();
  const int y = bypassed.mY + bypassed.mHeight / 2;
  EXPECT_EQ(surface->Pixel({bypassed.mX + 5, y}), entries[1]->TextColor());
  EXPECT_EQ(surface->Pixel({bypassed.mX + bypassed.mWidth - 5, y}), entries[1]->TextColor());
  // Another chain selected: no entry of this row is marked.
  Samples().SetSelectedDeviceChainIndex(-1);
  Draw();
  EXPECT_FALSE(entries[0]->IsSelectedEntry());
  EXPECT_FALSE(entries[0]->IsChainSelected());
  Select(0, 1);
  Shot("mixer-entries");
}

// The "Sample FX Mixer" table reaches the instance's mixer on the press;
// "Rename Chain" opens the header's field when the key comes up.
TEST_F(SampleEffectsMixerTest, KeyTableRunsTheMixersCommands) {
  AddChains({{"a1", "a2"}, {}});
  MakeMixer();
  TKeyboardBindings bindings;
  RegisterSampleFxMixerKeyBindings(bindings, &typeid(TSampleEffectsMixerView));
  const TKeyboardCategory* category = bindings.CategoryByName(TString(u"Sample FX Mixer"));
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->mViewClass, &typeid(TSampleEffectsMixerView));
  EXPECT_EQ(category->mKeyBindings.NodeCount(), 32);
  const auto run = [&](const char16_t* topic, const char16_t* name, bool released) {
    TKeyBinding* binding = category->FindBinding(TString(topic), TString(name));
    ASSERT_NE(binding, nullptr) << Utf8(TString(name));
    Gesture([&] { binding->mHandler(released, false); });
  };
  ASSERT_EQ(TSampleEffectsMixerView::Instance(), mpMixer.Get());
  Select(-1, -1);
  run(u"Navigation", u"Move Down", false);
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, -1}));
  run(u"Navigation", u"Move Right", false);
  run(u"Navigation", u"Move Right", true);
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 1}));
  run(u"Device", u"Delete Device", false);
  EXPECT_EQ(DeviceNames(Chain(0)), "a2");
  run(u"Device Chain", u"Insert New Chain", false);
  EXPECT_EQ(Samples().DeviceChainCount(), 3);
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 1);
  Draw();
  run(u"Device Chain", u"Rename Chain", false);
  EXPECT_EQ(Row(1).Header().RenameField(), nullptr);
  run(u"Device Chain", u"Rename Chain", true);
  EXPECT_NE(Row(1).Header().RenameField(), nullptr);
}

// A long strip scrolls 80 pixels a wheel step, to a newly selected device,
// and every 300 ms tick of a drag held over an arrow.
TEST_F(SampleEffectsMixerTest, StripScrollsByWheelSelectionAndDragTimer) {
  // The ticks are called here; the dispatcher only holds the timer.
  TTimerDispatcher::Create(false);
  const TScopeExit noTimers([] { TTimerDispatcher::Destroy(); });
  std::vector<const char*> many(20, "d");
  AddChains({many});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  TScrollableContentView& strip = *row.Strip()->ContentView();
  ASSERT_TRUE(strip.IsLargerThanVisibleArea());
  const TPoint at = CentreOf(*row.DeviceViews()[0]);
  EXPECT_TRUE(row.OnMouseWheelDown(at.mX, at.mY, 0));
  EXPECT_EQ(strip.ScrollOffset().mX, 80);
  EXPECT_TRUE(row.OnMouseWheelUp(at.mX, at.mY, 0));
  EXPECT_EQ(strip.ScrollOffset().mX, 0);
  // The None row takes the wheel too, without a strip.
  EXPECT_TRUE(Page().Row(0)->OnMouseWheelDown(at.mX, at.mY, 0));

  Select(0, 20);
  const TRect last = row.DeviceViews()[19]->AbsoluteRect();
  const TRect visible = row.Strip()->ClipperRect();
  EXPECT_EQ(last.mX + last.mWidth, visible.mX + visible.mWidth);
  Select(0, 1);
  EXPECT_EQ(strip.ScrollOffset().mX, 0);

  const TPtr<TDragContent> drag(new TExistingFilterDeviceDragContent(&Page(), Chain(0).Device(1), {}));
  row.OnTimer();
  EXPECT_EQ(strip.ScrollOffset().mX, 0);
  SetDragContent(drag.Get());
  Mouse(kMouseMove, CentreOf(*row.ScrollRightButton()));
  row.OnDragOver(visible.mX + 10, visible.mY + 5, drag.Get());
  EXPECT_TRUE(row.IsTimerRunning());
  row.OnTimer();
  EXPECT_EQ(strip.ScrollOffset().mX, 80);
  row.OnTimer();
  EXPECT_EQ(strip.ScrollOffset().mX, 160);
  Mouse(kMouseMove, CentreOf(*row.ScrollLeftButton()));
  row.OnTimer();
  EXPECT_EQ(strip.ScrollOffset().mX, 80);
  SetDragContent(nullptr);
  row.OnDragCancelled(drag.Get());
  EXPECT_FALSE(row.IsTimerRunning());
}

// Without chains only the message and "Create FX Chain" show, the button
// centred 21 pixels low; it makes chain 0, assigns every sample and shows
// the rows, one undo step.
TEST_F(SampleEffectsMixerTest, CreateFirstChainAssignsEverySampleInOneStep) {
  AddSamples(2);
  MakeMixer();
  TButton& create = mpMixer->CreateChainButton();
  EXPECT_TRUE(create.IsShownInTree());
  EXPECT_FALSE(mpMixer->Pages().IsShownInTree());
  EXPECT_EQ(create.Position(), (TPoint{(kW - 120) / 2, (kH - 22) / 2 + 21}));
  EXPECT_EQ(create.Size(), (TSurfaceSize{120, 22}));
  Shot("mixer-empty");

  Click(CentreOf(create));
  ASSERT_EQ(Samples().DeviceChainCount(), 1);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Samples().Sample(i)->DeviceChainIndex().Value(), 0);
  EXPECT_EQ(Steps(), 1);
  EXPECT_TRUE(mpMixer->Pages().IsShownInTree());
  EXPECT_FALSE(create.IsShownInTree());
  EXPECT_EQ(Page().RowCount(), 2);

  mpSong->Undo();
  Draw();
  EXPECT_EQ(Samples().DeviceChainCount(), 0);
  EXPECT_EQ(Samples().Sample(0)->DeviceChainIndex().Value(), -1);
  EXPECT_TRUE(create.IsShownInTree());
}

// The captions and their sizes; the rows follow adds, removes and swaps of
// chains, the None row first and without strip.
TEST_F(SampleEffectsMixerTest, RowsFollowTheChainList) {
  AddChains({{"Echo"}, {}});
  MakeMixer();
  const TList<TPtr<TView>>& captions = mpMixer->HeaderRow().Children();
  ASSERT_EQ(captions.Count(), 3);
  EXPECT_EQ(captions[0]->Size(), (TSurfaceSize{115, 18}));
  EXPECT_EQ(captions[2]->Size(), (TSurfaceSize{123, 18}));
  EXPECT_EQ(Page().RowCount(), 3);
  EXPECT_EQ(Page().Row(0)->Chain(), nullptr);
  EXPECT_EQ(Page().Row(0)->Strip(), nullptr);
  EXPECT_EQ(Page().Row(0)->OutputPopUp(), nullptr);
  EXPECT_EQ(Utf8(Page().Row(0)->Header().HeaderText()), "None");
  EXPECT_EQ(Utf8(Row(0).Header().HeaderText()), "01: A");
  EXPECT_EQ(Row(0).DeviceViews().Count(), 1);
  EXPECT_FALSE(Row(0).ShowsEmptyText());
  EXPECT_TRUE(Row(1).ShowsEmptyText());

  Gesture([&] { Samples().InsertDeviceChain(1); });
  EXPECT_EQ(Page().RowCount(), 4);
  EXPECT_EQ(Row(1).Chain(), &Chain(1));
  Gesture([&] { Samples().SwapDeviceChains(0, 2); });
  Draw();
  EXPECT_EQ(Row(0).Chain(), &Chain(0));
  EXPECT_EQ(Row(2).Chain(), &Chain(2));
  EXPECT_EQ(Utf8(Row(2).Header().HeaderText()), "03: A");
  Gesture([&] { Samples().DeleteDeviceChain(1); });
  EXPECT_EQ(Page().RowCount(), 3);
  EXPECT_EQ(Row(1).Chain(), &Chain(1));
}

// One page per instrument, following adds, removes and swaps; the
// selected instrument's page shows.
TEST_F(SampleEffectsMixerTest, PagesFollowTheInstruments) {
  AddChains({{}});
  MakeMixer();
  ASSERT_EQ(mpMixer->PageList().Count(), 1);
  TSampleEffectsMixerDeviceChainScrollerView* first = mpMixer->PageList()[0].Get();
  mpSong->InsertInstrument(1, false);
  ASSERT_EQ(mpMixer->PageList().Count(), 2);
  EXPECT_EQ(mpMixer->PageList()[0].Get(), first);
  mpSong->Instruments().Swap(0, 1);
  EXPECT_EQ(mpMixer->PageList()[1].Get(), first);
  mpSong->SetSelectedInstrumentIndex(1);
  Draw();
  EXPECT_EQ(mpMixer->Pages().CurrentView(), first);
  mpSong->DeleteInstrument(0, false);
  ASSERT_EQ(mpMixer->PageList().Count(), 1);
  EXPECT_EQ(mpMixer->PageList()[0].Get(), first);
}

// The lamp shows the selected sample's chain; a click assigns it, one step;
// the None row's lamp takes the chain away.
TEST_F(SampleEffectsMixerTest, LampClickAssignsTheSelectedSample) {
  AddSamples(1);
  AddChains({{}, {}});
  Samples().SetSelectedSampleIndex(0);
  MakeMixer();
  TSample& sample = *Samples().Sample(0);
  EXPECT_TRUE(Page().Row(0)->IsAssignedToChain());
  Click(CentreOf(Row(1).Chooser()));
  EXPECT_EQ(sample.DeviceChainIndex().Value(), 1);
  EXPECT_EQ(Steps(), 1);
  EXPECT_TRUE(Row(1).Chooser().IsLit());
  EXPECT_FALSE(Page().Row(0)->Chooser().IsLit());
  Click(CentreOf(Page().Row(0)->Chooser()));
  EXPECT_EQ(sample.DeviceChainIndex().Value(), -1);
  mpSong->Undo();
  EXPECT_EQ(sample.DeviceChainIndex().Value(), 1);
}

// Selection moves by the six kinds, never onto the fixed mixer device.
TEST_F(SampleEffectsMixerTest, MoveDeviceSelectionTable) {
  AddChains({{"a1", "a2", "a3"}, {"b1"}, {}});
  MakeMixer();
  using TKind = TSampleEffectsMixerView::TMoveKind;
  const struct {
    const char* mName;
    std::pair<int, int> mFrom;
    TKind mKind;
    std::pair<int, int> mTo;
  } cases[] = {
      {"left on the first user device keeps it", {0, 1}, TKind::kMoveLeft, {0, 1}},
      {"left without a device selects the last", {0, -1}, TKind::kMoveLeft, {0, 3}},
      {"left", {0, 3}, TKind::kMoveLeft, {0, 2}},
      {"right on the last keeps it", {0, 3}, TKind::kMoveRight, {0, 3}},
      {"right without a device selects the first", {0, -1}, TKind::kMoveRight, {0, 1}},
      {"first", {0, 3}, TKind::kSelectFirst, {0, 1}},
      {"last", {0, 1}, TKind::kSelectLast, {0, 3}},
      {"down to a shorter chain takes its last", {0, 3}, TKind::kMoveDown, {1, 1}},
      {"down onto an empty chain selects none", {1, 1}, TKind::kMoveDown, {2, -1}},
      {"down on the last chain stays", {2, -1}, TKind::kMoveDown, {2, -1}},
      {"up keeps the position", {1, 1}, TKind::kMoveUp, {0, 1}},
      {"up without a chain selects the last", {-1, -1}, TKind::kMoveUp, {2, -1}},
      {"down without a chain selects the first only", {-1, -1}, TKind::kMoveDown, {0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    for (int i = 0; i < 3; ++i) Chain(i).SelectDevice(nullptr);
    Select(c.mFrom.first, c.mFrom.second);
    mpMixer->MoveDeviceSelection(c.mKind);
    EXPECT_EQ(Selection(), c.mTo);
  }
}

// Deleting selects the device now at the removed place, or the new last;
// the fixed mixer device is never deleted, copied, bypassed or renamed.
TEST_F(SampleEffectsMixerTest, DeviceCommandsSkipTheFixedDevice) {
  AddChains({{"a1", "a2", "a3"}});
  MakeMixer();
  mpMixer->SetNamePrompt([](const TString&, const TString&) { return TString(u"Renamed"); });
  Select(0, 2);
  Gesture([&] { mpMixer->DeleteSelectedDevice(); });
  EXPECT_EQ(DeviceNames(Chain(0)), "a1 a3");
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 2}));
  Gesture([&] { mpMixer->DeleteSelectedDevice(); });
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 1}));
  EXPECT_EQ(Row(0).DeviceViews().Count(), 1);

  Select(0, 0);
  const int steps = Steps();
  for (void (TSampleEffectsMixerView::*command)() :
       {&TSampleEffectsMixerView::DeleteSelectedDevice, &TSampleEffectsMixerView::CutSelectedDevice,
        &TSampleEffectsMixerView::ToggleSelectedDeviceBypass,
        &TSampleEffectsMixerView::RenameSelectedDevice,
        &TSampleEffectsMixerView::MoveSelectedDeviceRight}) {
    Gesture([&] { (mpMixer.Get()->*command)(); });
  }
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(Chain(0).DeviceCount(), 2);
  EXPECT_TRUE(Chain(0).Device(0)->IsActive());

  Select(0, 1);
  Gesture([&] { mpMixer->RenameSelectedDevice(); });
  EXPECT_EQ(Utf8(Chain(0).Device(1)->DisplayName()), "Renamed");
  Gesture([&] { mpMixer->ToggleSelectedDeviceBypass(); });
  EXPECT_FALSE(Chain(0).Device(1)->IsActive());
  Gesture([&] { mpMixer->DeleteSelectedDevice(); });
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, -1}));
  EXPECT_TRUE(Row(0).ShowsEmptyText());
}

// Without a selected chain every command does nothing: no change, no
// undo step, no dialog.
TEST_F(SampleEffectsMixerTest, CommandsWithoutTheirTargetDoNothing) {
  AddChains({{"a1"}, {"b1"}});
  MakeMixer();
  Select(-1, -1);
  VelmoraTest::TDialogScript dialogs;
  mpMixer->SetNamePrompt([](const TString&, const TString&) { return TString(u"Renamed"); });
  using TMixer = TSampleEffectsMixerView;
  for (void (TMixer::*command)() :
       {&TMixer::DeleteSelectedDevice, &TMixer::CopySelectedDevice, &TMixer::CutSelectedDevice,
        &TMixer::PasteDevice, &TMixer::RenameSelectedDevice, &TMixer::PasteDeviceSettings,
        &TMixer::MoveSelectedDeviceLeft, &TMixer::MoveSelectedDeviceRight,
        &TMixer::InitSelectedDeviceSettings, &TMixer::ToggleSelectedDeviceBypass,
        &TMixer::ToggleSelectedDeviceEditor, &TMixer::RenameSelectedChain, &TMixer::DeleteSelectedChain,
        &TMixer::DuplicateSelectedChain, &TMixer::CutAllDevices, &TMixer::CopyAllDevices,
        &TMixer::PasteAllDevices, &TMixer::DeleteAllDevices, &TMixer::LoadDeviceChain,
        &TMixer::SaveDeviceChainAs}) {
    Gesture([&] { (mpMixer.Get()->*command)(); });
  }
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(ChainNames(Samples()), "A B");
  EXPECT_EQ(DeviceNames(Chain(0)), "a1");
  EXPECT_EQ(DeviceNames(Chain(1)), "b1");
  EXPECT_TRUE(Chain(0).Device(1)->IsActive());
  EXPECT_EQ(Row(0).Header().RenameField(), nullptr);
  EXPECT_TRUE(dialogs.mShown.empty());
  // With a chain the file commands ask under their own titles; a cancel
  // changes nothing.
  Select(0, -1);
  mpMixer->LoadDeviceChain();
  mpMixer->SaveDeviceChainAs();
  EXPECT_EQ(dialogs.mShown,
            (std::vector<std::string>{"open: Load Device Chain Preset", "save: Save Device Chain Preset"}));
  EXPECT_EQ(dialogs.mProposedNames, (std::vector<std::string>{"Untitled Device Chain"}));
  EXPECT_EQ(DeviceNames(Chain(0)), "a1");
}

// Chain drops with three chains: moves swap step by step, a copy appends,
// a drop onto the own place changes nothing; the moved chain is selected.
TEST_F(SampleEffectsMixerTest, ChainDropsSwapStepByStep) {
  const struct {
    const char* mName;
    int mDragged;
    int mDropIndex;
    int32_t mOperation;
    const char* mOrder;
    int mSelected;
    int mSteps;
  } cases[] = {
      {"0 below the last", 0, 3, kDragMove, "B C A", 2, 2},
      {"2 to the top", 2, 0, kDragMove, "C A B", 0, 2},
      {"a copy of 0 below the last", 0, 3, kDragCopy, "A B C #A", 3, 1},
      {"onto its own place", 1, 1, kDragMove, "A B C", -1, 0},
      {"out of range", 1, 5, kDragMove, "A B C", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    while (Samples().DeviceChainCount() > 0) Samples().DeleteDeviceChain(0);
    AddChains({{}, {}, {}});
    Samples().SetSelectedDeviceChainIndex(-1);
    if (!mpMixer) MakeMixer();
    Draw();
    mpSong->ClearUndoHistory();
    const TPtr<TDragContent> content(
        new TSampleFilterDeviceChainDragContent(&Page(), &Chain(c.mDragged)));
    Gesture([&] {
      Page().SetChainDropIndex(c.mDropIndex);
      Page().OnDrop(0, 0, content.Get(), c.mOperation);
    });
    EXPECT_EQ(ChainNames(Samples()), c.mOrder);
    EXPECT_EQ(Samples().SelectedDeviceChainIndex(), c.mSelected);
    ASSERT_EQ(Steps(), 1 * (c.mSteps > 0));
    Page().OnDragDropped(content.Get(), c.mOperation);
    EXPECT_EQ(Page().ChainDropIndex(), -1);
  }
}

// Dropping a device of another row moves it, with Control copies it; the
// place follows the entries' centres; its chain becomes the selected one.
TEST_F(SampleEffectsMixerTest, DeviceDropsMoveOrCopyBetweenRows) {
  AddChains({{"a1", "a2"}, {"b1", "b2"}});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& target = Row(1);
  const TRect first = target.DeviceViews()[0]->AbsoluteRect();
  const TRect last = target.DeviceViews()[1]->AbsoluteRect();
  EXPECT_EQ(target.DeviceInsertIndexAt(first.mX + 10), 0);
  EXPECT_EQ(target.DeviceInsertIndexAt(first.mX + first.mWidth - 10), 1);
  EXPECT_EQ(target.DeviceInsertIndexAt(last.mX + last.mWidth + 200), 2);
  EXPECT_EQ(target.DeviceViewAt(first.mX - 5), nullptr);
  EXPECT_EQ(target.DeviceViewAt(last.mX + 5), target.DeviceViews()[1].Get());

  TFilterDevice* a1 = Chain(0).Device(1);
  const TPtr<TDragContent> move(new TExistingFilterDeviceDragContent(&Page(), a1, {}));
  ASSERT_TRUE(target.CanAcceptDrop(0, 0, move.Get(), kDragMove));
  Gesture([&] { target.OnDrop(last.mX + last.mWidth + 200, 0, move.Get(), kDragMove); });
  EXPECT_EQ(DeviceNames(Chain(0)), "a2");
  EXPECT_EQ(DeviceNames(Chain(1)), "b1 b2 a1");
  EXPECT_EQ(Selection(), (std::pair<int, int>{1, 3}));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Row(0).DeviceViews().Count(), 1);
  EXPECT_EQ(target.DeviceViews().Count(), 3);

  TFilterDevice* a2 = Chain(0).Device(1);
  const TPtr<TDragContent> copy(new TExistingFilterDeviceDragContent(&Page(), a2, {}));
  Gesture([&] { target.OnDrop(first.mX + 2, 0, copy.Get(), kDragCopy); });
  EXPECT_EQ(DeviceNames(Chain(0)), "a2");
  EXPECT_EQ(DeviceNames(Chain(1)), "a2 b1 b2 a1");
  EXPECT_EQ(Selection(), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(target.DeviceDropIndex(), -1);
  mpSong->Undo();
  mpSong->Undo();
  EXPECT_EQ(DeviceNames(Chain(0)), "a1 a2");
  EXPECT_EQ(DeviceNames(Chain(1)), "b1 b2");
  EXPECT_EQ(target.DeviceViews().Count(), 2);

  // The None row takes no drops.
  EXPECT_FALSE(Page().Row(0)->CanAcceptDrop(0, 0, move.Get(), kDragMove));
}

// The marker sits among the entries while a device is dragged over the
// row and goes at the drag's end.
TEST_F(SampleEffectsMixerTest, DropMarkerFollowsTheDrag) {
  TTimerDispatcher::Create(false);
  const TScopeExit noTimers([] { TTimerDispatcher::Destroy(); });
  AddChains({{"a1", "a2"}});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  const TPtr<TDragContent> drag(new TExistingFilterDeviceDragContent(&Page(), Chain(0).Device(1), {}));
  const TRect second = row.DeviceViews()[1]->AbsoluteRect();
  row.OnDragOver(second.mX + 5, second.mY, drag.Get());
  EXPECT_EQ(row.DeviceDropIndex(), 1);
  EXPECT_TRUE(row.IsTimerRunning());
  EXPECT_TRUE(row.DropMarker()->IsVisible());
  EXPECT_EQ(row.DropMarker()->Parent(), row.DeviceViews()[0]->Parent());
  Shot("mixer-drop-marker");
  row.OnDragCancelled(drag.Get());
  EXPECT_EQ(row.DeviceDropIndex(), -1);
  EXPECT_FALSE(row.DropMarker()->IsVisible());
  EXPECT_FALSE(row.IsTimerRunning());
  // Leaving the row ends its part of the drag too.
  row.OnDragOver(second.mX + 5, second.mY, drag.Get());
  row.OnDragLeave(0, 0, drag.Get());
  EXPECT_EQ(row.DeviceDropIndex(), -1);
  EXPECT_FALSE(row.IsTimerRunning());
}

// The plug-in's song has no track routing: the entries are the output
// pairs alone and a chain routed into the track shows the first pair.
TEST_F(SampleEffectsMixerTest, OutputChoiceWithoutTrackRouting) {
  AddChains({{}});
  MakeMixer();
  ASSERT_FALSE(mpSong->TrackRoutingEnabled());
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  EXPECT_FALSE(row.OutputPopUp()->HasSeparatorAfterFirst());
  EXPECT_EQ(Chain(0).RoutingIndex(), -1);
  EXPECT_EQ(row.OutputChoice(), 0);
  Chain(0).RoutingIndexObservable().SetValue(2);
  EXPECT_EQ(row.OutputChoice(), 2);
  mpSong->ClearUndoHistory();
  Gesture([&] { row.SetOutputChoice(1); });
  EXPECT_EQ(Chain(0).RoutingIndex(), 1);
  EXPECT_EQ(Steps(), 1);
}

// Insert and delete chains by the buttons; each repetition of a held
// Minus deletes one chain until none is selected.
TEST_F(SampleEffectsMixerTest, ChainButtonsInsertAndDelete) {
  AddSamples(1);
  AddChains({{}});
  MakeMixer();
  Samples().SetSelectedDeviceChainIndex(0);
  Gesture([&] { mpMixer->InsertNewChain(); });
  Gesture([&] { mpMixer->InsertNewChain(); });
  EXPECT_EQ(Samples().DeviceChainCount(), 3);
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 2);
  Gesture([&] { mpMixer->DuplicateSelectedChain(); });
  EXPECT_EQ(Samples().DeviceChainCount(), 4);
  Draw();
  TButton& minus = mpMixer->DeleteChainButton();
  ASSERT_TRUE(minus.IsEnabled());
  // Held down: every repeat deletes the selected chain, the next one
  // taking its place, until none is selected.
  const TPoint at = CentreOf(minus);
  Mouse(kMouseMove, at);
  Mouse(kMouseLeftDown, at);
  std::vector<int> counts;
  for (int repeat = 0; repeat < 6; ++repeat) {
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), true, at);
    Draw();
    counts.push_back(Samples().DeviceChainCount());
  }
  Mouse(kMouseLeftUp, at);
  EXPECT_EQ(counts, (std::vector<int>{3, 2, 1, 0, 0, 0}));
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), -1);
  Draw();
  EXPECT_FALSE(minus.IsEnabled());
}

// The menu's entries with an empty device clipboard: the paste entries
// are off, the device entries follow the selection; the right-clicked
// entry is selected first, a click left of all entries keeps the
// selection.
TEST_F(SampleEffectsMixerTest, ContextMenuEntriesFollowSelectionAndClipboard) {
  AddChains({{"a1", "a2"}, {}});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  Select(0, -1);
  EXPECT_EQ(DescribeMenu(row.ContextMenuEntries()),
            (std::vector<std::string>{
                "Cut (off)", "Copy (off)", "Paste (off)", "| Delete (off)", "Rename (off)",
                "| Bypass/Activate (off)", "| Insert FX Chain", "Delete FX Chain",
                "Duplicate FX Chain",
                "| Device [ Copy Settings (off) Paste Settings (off) Init Settings (off) ]",
                "Device Chain [ Cut Copy Paste (off) Delete | Load... Save As... ]"}));
  const TRect second = row.DeviceViews()[1]->AbsoluteRect();
  row.ShowContextMenu(TPoint{-1000, second.mY});
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, -1}));
  Select(1, -1);
  row.ShowContextMenu(TPoint{second.mX + 5, second.mY + 5});
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 2}));
  const std::vector<std::string> entries = DescribeMenu(row.ContextMenuEntries());
  EXPECT_EQ(entries[0], "Cut");
  EXPECT_EQ(entries[2], "Paste (off)");
  Gesture([&] { mpMixer->CopySelectedDevice(); });
  Gesture([&] { mpMixer->CopyAllDevices(); });
  EXPECT_EQ(DescribeMenu(row.ContextMenuEntries())[2], "Paste");
  EXPECT_EQ(DescribeMenu(row.ContextMenuEntries())[9],
            "| Device [ Copy Settings Paste Settings Init Settings ]");
  EXPECT_EQ(DescribeMenu(row.ContextMenuEntries())[10],
            "Device Chain [ Cut Copy Paste Delete | Load... Save As... ]");
  // The None row opens no menu.
  EXPECT_FALSE(Page().Row(0)->OnRightMouseUp(10, 10, 0));
}

// Favourites grouped at ":"; a preset favourite is named after its device
// and inserts after the selected device; one the chain cannot take warns
// and inserts nothing.
TEST_F(SampleEffectsMixerTest, FavouritesInsertOrWarn) {
  TList<TFilterDeviceFactory::TDeviceInfo> records;
  TFilterDeviceFactory::TDeviceInfo delay =
      Record(u"Delay", u"TDelayTestDevice", [] { return TPtr<TFilterDevice>(new TDelayTestDevice()); });
  delay.mAlias = TString(u"Time:Delay");
  delay.mIsFavourite = true;
  records.Append(delay);
  TFilterDeviceFactory::TDeviceInfo reverb = delay;
  reverb.mDisplayName = TString(u"Reverb");
  reverb.mAlias = TString();
  reverb.mTypeName = TString(u"TReverbTestDevice");
  reverb.mIsFavourite = false;
  reverb.mCreator = [] { return TPtr<TFilterDevice>(new TReverbTestDevice()); };
  reverb.mFavouritePresets.Append(TFilterDeviceFactory::TDeviceInfo::TPresetInfo{TString(u"Hall"), TString()});
  records.Append(reverb);
  TFilterDeviceFactory::TDeviceInfo missing = delay;
  missing.mDisplayName = TString(u"Missing");
  missing.mAlias = TString();
  missing.mTypeName = TString(u"TNoSuchDevice");
  missing.mCreator = nullptr;
  records.Append(missing);
  TFilterDeviceFactory::TDeviceInfo refused = delay;
  refused.mDisplayName = TString(u"*Instr. MIDI Control");
  refused.mAlias = TString();
  records.Append(refused);
  TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(u"Audio/Effects"));
  AddChains({{"a1", "a2"}});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  const std::vector<std::string> entries = DescribeMenu(row.ContextMenuEntries());
  EXPECT_EQ(entries.back(), "| Add Favorites [ Time [..] | Missing Reverb > Hall ]");
  ASSERT_EQ(row.Favorites().Count(), 3);
  EXPECT_EQ(Utf8(row.Favorites()[1].mCaption), "Reverb > Hall");
  EXPECT_EQ(Utf8(row.Favorites()[1].mPresetName), "Hall");

  Select(0, 1);
  Gesture([&] { row.AddFavoriteDevice(0); });
  EXPECT_EQ(DeviceNames(Chain(0)), "a1 Delay (2) a2");
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 2}));
  EXPECT_EQ(Steps(), 1);

  VelmoraTest::TMessageRecorder messages;
  Gesture([&] { row.AddFavoriteDevice(1); });
  EXPECT_EQ(DeviceNames(Chain(0)), "a1 Delay (2) Reverb a2");
  const int steps = Steps();
  Gesture([&] { row.AddFavoriteDevice(2); });
  Gesture([&] { row.AddFavoriteDevice(7); });
  EXPECT_EQ(Chain(0).DeviceCount(), 5);
  EXPECT_EQ(Steps(), steps);
  ASSERT_FALSE(messages.mMessages.empty());
  EXPECT_EQ(messages.mMessages.back(), "1: Can not add this device into this type of FX chain.");
}

// ---- the "Sample FX Mixer" keys

TEST(SampleFxMixerKeyBindingsTest, TheTableHoldsThirtyTwoRowsWithTheirKeysInOrder) {
  constexpr int32_t S = kKeyModifierShift, A = kKeyModifierAlt, C = kKeyModifierControl;
  const auto letter = &KeyBindingsTest::LetterKeyCode;
  const std::vector<KeyBindingsTest::TTableRow> rows = {
      {"Navigation", "Move Left", kKeyCodeLeft, 0, true},
      {"Navigation", "Move Right", kKeyCodeRight, 0, true},
      {"Navigation", "Move Up", kKeyCodeUp, 0, true},
      {"Navigation", "Move Down", kKeyCodeDown, 0, true},
      {"Navigation", "Select First Device", kKeyCodeHome, 0, false},
      {"Navigation", "Select Last Device", kKeyCodeEnd, 0, false},
      {"Navigation", "Select Next Chain", kKeyCodeTab, 0, true},
      {"Navigation", "Select Previous Chain", kKeyCodeTab, S, true},
      {"Device", "Delete Device", kKeyCodeDelete, 0, false},
      {"Device", "Delete Device (2nd)", kKeyCodeBack, 0, false},
      {"Device", "Cut Device", letter(u'X'), C, false},
      {"Device", "Copy Device", letter(u'C'), C, false},
      {"Device", "Insert Device", letter(u'V'), C, false},
      {"Device", "Rename Device", letter(u'R'), C, false},
      {"Device", "Move Device Left", kKeyCodeLeft, A | C, true},
      {"Device", "Move Device Right", kKeyCodeRight, A | C, true},
      {"Device", "Copy Device Settings", letter(u'C'), S | C, false},
      {"Device", "Paste Device Settings", letter(u'V'), S | C, false},
      {"Device", "Init Device Settings", kKeyCodeDelete, S | C, false},
      {"Device", "Init Device Settings (2nd)", kKeyCodeNone, 0, false},
      {"Device", "Bypass/Activate Device", kKeyCodeReturn, 0, false},
      {"Device", "Open Editor", kKeyCodeReturn, C, false},
      {"Device Chain", "Insert New Chain", letter(u'T'), C, false},
      {"Device Chain", "Delete Chain", letter(u'T'), S | C, false},
      {"Device Chain", "Duplicate Chain", letter(u'D'), C, false},
      {"Device Chain", "Rename Chain", letter(u'R'), S | C, false},
      {"Device Chain", "Cut All Devices", letter(u'X'), S | A, false},
      {"Device Chain", "Copy All Devices", letter(u'C'), S | A, false},
      {"Device Chain", "Paste All Devices", letter(u'V'), S | A, false},
      {"Device Chain", "Delete All Devices", kKeyCodeNone, 0, false},
      {"Device Chain", "Load DSP Chain...", kKeyCodeNone, 0, false},
      {"Device Chain", "Save DSP Chain As...", kKeyCodeNone, 0, false},
  };
  TKeyboardBindings bindings;
  RegisterSampleFxMixerKeyBindings(bindings, KeyBindingScopeOf<TSampleEffectsMixerView>());
  bindings.RemoveInvalidBindings();
  KeyBindingsTest::ExpectTable(
      bindings, u"Sample FX Mixer", KeyBindingScopeOf<TSampleEffectsMixerView>(), rows,
      [](int32_t i) { return SampleEffectsMixerKeyHandler(TSampleFxMixerCommand(i)); });
  // both copies share one handler, found under the first one's key
  EXPECT_EQ(SampleEffectsMixerKeyHandler(kMixerCopyDevice),
            SampleEffectsMixerKeyHandler(kMixerCopyDeviceSettings));
  EXPECT_EQ(bindings.KeyForHandlerFunction(SampleEffectsMixerKeyHandler(kMixerCopyDeviceSettings)),
            TKeyboardKey(letter(u'C'), C));
  // the second keys have handlers of their own
  EXPECT_EQ(bindings.KeyForHandlerFunction(SampleEffectsMixerKeyHandler(kMixerDeleteDevice2nd)),
            TKeyboardKey(kKeyCodeBack, 0));
  EXPECT_NE(SampleEffectsMixerKeyHandler(kMixerInitDeviceSettings),
            SampleEffectsMixerKeyHandler(kMixerInitDeviceSettings2nd));
}

// The mixer's keys as the registry gets them from the focused mixer.
class SampleFxMixerKeysTest : public SampleEffectsMixerTest {
 protected:
  SampleFxMixerKeysTest() {
    RegisterSampleFxMixerKeyBindings(mBindings, KeyBindingScopeOf<TSampleEffectsMixerView>());
    mBindings.RemoveInvalidBindings();
  }
  // Down (or a repeat) and up as one gesture; the step it made.
  std::string Press(const TKeyboardKey& key, bool repeated = false) {
    mpSong->ClearUndoHistory();
    return VelmoraTest::Gesture(*mpSong, [&] {
      const TKeyBindingScope scope = KeyBindingScopeOf<TSampleEffectsMixerView>();
      mBindings.HandleKey(scope, key, false, repeated);
      mBindings.HandleKey(scope, key, true, false);
    });
  }
  static TKeyboardKey Letter(char16_t letter, int32_t modifiers) {
    return TKeyboardKey(KeyBindingsTest::LetterKeyCode(letter), modifiers);
  }

  TKeyboardBindings mBindings;
};

// Tab and Shift + Tab wrap through the chains, from none to the first or
// the last; held they repeat; without chains they change nothing.
TEST_F(SampleFxMixerKeysTest, TabAndShiftTabWrapThroughTheChains) {
  AddChains({{"a1"}, {"b1"}, {"c1"}});
  // the selected chain shows by its selected device
  for (int c = 0; c < 3; ++c) Chain(c).SelectDevice(Chain(c).Device(1));
  MakeMixer();
  const TKeyboardKey tab(kKeyCodeTab, 0);
  const TKeyboardKey shiftTab(kKeyCodeTab, kKeyModifierShift);
  Shot("mixer-keys-before");
  for (const EffectsTest::TTabCase& c : EffectsTest::TabCasesOverThree()) {
    SCOPED_TRACE(c.mWhat);
    Select(c.mFrom, -1);
    EXPECT_EQ(Press(c.mKey, c.mRepeated), "");
    EXPECT_EQ(Samples().SelectedDeviceChainIndex(), c.mTo);
  }
  Draw();
  Shot("mixer-keys-after-tab");
  while (Samples().DeviceChainCount() > 0) Samples().DeleteDeviceChain(0);
  for (const TKeyboardKey& key : {tab, shiftTab}) {
    EXPECT_EQ(Press(key), "");
    EXPECT_EQ(Samples().SelectedDeviceChainIndex(), -1);
    EXPECT_EQ(Samples().DeviceChainCount(), 0);
  }
}

// The arrows, Home and End move the device selection by their own kinds.
TEST_F(SampleFxMixerKeysTest, NavigationKeysMoveTheDeviceSelection) {
  AddChains({{"a1", "a2", "a3"}, {"b1", "b2"}});
  MakeMixer();
  const struct {
    const char* mName;
    std::pair<int, int> mFrom;
    TKeyboardKey mKey;
    std::pair<int, int> mTo;
  } cases[] = {
      {"Left", {0, 2}, TKeyboardKey(kKeyCodeLeft, 0), {0, 1}},
      {"Right", {0, 2}, TKeyboardKey(kKeyCodeRight, 0), {0, 3}},
      {"Up", {1, 2}, TKeyboardKey(kKeyCodeUp, 0), {0, 2}},
      {"Down", {0, 1}, TKeyboardKey(kKeyCodeDown, 0), {1, 1}},
      {"Home", {0, 3}, TKeyboardKey(kKeyCodeHome, 0), {0, 1}},
      {"End", {0, 1}, TKeyboardKey(kKeyCodeEnd, 0), {0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    for (int i = 0; i < 2; ++i) Chain(i).SelectDevice(nullptr);
    Select(c.mFrom.first, c.mFrom.second);
    EXPECT_EQ(Press(c.mKey), "");
    EXPECT_EQ(Selection(), c.mTo);
  }
}

// Control + T inserts behind the selection (at 0 with none), the first
// chain taking every sample; Shift + Control + T and Control + D need a
// selected chain; Shift + Control + R renames when the key comes up.
TEST_F(SampleFxMixerKeysTest, ChainKeysInsertDeleteDuplicateAndRename) {
  AddSamples(2);
  MakeMixer();
  const TKeyboardKey insert = Letter(u'T', kKeyModifierControl);
  const TKeyboardKey remove = Letter(u'T', kKeyModifierShift | kKeyModifierControl);
  const TKeyboardKey duplicate = Letter(u'D', kKeyModifierControl);
  EXPECT_EQ(Press(insert), "Insert sample DSP chain");
  ASSERT_EQ(Samples().DeviceChainCount(), 1);
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 0);
  for (int i = 0; i < Samples().SampleCount(); ++i) {
    EXPECT_EQ(Samples().Sample(i)->DeviceChainIndex().Value(), 0);
  }
  Chain(0).SetName(TString(u"First"));
  Select(-1, -1);
  Press(insert);
  EXPECT_EQ(ChainNames(Samples()), "FX Chain 01 First");
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 0);
  // later chains leave the samples where they were
  EXPECT_EQ(Samples().Sample(0)->DeviceChainIndex().Value(), 1);
  Draw();
  Shot("mixer-keys-after-insert");

  Select(-1, -1);
  EXPECT_EQ(Press(remove), "");
  EXPECT_EQ(Press(duplicate), "");
  EXPECT_EQ(Samples().DeviceChainCount(), 2);
  Select(1, -1);
  EXPECT_EQ(Press(duplicate), "Duplicate sample DSP chain");
  EXPECT_EQ(ChainNames(Samples()), "FX Chain 01 First #First");
  EXPECT_EQ(Press(remove), "Delete sample DSP chain");
  EXPECT_EQ(Samples().DeviceChainCount(), 2);

  Select(1, -1);
  Draw();
  const TKeyboardKey rename = Letter(u'R', kKeyModifierShift | kKeyModifierControl);
  mBindings.HandleKey(KeyBindingScopeOf<TSampleEffectsMixerView>(), rename, false, false);
  EXPECT_EQ(Row(1).Header().RenameField(), nullptr);
  mBindings.HandleKey(KeyBindingScopeOf<TSampleEffectsMixerView>(), rename, true, false);
  EXPECT_NE(Row(1).Header().RenameField(), nullptr);
  Draw();
  Shot("mixer-keys-rename");
}

// Deleting and duplicating a chain scroll the selected chain into sight;
// without a selection the keys change nothing.
TEST_F(SampleFxMixerKeysTest, DeleteAndDuplicateScrollToTheSelectedChain) {
  AddChains({{"a1"}, {"b1"}, {"c1"}, {"d1"}});
  MakeMixer();
  mpMixer->SetSize(kW, 100);
  Draw();
  TSampleEffectsMixerDeviceChainScrollerView& page = Page();
  const TKeyboardKey remove = Letter(u'T', kKeyModifierShift | kKeyModifierControl);
  const TKeyboardKey duplicate = Letter(u'D', kKeyModifierControl);
  struct TCase {
    const char* mWhat;
    int mInSight;  // the chain scrolled to first
    int mSelected;
    TKeyboardKey mKey;
    std::string mStep;
  };
  const TCase cases[] = {
      {"duplicate the first, the last in sight", 3, 0, duplicate, "Duplicate sample DSP chain"},
      {"delete the last, the first in sight", 0, 3, remove, "Delete sample DSP chain"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    Select(c.mInSight, -1);
    mpMixer->ScrollToSelectedChain();
    Draw();
    Select(c.mSelected, -1);
    EXPECT_EQ(Press(c.mKey), c.mStep);
    Draw();
    const TView& row = *Page().ChainRow(Samples().SelectedDeviceChainIndex());
    const int32_t offset = page.Rack().ScrollOffset().mY;
    EXPECT_GE(row.Position().mY, offset);
    EXPECT_LE(row.Position().mY + row.Height(), offset + page.ClipperRect().mHeight);
    mpSong->Undo();
  }
  Select(-1, -1);
  EXPECT_EQ(Press(remove), "");
  EXPECT_EQ(Press(duplicate), "");
  EXPECT_EQ(ChainNames(Samples()), "A B C D");
}

// Shift + Alt + X copies the selected chain's devices, then removes them
// in one step; Shift + Alt + V pastes them into another chain, a broken
// clipboard reported; the device keys work on single devices, Back beside
// Delete.
TEST_F(SampleFxMixerKeysTest, WholeChainAndDeviceClipboardKeys) {
  AddChains({{"a1", "a2"}, {"b1"}});
  MakeMixer();
  Select(0, -1);
  EXPECT_EQ(Press(Letter(u'X', kKeyModifierShift | kKeyModifierAlt)), "Remove All Devices");
  EXPECT_EQ(DeviceNames(Chain(0)), "");
  Select(1, -1);
  Press(Letter(u'V', kKeyModifierShift | kKeyModifierAlt));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(DeviceNames(Chain(1)), "a1 a2");
  mpSong->Undo();
  EXPECT_EQ(DeviceNames(Chain(1)), "b1");
  // a broken chain on the clipboard: the paste reports it, nothing changes
  TClipboard::SetContent(TClipboard::Find(ClipboardSlotNameOf(Chain(1).ChainClipboardClassName())),
                         VelmoraTest::ToBytes("<broken"));
  {
    VelmoraTest::TMessageRecorder messages;
    EXPECT_EQ(Press(Letter(u'V', kKeyModifierShift | kKeyModifierAlt)), "");
    ASSERT_EQ(messages.mMessages.size(), 1u);
    EXPECT_EQ(messages.mMessages[0].rfind("2: Paste failed with the error: '", 0), 0u);
  }
  EXPECT_EQ(DeviceNames(Chain(1)), "b1");
  // without a selected chain the chain keys do nothing
  Select(-1, -1);
  EXPECT_EQ(Press(Letter(u'X', kKeyModifierShift | kKeyModifierAlt)), "");
  EXPECT_EQ(DeviceNames(Chain(1)), "b1");

  AddChains({});
  Chain(1).AppendDevice(new TDelayTestDevice());
  Chain(1).AppendDevice(new TDelayTestDevice());
  ASSERT_EQ(Chain(1).DeviceCount(), 4);
  for (const TKeyboardKey& key : {TKeyboardKey(kKeyCodeDelete, 0), TKeyboardKey(kKeyCodeBack, 0)}) {
    Select(1, 1);
    EXPECT_EQ(Press(key), "Remove Device");
  }
  EXPECT_EQ(Chain(1).DeviceCount(), 2);
  // Back moved to another key: Delete still deletes, Back no more
  mBindings.CategoryByName(TString(u"Sample FX Mixer"))
      ->FindBinding(TString(u"Device"), TString(u"Delete Device (2nd)"))
      ->SetKey(TKeyboardKey(kKeyCodeInsert, 0));
  Select(1, 1);
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeBack, 0)), "");
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeDelete, 0)), "Remove Device");
  EXPECT_EQ(Chain(1).DeviceCount(), 1);
}

// The row menu shows the keys bound to its commands and follows a
// rebinding; "Copy Settings" shares the handler of "Copy Device" but shows
// the key of its own binding.
TEST_F(SampleEffectsMixerTest, TheRowMenuShowsTheBoundKeysAndFollowsARebinding) {
  TKeyboardBindings* bindings = KeyBindingsTest::NewWindowBindings(*mpWindow);
  ASSERT_NE(bindings, nullptr);
  RegisterSampleFxMixerKeyBindings(*bindings, KeyBindingScopeOf<TSampleEffectsMixerView>());
  mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  const TScopeExit noMainWindow([&] { mRig.mpPlatform->mpMainWindow = nullptr; });
  AddChains({{"a1"}});
  MakeMixer();
  Select(0, 1);
  // captions with key code/modifiers, a sub-menu's between "[" and "]"
  const auto shown = [&] {
    std::string text;
    const auto line = [&](const TMenuEntry& entry) {
      const TKeyboardKey key = entry.ShortcutKey();
      text += Utf8(entry.mCaption) + " " + std::to_string(key.KeyCode()) + "/" +
              std::to_string(key.Modifiers()) + ", ";
    };
    for (const TPtr<TMenuEntry>& entry : Row(0).ContextMenuEntries()) {
      if (!entry->HasChildren()) {
        line(*entry);
        continue;
      }
      text += Utf8(entry->mCaption) + " [ ";
      for (const TPtr<TMenuEntry>& child : entry->Children()) line(*child);
      text += "] ";
    }
    return text;
  };
  // C 13, D 14, R 28, T 30, V 32, X 34; Delete 102, Return 104;
  // Shift 1, Control 2, Alt 4
  EXPECT_EQ(shown(),
            "Cut 34/2, Copy 13/2, Paste 32/2, Delete 102/0, Rename 28/2, Bypass/Activate 104/0, "
            "Insert FX Chain 30/2, Delete FX Chain 30/3, Duplicate FX Chain 14/2, "
            "Device [ Copy Settings 13/3, Paste Settings 32/3, Init Settings 102/3, ] "
            "Device Chain [ Cut 34/5, Copy 13/5, Paste 32/5, Delete -1/0, Load... -1/0, "
            "Save As... -1/0, ] ");
  bindings->CategoryByName(TString(u"Sample FX Mixer"))
      ->FindBinding(TString(u"Device Chain"), TString(u"Insert New Chain"))
      ->SetKey(TKeyboardKey(KeyBindingsTest::LetterKeyCode(u'I'), kKeyModifierControl));
  EXPECT_NE(shown().find("Insert FX Chain 19/2"), std::string::npos);
  // the settings copy shows its own row's key, not the one of its shared handler
  bindings->CategoryByName(TString(u"Sample FX Mixer"))
      ->FindBinding(TString(u"Device"), TString(u"Copy Device Settings"))
      ->SetKey(TKeyboardKey(KeyBindingsTest::LetterKeyCode(u'K'), kKeyModifierAlt));
  EXPECT_NE(shown().find("Copy Settings 21/4"), std::string::npos);
  EXPECT_NE(shown().find("Copy 13/2"), std::string::npos);
}

// Without a mixer of the instance no binding changes or asks anything.
TEST_F(SampleEffectsMixerTest, WithoutAMixerNoBindingActs) {
  AddChains({{"a1", "a2"}, {"b1"}});
  Select(0, 1);
  ASSERT_EQ(TSampleEffectsMixerView::Instance(), nullptr);
  VelmoraTest::TDialogScript dialogs;
  for (int32_t i = 0; i < kSampleFxMixerCommandCount; ++i) {
    Gesture([&] {
      SampleEffectsMixerKeyHandler(TSampleFxMixerCommand(i))(false, false);
      SampleEffectsMixerKeyHandler(TSampleFxMixerCommand(i))(true, false);
    });
  }
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(ChainNames(Samples()), "A B");
  EXPECT_EQ(DeviceNames(Chain(0)), "a1 a2");
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 1}));
  EXPECT_TRUE(dialogs.mShown.empty());
}

// "Save DSP Chain As..." asks with the chain's one save type, no folder and
// "Untitled Device Chain"; "Load DSP Chain..." with its load types; the
// file loads into another chain as one "Load Preset" step. A cancel, a
// broken file or one of another kind leave the chain and its history.
TEST_F(SampleEffectsMixerTest, ChainPresetsAskWithTheChainsFileTypesAndLoadBackEqual) {
  AddChains({{"a1", "Reverb"}, {"b1"}});
  Chain(0).Device(2)->SetIsActive(false);
  MakeMixer();
  VelmoraTest::TDialogScript dialogs;
  const auto run = [&](TSampleFxMixerCommand command) {
    mpSong->ClearUndoHistory();
    return VelmoraTest::Gesture(*mpSong,
                                [&] { SampleEffectsMixerKeyHandler(command)(false, false); });
  };
  const std::string path = mFolder + "/wide.xvmt";
  Select(0, -1);
  dialogs.mChosenPaths = {path};
  EXPECT_EQ(run(kMixerSaveDspChainAs), "");
  ASSERT_TRUE(VelmoraTest::FileThere(path));
  Select(1, -1);
  dialogs.mChosenPaths = {path};
  EXPECT_EQ(run(kMixerLoadDspChain), "Load Preset");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(dialogs.mShown, (std::vector<std::string>{"save: Save Device Chain Preset",
                                                      "open: Load Device Chain Preset"}));
  EXPECT_EQ(dialogs.mProposedNames, (std::vector<std::string>{"Untitled Device Chain"}));
  EXPECT_EQ(dialogs.mStartFolders, (std::vector<std::string>{"", ""}));
  ASSERT_EQ(dialogs.mFilters.size(), 2u);
  EXPECT_EQ(dialogs.mFilters[0], "*.xvmt");
  std::string loadTypes;
  for (const TString& type : Chain(1).PresetFileWildcards()) {
    loadTypes += (loadTypes.empty() ? "" : ";") + Utf8(type);
  }
  EXPECT_EQ(dialogs.mFilters[1], loadTypes);
  EXPECT_NE(dialogs.mFilters[1].find("*.xvmt"), std::string::npos);
  EXPECT_EQ(DeviceNames(Chain(1)), "a1 Reverb");
  EXPECT_TRUE(Chain(1).Device(1)->IsActive());
  EXPECT_FALSE(Chain(1).Device(2)->IsActive());
  mpSong->Undo();
  EXPECT_EQ(DeviceNames(Chain(1)), "b1");

  for (const EffectsTest::TRefusedLoad& c : EffectsTest::RefusedLoads(mFolder, ".xvmt")) {
    SCOPED_TRACE(c.mWhat);
    dialogs.mShown.clear();
    dialogs.mChosenPaths = c.mPaths;
    EXPECT_EQ(run(kMixerLoadDspChain), "");
    EXPECT_FALSE(mpSong->CanUndo());
    EXPECT_EQ(DeviceNames(Chain(1)), "b1");
    EXPECT_EQ(dialogs.mShown.size(), c.mBoxes);
  }
  // a cancelled save writes nothing
  dialogs.mChosenPaths.clear();
  EXPECT_EQ(run(kMixerSaveDspChainAs), "");
  EXPECT_FALSE(VelmoraTest::FileThere(mFolder + "/Untitled Device Chain.xvmt"));
}

// ---- the rows' parts, texts, drops and the commands' table

namespace {

// A device with an external editor of its own, which it opens and closes.
class TEditorTestDevice : public TTestDevice {
 public:
  TEditorTestDevice() : TTestDevice(u"Delay") { UpdateElementName(); }
  bool HasEditor() const override { return true; }
  bool IsEditorOpen() const override { return mOpen; }
  void ShowEditor(bool show) override { mOpen = show; }
  bool mOpen = false;
};

}  // namespace

// The captions read as they should; the parts of a chain row and its
// entries have their sizes; the None row has the lamp and header alone.
TEST_F(SampleEffectsMixerTest, CaptionsRowPartsAndEntriesHaveTheirSizes) {
  AddChains({{"a1"}});
  MakeMixer();
  std::vector<std::string> captions;
  for (const TPtr<TView>& caption : mpMixer->HeaderRow().Children()) {
    captions.push_back(Utf8(static_cast<const TBackgroundView&>(*caption).Caption()));
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Send to FX", "DSP Chain", "Output"}));
  EXPECT_EQ(mpMixer->HeaderRow().Children()[1]->Height(), 18);
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  const std::vector<TMixerVolumeMeter*> meters = ViewsTest::ViewsOf<TMixerVolumeMeter>(row);
  ASSERT_EQ(meters.size(), 1u);
  const struct {
    const char* mWhat;
    const TView* mView;
    TSurfaceSize mSize;
  } parts[] = {
      {"lamp", &row.Chooser(), {18, 20}},
      {"header", &row.Header(), {96, 20}},
      {"left arrow", row.ScrollLeftButton(), {14, 20}},
      {"right arrow", row.ScrollRightButton(), {14, 20}},
      {"meter", meters[0], {8, 16}},
      {"output", row.OutputPopUp(), {110, 18}},
      {"entry", row.DeviceViews()[0].Get(), {80, 20}},
  };
  for (const auto& part : parts) {
    SCOPED_TRACE(part.mWhat);
    ASSERT_NE(part.mView, nullptr);
    EXPECT_EQ(part.mView->Size(), part.mSize);
  }
  EXPECT_EQ(row.Strip()->Height(), 20);
  // Each row is 20 pixels high with a 3-pixel margin below: the page's step.
  EXPECT_EQ(row.Height(), TSampleEffectsMixerDeviceChainScrollerView::kRowStep);
  EXPECT_EQ(row.Position().mY - Page().Row(0)->Position().mY, 23);

  TSampleEffectsMixerDeviceChainView& none = *Page().Row(0);
  EXPECT_EQ(none.Header().Size(), (TSurfaceSize{96, 20}));
  EXPECT_EQ(none.ScrollLeftButton(), nullptr);
  EXPECT_TRUE(ViewsTest::ViewsOf<TMixerVolumeMeter>(none).empty());
  EXPECT_TRUE(ViewsTest::ViewsOf<TPopUpMenu>(none).empty());
}

// Without chains the mixer says so; a song that routes into tracks adds
// its note 40 pixels lower. There a chain offers "Track" before the output
// pairs, behind a separator, and its routing -1 is that first entry.
TEST_F(SampleEffectsMixerTest, EmptyTextsAndTheTrackEntryOfARoutingSong) {
  MakeMixer();
  const auto texts = [](TView& view) {
    return DrawnTexts(kW, kH, [&](TSurface& surface) { view.Draw(surface); });
  };
  EXPECT_EQ(texts(*mpMixer), (std::vector<std::string>{"No Sample FX chains present."}));

  const TPtr<TVelmoraSong> routed(new TVelmoraSong(TVelmoraSong::kTrackRouting));
  routed->SetNumberOfInstruments(1);
  TInstrumentSampleGenerator& generator =
      static_cast<TVelmoraInstrument&>(*routed->Instrument(0)).SampleGenerator();
  while (generator.DeviceChainCount() > 0) generator.DeleteDeviceChain(0);
  const TPtr<TSampleEffectsMixerView> mixer(new TSampleEffectsMixerView(nullptr, routed.Get()));
  mixer->SetSize(kW, kH);
  const TPtr<SkinRig::TTextSurface> surface = SkinRig::MakeTextSurface(kW, kH);
  mixer->Draw(*surface);
  ASSERT_EQ(surface->mTexts.size(), 2u);
  const auto yOf = [](const std::string& text) { return std::stoi(text.substr(text.find(',') + 1)); };
  EXPECT_EQ(yOf(surface->mTexts[1]) - yOf(surface->mTexts[0]), 40);
  EXPECT_EQ(texts(*mixer)[1],
            "(NB: Instruments with DSP chains can, like plugins, only be played back in one track "
            "at any given time.)");

  generator.InsertDeviceChain(0);
  mixer->Refresh();
  TSampleEffectsMixerDeviceChainView& row = *mixer->CurrentPage()->ChainRow(0);
  TSampleFilterDeviceChain& chain = *generator.SampleDeviceChain(0);
  EXPECT_TRUE(mixer->Pages().IsVisible());
  EXPECT_TRUE(texts(*mixer).empty());
  EXPECT_TRUE(row.OutputPopUp()->HasSeparatorAfterFirst());
  const TStringList& entries = row.OutputPopUp()->Names();
  ASSERT_GE(entries.Count(), 1);
  EXPECT_EQ(Utf8(entries[0]), "Track");
  EXPECT_EQ(entries.Count(), chain.RoutingTargetNames().Count());
  EXPECT_EQ(chain.RoutingIndex(), -1);
  EXPECT_EQ(row.OutputChoice(), 0);
  row.SetOutputChoice(2);
  EXPECT_EQ(chain.RoutingIndex(), 1);
  EXPECT_EQ(row.OutputChoice(), 2);
}

// "Empty FX chain" shows over the strip of a chain without user devices
// and goes when a device comes.
TEST_F(SampleEffectsMixerTest, EmptyChainTextGoesWhenADeviceComes) {
  AddChains({{}});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  const auto overlay = [&] {
    return DrawnTexts(kW, kH, [&](TSurface& surface) { row.DrawOverlay(surface); });
  };
  EXPECT_EQ(overlay(), (std::vector<std::string>{"Empty FX chain"}));
  Gesture([&] { Chain(0).AppendDevice(new TDelayTestDevice()); });
  EXPECT_EQ(row.DeviceViews().Count(), 1);
  EXPECT_FALSE(row.ShowsEmptyText());
  EXPECT_TRUE(overlay().empty());
  mpSong->Undo();
  EXPECT_EQ(overlay(), (std::vector<std::string>{"Empty FX chain"}));
}

// The three marks of an entry: the selected one outlined in the selection
// colour, an incoming link tinted, an outgoing link framed by dots.
TEST_F(SampleEffectsMixerTest, EntriesShowTheThreeHighlightKinds) {
  AddChains({{"a1", "a2", "a3", "a4"}});
  MakeMixer();
  // The model sets the links anew when the selection changes.
  Select(0, 1);
  Chain(0).Device(2)->LinkTypeObservable().SetValue(TFilterDevice::kLinkIncoming);
  Chain(0).Device(3)->LinkTypeObservable().SetValue(TFilterDevice::kLinkOutgoing);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  const TList<TPtr<TSampleEffectsMixerDeviceView>>& entries = Row(0).DeviceViews();
  const TColor mark = entries[0]->SelectionBackColor();
  // Each entry's pixels along its mark's top edge, and one left of its text.
  const auto topEdge = [&](int entry) {
    const TRect rect = entries[entry]->AbsoluteRect();
    std::vector<TColor> row;
    for (int x = rect.mX + 4; x < rect.mX + rect.mWidth - 4; ++x) row.push_back(surface->Pixel({x, rect.mY + 1}));
    return row;
  };
  const auto inside = [&](int entry) {
    const TRect rect = entries[entry]->AbsoluteRect();
    return surface->Pixel({rect.mX + 6, rect.mY + rect.mHeight / 2});
  };
  const auto count = [&](const std::vector<TColor>& row) {
    return std::count(row.begin(), row.end(), mark);
  };
  const std::vector<TColor> selected = topEdge(0);
  EXPECT_EQ(count(selected), long(selected.size()));
  EXPECT_EQ(count(topEdge(3)), 0);
  // The outgoing link's dots: every other pair of pixels.
  const std::vector<TColor> dotted = topEdge(2);
  EXPECT_GT(count(dotted), long(dotted.size()) / 3);
  EXPECT_LT(count(dotted), long(dotted.size()) * 2 / 3);
  // The incoming link: a half-strong outline over a tint.
  EXPECT_EQ(count(topEdge(1)), 0);
  EXPECT_NE(topEdge(1), topEdge(3));
  EXPECT_NE(inside(1), inside(3));
  EXPECT_EQ(inside(0), inside(3));
  Shot("mixer-entry-marks");
}

// Chain drops name their steps: a move of two swaps is one "Swap sample
// DSP chains" step of the gesture, undone at once; a copy is one duplicate.
// A chain of another instrument is ignored.
TEST_F(SampleEffectsMixerTest, ChainDropsNameTheirStepsAndIgnoreForeignChains) {
  AddChains({{}, {}, {}});
  MakeMixer();
  const auto drop = [&](TDragContent* content, int32_t index, int32_t operation) {
    return VelmoraTest::Gesture(*mpSong, [&] {
      Page().SetChainDropIndex(index);
      Page().OnDrop(0, 0, content, operation);
    });
  };
  const TPtr<TDragContent> first(new TSampleFilterDeviceChainDragContent(&Page(), &Chain(0)));
  EXPECT_EQ(drop(first.Get(), 3, kDragMove), "Swap sample DSP chains");
  EXPECT_EQ(ChainNames(Samples()), "B C A");
  EXPECT_EQ(Steps(), 1);
  mpSong->Undo();
  EXPECT_EQ(ChainNames(Samples()), "A B C");
  EXPECT_EQ(drop(first.Get(), 1, kDragCopy), "Duplicate sample DSP chain");
  EXPECT_EQ(ChainNames(Samples()), "A #A B C");

  mpSong->InsertInstrument(1, false);
  mpSong->SetSelectedInstrumentIndex(0);
  TInstrumentSampleGenerator& other =
      static_cast<TVelmoraInstrument&>(*mpSong->Instrument(1)).SampleGenerator();
  if (other.DeviceChainCount() == 0) other.InsertDeviceChain(0);
  mpSong->ClearUndoHistory();
  const TPtr<TDragContent> foreign(
      new TSampleFilterDeviceChainDragContent(&Page(), other.SampleDeviceChain(0)));
  for (const int32_t operation : {kDragMove, kDragCopy}) {
    EXPECT_EQ(drop(foreign.Get(), 1, operation), "");
  }
  EXPECT_EQ(ChainNames(Samples()), "A #A B C");
  EXPECT_EQ(other.DeviceChainCount(), 1);
  EXPECT_EQ(Steps(), 0);
}

// Device drops: a new device gets its dropped preset (one that is gone is
// reported) and comes in one "Insert Device" step, selected; moves and
// copies from another row name their steps; a device the chain refuses is
// not taken; a chain preset file loads as "Load Preset", other files not.
TEST_F(SampleEffectsMixerTest, DropsOfNewDevicesPresetsAndChainFiles) {
  AddChains({{"a1", "a2"}, {"b1"}});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  const auto right = [&] {
    const TRect last = row.DeviceViews().Last()->AbsoluteRect();
    return last.mX + last.mWidth + 100;
  };
  const int32_t left = row.DeviceViews()[0]->AbsoluteRect().mX + 2;
  const auto drop = [&](TSampleEffectsMixerDeviceChainView& target, int32_t x, TDragContent* content,
                        int32_t operation) {
    return VelmoraTest::Gesture(*mpSong, [&] { target.OnDrop(x, 0, content, operation); });
  };

  VelmoraTest::TMessageRecorder messages;
  const TPtr<TFilterDevice> made(new TReverbTestDevice());
  const TPtr<TDragContent> created(new TNewFilterDeviceDragContent(
      &Page(), made.Get(),
      TNewFilterDeviceDragContent::TPresetReference{TString(u"Gone"), TString(u"Bundled Content")},
      TDragContent::TDragImages()));
  ASSERT_TRUE(row.CanAcceptDrop(0, 0, created.Get(), kDragMove));
  EXPECT_EQ(drop(row, right(), created.Get(), kDragMove), "Insert Device");
  EXPECT_EQ(DeviceNames(Chain(0)), "a1 a2 Reverb");
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 3}));
  ASSERT_FALSE(messages.mMessages.empty());
  EXPECT_EQ(messages.mMessages.back().find("2: Preset 'Gone' does not or no longer exist"), 0u);
  EXPECT_EQ(row.DeviceDropIndex(), -1);

  // A preset that is there sets the device's values.
  const TPtr<TTestDevice> turned(new TDelayTestDevice());
  turned->mpLevel->SetValue(0.9f);
  const TPtr<TDragContent> initialised(new TNewFilterDeviceDragContent(
      &Page(), turned.Get(),
      TNewFilterDeviceDragContent::TPresetReference{TString(u"Init"), TString(u"Bundled Content")},
      TDragContent::TDragImages()));
  EXPECT_EQ(drop(row, right(), initialised.Get(), kDragMove), "Insert Device");
  EXPECT_FLOAT_EQ(turned->mpLevel->Value(), 0.25f);
  EXPECT_EQ(Utf8(turned->SelectedPresetName()), "Init");
  mpSong->Undo();
  EXPECT_EQ(DeviceNames(Chain(0)), "a1 a2 Reverb");

  const TPtr<TDragContent> b1(new TExistingFilterDeviceDragContent(&Page(), Chain(1).Device(1), {}));
  EXPECT_EQ(drop(row, left, b1.Get(), kDragCopy), "Copy DSP Device in Song");
  EXPECT_EQ(DeviceNames(Chain(0)), "b1 a1 a2 Reverb");
  EXPECT_EQ(drop(row, right(), b1.Get(), kDragMove), "Move DSP Device in Song");
  EXPECT_EQ(DeviceNames(Chain(0)), "b1 a1 a2 Reverb b1");
  EXPECT_EQ(DeviceNames(Chain(1)), "");
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 5}));

  const TPtr<TFilterDevice> unlisted(new TMixerTestDevice());
  const TPtr<TDragContent> refused(
      new TNewFilterDeviceDragContent(&Page(), unlisted.Get(), {}, TDragContent::TDragImages()));
  EXPECT_FALSE(row.CanAcceptDrop(0, 0, refused.Get(), kDragMove));

  VelmoraTest::TDialogScript dialogs;
  const std::string preset = mFolder + "/two.xvmt";
  dialogs.mChosenPaths = {preset};
  Select(0, -1);
  mpMixer->SaveDeviceChainAs();
  ASSERT_TRUE(VelmoraTest::FileThere(preset));
  const std::string other = mFolder + "/two.txt";
  std::ofstream(other) << "not a chain";
  const auto files = [&](const std::vector<std::string>& paths) {
    TList<TString> list;
    for (const std::string& path : paths) list.Append(VelmoraTest::Text(path));
    return TPtr<TDragContent>(new TFileDragContent(&Page(), list, TDragContent::TDragImages()));
  };
  const TPtr<TDragContent> text = files({other});
  EXPECT_FALSE(Row(1).CanAcceptDrop(0, 0, text.Get(), kDragMove));
  const TPtr<TDragContent> file = files({other, preset});
  ASSERT_TRUE(Row(1).CanAcceptDrop(0, 0, file.Get(), kDragMove));
  EXPECT_EQ(drop(Row(1), 0, file.Get(), kDragMove), "Load Preset");
  EXPECT_EQ(DeviceNames(Chain(1)), "b1 a1 a2 Reverb b1");
  mpSong->Undo();
  EXPECT_EQ(DeviceNames(Chain(1)), "");
}

// The device commands in turn on one chain: the selection before, the
// devices and the selection after, and the step each leaves.
TEST_F(SampleEffectsMixerTest, DeviceCommandsTable) {
  AddChains({{"a1", "a2", "a3"}, {"b1", "b2"}});
  MakeMixer();
  mpMixer->SetNamePrompt([](const TString&, const TString&) { return TString(u"Renamed"); });
  using TMixer = TSampleEffectsMixerView;
  // The fixed mixer device is neither copied nor moved.
  Select(0, 0);
  Gesture([&] {
    mpMixer->CopySelectedDevice();
    mpMixer->MoveSelectedDeviceLeft();
  });
  EXPECT_FALSE(Chain(0).CanPasteDevice());
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(DeviceNames(Chain(0)), "a1 a2 a3");
  const struct {
    const char* mName;
    std::pair<int, int> mFrom;
    void (TMixer::*mCommand)();
    const char* mDevices;
    std::pair<int, int> mTo;
    const char* mStep;
  } cases[] = {
      {"Cut Device", {0, 2}, &TMixer::CutSelectedDevice, "a1 a3", {0, 2}, "Remove Device"},
      {"Insert Device behind the selected", {0, 1}, &TMixer::PasteDevice, "a1 a2 a3", {0, 2},
       "Paste New Device"},
      {"Insert Device without a selection appends", {0, -1}, &TMixer::PasteDevice, "a1 a2 a3 a2",
       {0, 4}, "Paste New Device"},
      {"Delete Device on the last selects the new last", {0, 4}, &TMixer::DeleteSelectedDevice,
       "a1 a2 a3", {0, 3}, "Remove Device"},
      {"Move Device Left", {0, 3}, &TMixer::MoveSelectedDeviceLeft, "a1 a3 a2", {0, 2}, nullptr},
      {"Move Device Right", {0, 1}, &TMixer::MoveSelectedDeviceRight, "a3 a1 a2", {0, 2}, nullptr},
      {"Rename Device", {0, 1}, &TMixer::RenameSelectedDevice, "Renamed a1 a2", {0, 1}, nullptr},
      {"Bypass/Activate Device", {0, 2}, &TMixer::ToggleSelectedDeviceBypass, "Renamed a1 a2",
       {0, 2}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    for (int i = 0; i < 2; ++i) Chain(i).SelectDevice(nullptr);
    Select(c.mFrom.first, c.mFrom.second);
    mpSong->ClearUndoHistory();
    const std::string step = VelmoraTest::Gesture(*mpSong, [&] { (mpMixer.Get()->*c.mCommand)(); });
    EXPECT_EQ(DeviceNames(Chain(0)), c.mDevices);
    EXPECT_EQ(Selection(), c.mTo);
    EXPECT_EQ(Steps(), 1);
    if (c.mStep) {
      EXPECT_EQ(step, c.mStep);
    }
    EXPECT_EQ(Row(0).DeviceViews().Count(), Chain(0).DeviceCount() - 1);
  }
  EXPECT_FALSE(Chain(0).Device(2)->IsActive());

  // "Move Down" on the last chain keeps the chain and the position.
  Select(1, 2);
  mpMixer->MoveDeviceSelection(TMixer::kMoveDown);
  EXPECT_EQ(Selection(), (std::pair<int, int>{1, 2}));

  // "Open Editor" opens and closes a device's own editor, without a step;
  // the menu offers it only for such a device.
  TEditorTestDevice* editor = new TEditorTestDevice();
  Chain(1).AppendDevice(editor);
  mpSong->ClearUndoHistory();
  Select(1, 3);
  EXPECT_EQ(DescribeMenu(Row(1).ContextMenuEntries())[6], "Open External Editor");
  Gesture([&] { mpMixer->ToggleSelectedDeviceEditor(); });
  EXPECT_TRUE(editor->mOpen);
  Gesture([&] { mpMixer->ToggleSelectedDeviceEditor(); });
  EXPECT_FALSE(editor->mOpen);
  EXPECT_EQ(Steps(), 0);
  Select(1, 1);
  EXPECT_EQ(DescribeMenu(Row(1).ContextMenuEntries())[6], "| Insert FX Chain");
}

// A favourite whose device the chain does not take (its type unlisted as
// an effect) warns and inserts nothing, no step.
TEST_F(SampleEffectsMixerTest, AFavouriteTheChainRefusesWarnsAndInsertsNothing) {
  TList<TFilterDeviceFactory::TDeviceInfo> records;
  TFilterDeviceFactory::TDeviceInfo odd =
      Record(u"Odd Mixer", u"TOddRecordDevice", [] { return TPtr<TFilterDevice>(new TMixerTestDevice()); });
  odd.mIsFavourite = true;
  records.Append(odd);
  TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(u"Audio/Effects"));
  AddChains({{"a1"}});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  EXPECT_EQ(DescribeMenu(row.ContextMenuEntries()).back(), "| Add Favorites [ Odd Mixer ]");
  Select(0, 1);
  VelmoraTest::TMessageRecorder messages;
  Gesture([&] { row.AddFavoriteDevice(0); });
  EXPECT_EQ(messages.mMessages,
            (std::vector<std::string>{"1: Can not add this device into this type of FX chain."}));
  EXPECT_EQ(DeviceNames(Chain(0)), "a1");
  EXPECT_EQ(Selection(), (std::pair<int, int>{0, 1}));
  EXPECT_EQ(Steps(), 0);
}

namespace {

uint64_t gMixerArrowClock = 1000;
uint64_t MixerArrowClock() { return gMixerArrowClock; }

}  // namespace

// Held over an arrow during a drag, the strip moves 80 pixels every 300 ms
// of the dispatch clock, not sooner.
TEST_F(SampleEffectsMixerTest, TheArrowTimerTicksEvery300Milliseconds) {
  TTimerDispatcher::Create(false);
  const TScopeExit noTimers([] { TTimerDispatcher::Destroy(); });
  TTimerDispatcher::Instance()->SetClock(&MixerArrowClock);
  const auto tick = [](uint64_t milliseconds) {
    gMixerArrowClock += milliseconds;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  };
  std::vector<const char*> many(20, "d");
  AddChains({many});
  MakeMixer();
  TSampleEffectsMixerDeviceChainView& row = Row(0);
  TScrollableContentView& strip = *row.Strip()->ContentView();
  const TPtr<TDragContent> drag(new TExistingFilterDeviceDragContent(&Page(), Chain(0).Device(1), {}));
  SetDragContent(drag.Get());
  Mouse(kMouseMove, CentreOf(*row.ScrollRightButton()));
  const TRect visible = row.Strip()->ClipperRect();
  row.OnDragOver(visible.mX + 10, visible.mY + 5, drag.Get());
  tick(299);
  EXPECT_EQ(strip.ScrollOffset().mX, 0);
  tick(1);
  EXPECT_EQ(strip.ScrollOffset().mX, 80);
  tick(150);
  EXPECT_EQ(strip.ScrollOffset().mX, 80);
  tick(150);
  EXPECT_EQ(strip.ScrollOffset().mX, 160);
  SetDragContent(nullptr);
  row.OnDragCancelled(drag.Get());
  tick(600);
  EXPECT_EQ(strip.ScrollOffset().mX, 160);
}

}  // namespace velmora
