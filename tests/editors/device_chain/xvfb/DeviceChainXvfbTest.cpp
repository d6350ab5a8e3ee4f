#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/DspChainKeyBindings.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceListView.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/NodeListTestSupport.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using DeviceViewTest::TDeviceScene;
using DeviceViewTest::TScopedViewFactory;
using VelmoraTest::DeviceNames;
using VelmoraTest::LastStepName;
using VelmoraTest::RowShowing;
using WidgetsXvfbTest::TWidgetsWindowFixture;

// A chain of four minimised test devices in a 900 x 300 window, with a
// device browser of two plug-in records below it.
class DeviceChainXvfbTest : public TWidgetsWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    mFactory.emplace();
    StartWindow(TSurfaceSize{900, 300}, &mScene->Document(), "device-chain-x11-");
    TList<TFilterDeviceFactory::TDeviceInfo> records;
    for (const char16_t* name : {u"Plate", u"Room"}) {
      TFilterDeviceFactory::TDeviceInfo record;
      record.mCategory = TString(u"Audio/Effects/VST");
      record.mDisplayName = record.mPath = record.mFamily = record.mAlias = TString(name);
      record.mCreator = [] { return TPtr<TFilterDevice>(new TReverbTestDevice()); };
      records.Append(record);
    }
    TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(u"Audio/Effects/VST"));
    for (int i = 0; i < 4; ++i) {
      TFilterDevice* device = mScene->Add(TPtr<TDelayTestDevice>(new TDelayTestDevice()));
      device->IsMaximizedObservable().SetValue(false);
    }
    mpChainView = new TFilterDeviceChainView(&mScene->Chain());
    mpChainView->SetPosition(10, 10);
    mpChainView->SetSize(880, 146);
    mpFrame->AddChild(mpChainView);
    mpBrowser = new TFilterDeviceListView(TString(u"Audio/Effects"), nullptr, nullptr);
    mpBrowser->SetPosition(10, 170);
    mpBrowser->SetSize(200, 120);
    mpFrame->AddChild(mpBrowser);
    mpChainView->SetOwnerView(mpBrowser.Get());
    ShowWithPointerAt(TPoint{600, 200});
  }
  void TearDown() override {
    if (!mScene) return;
    CancelDrag();
    mpFrame->RemoveChild(mpChainView.Get());
    mpFrame->RemoveChild(mpBrowser.Get());
    mpChainView.Reset();
    mpBrowser.Reset();
    StopWindow();
    mFactory.reset();
    mScene.reset();
  }
  // A window point in the device's view at the fraction of its width.
  TPoint PointIn(int index, float fraction) const {
    const TRect rect = mpChainView->Content()->DeviceViews()[index]->AbsoluteRect();
    return TPoint{rect.mX + int32_t(fraction * float(rect.mWidth)), rect.mY + 80};
  }
  // Presses at the point and moves in steps to the target, holding.
  void PressAndMove(const TPoint& from, const TPoint& to) {
    MoveTo(from);
    Frame(10);
    Button(1, true);
    Frame(0);
    for (int step = 1; step <= 4; ++step) {
      MoveTo(from.mX + (to.mX - from.mX) * step / 4, from.mY + (to.mY - from.mY) * step / 4);
      Frame(10);
    }
  }
  std::string LastStep() { return LastStepName(mScene->Document()); }

  std::optional<TDeviceScene> mScene;
  std::optional<TScopedViewFactory> mFactory;
  TPtr<TFilterDeviceChainView> mpChainView;
  TPtr<TFilterDeviceListView> mpBrowser;
};

TEST_F(DeviceChainXvfbTest, ADeviceDraggedInsideTheChainMovesAsSwapSteps) {
  TTestChain& chain = mScene->Chain();
  const std::vector<std::string> before = DeviceNames(chain);
  TFilterDevice* fourth = chain.Device(3);
  TFilterDeviceChainContentView& content = *mpChainView->Content();
  PressAndMove(PointIn(3, 0.5f), PointIn(1, 0.25f));
  ASSERT_TRUE(IsDragging());
  ASSERT_TRUE(WaitUntil([&] { return Settle(), content.DropMarker()->IsVisible(); }));
  EXPECT_EQ(content.DropPositionState().mIndex, 1);
  Screenshot("drag-with-marker");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Settle(), !IsDragging(); }));
  Frame(10);
  EXPECT_EQ(chain.IndexOfDevice(fourth), 1);
  EXPECT_EQ(LastStep(), "Swap Devices");
  EXPECT_FALSE(content.DropMarker()->IsVisible());
  EXPECT_EQ(content.DeviceViews()[1]->Device(), fourth);
  // The drag was one step.
  mScene->Document().Undo();
  EXPECT_EQ(DeviceNames(chain), before);
}

TEST_F(DeviceChainXvfbTest, ABrowserEntryDroppedIntoTheChainIsOneInsertStep) {
  TTestChain& chain = mScene->Chain();
  const int32_t room = RowShowing(*mpBrowser, "Room");
  ASSERT_NE(room, -1);
  const TRect source = mpBrowser->RowRect(room);
  PressAndMove(TPoint{source.mX + 20, source.mY + source.mHeight / 2}, PointIn(2, 0.75f));
  ASSERT_TRUE(IsDragging());
  ASSERT_TRUE(WaitUntil([&] { return Settle(), mpChainView->Content()->DropMarker()->IsVisible(); }));
  EXPECT_EQ(mpChainView->Content()->DropPositionState().mIndex, 3);
  Screenshot("new-device-over-chain");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Settle(), !IsDragging(); }));
  Frame(10);
  ASSERT_EQ(chain.DeviceCount(), 5);
  TFilterDevice* made = chain.Device(3);
  EXPECT_NE(dynamic_cast<TReverbTestDevice*>(made), nullptr);
  EXPECT_EQ(LastStep(), "Insert Device");
  ASSERT_NE(mpChainView->Content()->DeviceViewOf(chain.Device(3)), nullptr);
  Screenshot("new-device-inserted");
  mScene->Document().Undo();
  EXPECT_EQ(chain.DeviceCount(), 4);
  EXPECT_EQ(mpChainView->Content()->DeviceViewOf(made), nullptr);
}

TEST_F(DeviceChainXvfbTest, AClickOnAStarMakesAFavourite) {
  TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
  factory.SetFavouriteHandler(TString(u"Audio/Effects/VST"),
                              [](const TFilterDeviceFactory::TDeviceInfo&, bool, const TString&,
                                 const TFilterDeviceFactory::TDeviceInfo::TPresetInfo&) {
                                return true;
                              });
  // The stars show once a handler takes them.
  mpBrowser->RebuildRows();
  const int32_t room = RowShowing(*mpBrowser, "Room");
  ASSERT_NE(room, -1);
  const TRect rect = mpBrowser->RowRect(room);
  Click(TPoint{rect.mX + rect.mWidth - 6, rect.mY + rect.mHeight / 2});
  ASSERT_TRUE(WaitUntil([&] {
    Settle();
    return mpBrowser->ItemCount() > 0 && mpBrowser->NodeAtRow(0)->DisplayText() == u"Favorites";
  }));
  Frame(10);
  // The entry stays selected below the new group.
  ASSERT_TRUE(mpBrowser->HasSingleSelection());
  EXPECT_EQ(mpBrowser->SelectedIndex(), room + 2);
  Screenshot("browser-favourites");
}

TEST_F(DeviceChainXvfbTest, KeysDeleteAndMoveTheSelectedDeviceAsOneStepEach) {
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  mpWindow->ResetKeyBindings();
  SetWindowKeyBindingsCreator(nullptr);
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  RegisterDspChainKeyBindings(*bindings);
  bindings->RemoveInvalidBindings();
  TTestChain& chain = mScene->Chain();
  const std::vector<std::string> before = DeviceNames(chain);
  // a click on the second device selects it and focuses the chain, the
  // focus not locked to the middle frame
  TBaseViewsPrefs::Instance()->mLockFocusToMiddleFrame.SetValue(false);
  Click(PointIn(1, 0.5f));
  Frame(10);
  ASSERT_TRUE(WaitUntil([&] { return Settle(), HasKeyboardFocus(mpChainView.Get()); }));
  ASSERT_EQ(chain.SelectedDeviceIndex(), 1);
  mScene->Document().ClearUndoHistory();
  TFilterDevice* second = chain.Device(1);

  Stroke(XK_Delete);
  Frame(10);
  EXPECT_EQ(chain.DeviceCount(), 3);
  EXPECT_EQ(chain.IndexOfDevice(second), -1);
  EXPECT_EQ(LastStep(), "Remove Device");
  Screenshot("key-deleted");
  mScene->Document().Undo();
  EXPECT_FALSE(mScene->Document().CanUndo());
  EXPECT_EQ(DeviceNames(chain), before);

  // Alt + Control + Right moves it one place on
  chain.SelectDevice(chain.Device(1));
  second = chain.Device(1);
  Key(KeyCodeOfSymbol(XK_Control_L), true);
  Pump();
  Stroke(XK_Right, XK_Alt_L);
  Key(KeyCodeOfSymbol(XK_Control_L), false);
  Pump();
  Frame(10);
  EXPECT_EQ(chain.IndexOfDevice(second), 2);
  EXPECT_EQ(LastStep(), "Swap Devices");
  Screenshot("key-moved");
  mScene->Document().Undo();
  EXPECT_FALSE(mScene->Document().CanUndo());
  EXPECT_EQ(DeviceNames(chain), before);
}

// A song's instrument with one sample effect chain of two devices behind
// its fixed mixer, in a 900 x 300 window over a browser whose "Room"
// makes a device the chain takes.
class SampleChainXvfbTest : public TWidgetsWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    mScene.emplace();
    mFactory.emplace();
    const TPtr<TFilterDevice> probe(new TReverbTestDevice());
    TList<TFilterDeviceFactory::TDeviceInfo> records;
    TFilterDeviceFactory::TDeviceInfo record;
    record.mCategory = TString(u"Audio/Effects/VST");
    record.mTypeName = TFilterDevice::ClassNameOf(probe.Get());
    record.mDisplayName = record.mPath = record.mFamily = record.mAlias = TString(u"Room");
    record.mCreator = [] { return TPtr<TFilterDevice>(new TReverbTestDevice()); };
    records.Append(record);
    TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(u"Audio/Effects/VST"));
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfInstruments(1);
    TInstrumentSampleGenerator& samples =
        dynamic_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).SampleGenerator();
    if (samples.DeviceChainCount() == 0) samples.InsertDeviceChain(0);
    mpChain = samples.SampleDeviceChain(0);
    for (int i = 0; i < 2; ++i) {
      const TPtr<TFilterDevice> reverb(new TReverbTestDevice());
      reverb->IsMaximizedObservable().SetValue(false);
      mpChain->InsertDevice(reverb.Get(), mpChain->DeviceCount());
    }
    mpChain->Device(0)->IsMaximizedObservable().SetValue(false);
    mpSong->ClearUndoHistory();
    StartWindow(TSurfaceSize{900, 300}, mpSong.Get(), "sample-chain-x11-");
    mpChainView = new TFilterDeviceChainView(mpChain);
    mpChainView->SetPosition(10, 10);
    mpChainView->SetSize(880, 146);
    mpFrame->AddChild(mpChainView);
    mpBrowser = new TFilterDeviceListView(TString(u"Audio/Effects"), nullptr, nullptr);
    mpBrowser->SetPosition(10, 170);
    mpBrowser->SetSize(200, 120);
    mpFrame->AddChild(mpBrowser);
    mpChainView->SetOwnerView(mpBrowser.Get());
    ShowWithPointerAt(TPoint{600, 200});
  }
  void TearDown() override {
    if (!mScene) return;
    CancelDrag();
    mpFrame->RemoveChild(mpChainView.Get());
    mpFrame->RemoveChild(mpBrowser.Get());
    mpChainView.Reset();
    mpBrowser.Reset();
    StopWindow();
    mpChain = nullptr;
    mpSong = nullptr;
    mFactory.reset();
    mScene.reset();
  }

  std::optional<TDeviceScene> mScene;
  std::optional<TScopedViewFactory> mFactory;
  TPtr<TVelmoraSong> mpSong;
  TSampleFilterDeviceChain* mpChain = nullptr;
  TPtr<TFilterDeviceChainView> mpChainView;
  TPtr<TFilterDeviceListView> mpBrowser;
};

TEST_F(SampleChainXvfbTest, ABrowserEntryDroppedOnASampleChainIsOneInsertStepOfTheSong) {
  ASSERT_EQ(mpChain->DeviceCount(), 3);
  TFilterDevice* mixer = mpChain->Device(0);
  const int32_t room = RowShowing(*mpBrowser, "Room");
  ASSERT_NE(room, -1);
  const TRect source = mpBrowser->RowRect(room);
  // Onto the right half of the first effect: behind it.
  const TRect first = mpChainView->Content()->DeviceViews()[1]->AbsoluteRect();
  const TPoint from{source.mX + 20, source.mY + source.mHeight / 2};
  const TPoint to{first.mX + first.mWidth * 3 / 4, first.mY + 80};
  MoveTo(from);
  Frame(10);
  Button(1, true);
  Frame(0);
  for (int step = 1; step <= 4; ++step) {
    MoveTo(from.mX + (to.mX - from.mX) * step / 4, from.mY + (to.mY - from.mY) * step / 4);
    Frame(10);
  }
  ASSERT_TRUE(IsDragging());
  ASSERT_TRUE(WaitUntil([&] { return Settle(), mpChainView->Content()->DropMarker()->IsVisible(); }));
  EXPECT_EQ(mpChainView->Content()->DropPositionState().mIndex, 2);
  Screenshot("drag-with-marker");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Settle(), !IsDragging(); }));
  Frame(10);
  ASSERT_EQ(mpChain->DeviceCount(), 4);
  TFilterDevice* made = mpChain->Device(2);
  EXPECT_NE(dynamic_cast<TReverbTestDevice*>(made), nullptr);
  EXPECT_EQ(mpChain->Device(0), mixer);
  EXPECT_EQ(LastStepName(*mpSong), "Insert Device");
  EXPECT_NE(mpChainView->Content()->DeviceViewOf(made), nullptr);
  Screenshot("inserted");
  mpSong->Undo();
  EXPECT_EQ(mpChain->DeviceCount(), 3);
  EXPECT_EQ(mpChainView->Content()->DeviceViewOf(made), nullptr);
  EXPECT_FALSE(mpSong->CanUndo());
}

}  // namespace

}  // namespace velmora
