#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/DspChainKeyBindings.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceListView.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/keybindings/KeyBindingTableCheck.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/NodeListTestSupport.h"
#include "gui/widgets/SwitchButton.h"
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

// A chain view over a device browser of "Audio/Effects" in a 900 x 300
// window, with the device views' statics and factory.
class TChainAndBrowserFixture : public TWidgetsWindowFixture {
 protected:
  void StartScene() {
    mScene.emplace();
    mFactory.emplace();
  }
  // The plug-in records of the names, each making a reverb test device.
  static void RegisterReverbRecords(std::initializer_list<const char16_t*> names) {
    const TPtr<TFilterDevice> probe(new TReverbTestDevice());
    TList<TFilterDeviceFactory::TDeviceInfo> records;
    for (const char16_t* name : names) {
      TFilterDeviceFactory::TDeviceInfo record;
      record.mCategory = TString(u"Audio/Effects/VST");
      record.mTypeName = TFilterDevice::ClassNameOf(probe.Get());
      record.mDisplayName = record.mPath = record.mFamily = record.mAlias = TString(name);
      record.mCreator = [] { return TPtr<TFilterDevice>(new TReverbTestDevice()); };
      records.Append(record);
    }
    TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(u"Audio/Effects/VST"));
  }
  // The chain's view at the top, the browser below it, shown.
  void ShowChainAndBrowser(TFilterDeviceContainer* chain) {
    mpChainView = new TFilterDeviceChainView(chain);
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
  void StopScene() {
    CancelDrag();
    mpFrame->RemoveChild(mpChainView.Get());
    mpFrame->RemoveChild(mpBrowser.Get());
    mpChainView.Reset();
    mpBrowser.Reset();
    StopWindow();
  }
  // A window point in the device's view at the fraction of its width.
  TPoint PointIn(int index, float fraction) const {
    const TRect rect = mpChainView->Content()->DeviceViews()[index]->AbsoluteRect();
    return TPoint{rect.mX + int32_t(fraction * float(rect.mWidth)), rect.mY + 80};
  }
  // The middle of the browser's row showing the text, 20 from its left.
  TPoint BrowserRow(const std::string& text) const {
    const int32_t row = RowShowing(*mpBrowser, text);
    EXPECT_NE(row, -1) << text;
    const TRect rect = mpBrowser->RowRect(row);
    return TPoint{rect.mX + 20, rect.mY + rect.mHeight / 2};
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

  std::optional<TDeviceScene> mScene;
  std::optional<TScopedViewFactory> mFactory;
  TPtr<TFilterDeviceChainView> mpChainView;
  TPtr<TFilterDeviceListView> mpBrowser;
};

// A chain of four minimised test devices, with a device browser of two
// plug-in records below it.
class DeviceChainXvfbTest : public TChainAndBrowserFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    StartScene();
    StartWindow(TSurfaceSize{900, 300}, &mScene->Document(), "device-chain-x11-");
    RegisterReverbRecords({u"Plate", u"Room"});
    for (int i = 0; i < 4; ++i) {
      TFilterDevice* device = mScene->Add(TPtr<TDelayTestDevice>(new TDelayTestDevice()));
      device->IsMaximizedObservable().SetValue(false);
    }
    ShowChainAndBrowser(&mScene->Chain());
  }
  void TearDown() override {
    if (!mScene) return;
    StopScene();
    mFactory.reset();
    mScene.reset();
  }
  std::string LastStep() { return LastStepName(mScene->Document()); }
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

// With animations on, a device dragged to another place slides there
// over the frames of the test's clock, a step each frame, never past it.
TEST_F(DeviceChainXvfbTest, ADroppedDeviceSlidesToItsPlaceOverFrames) {
  struct TScopedTimers {
    TScopedTimers() {
      TTimerDispatcher::Create(false);
      TTimerDispatcher::Instance()->SetClock(&HandlersTest::TestClock);
    }
    ~TScopedTimers() { TTimerDispatcher::Destroy(); }
  } timers;
  TTestChain& chain = mScene->Chain();
  TFilterDevice* fourth = chain.Device(3);
  TFilterDeviceChainContentView& content = *mpChainView->Content();
  TFilterDeviceView* view = content.DeviceViewOf(fourth);
  ASSERT_NE(view, nullptr);
  const int32_t from = view->Position().mX;
  PressAndMove(PointIn(3, 0.5f), PointIn(1, 0.25f));
  ASSERT_TRUE(WaitUntil([&] { return Settle(), content.DropMarker()->IsVisible(); }));
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Settle(), !IsDragging(); }));
  ASSERT_EQ(chain.IndexOfDevice(fourth), 1);
  ASSERT_EQ(content.DeviceViewOf(fourth), view);
  ASSERT_TRUE(view->IsSliding());
  const int32_t target = view->TargetPosition().mX;
  EXPECT_LT(target, from);
  std::vector<int32_t> places{view->Position().mX};
  for (int frame = 0; frame < 200 && view->IsSliding(); ++frame) {
    Frame(10);
    places.push_back(view->Position().mX);
  }
  EXPECT_FALSE(view->IsSliding());
  EXPECT_EQ(view->Position().mX, target);
  // Several frames on the way, each nearer, none beyond.
  EXPECT_GE(places.size(), 4u);
  for (size_t i = 1; i < places.size(); ++i) {
    EXPECT_LE(places[i], places[i - 1]) << i;
    EXPECT_GE(places[i], target) << i;
  }
  EXPECT_GT(places[1], target);
  Screenshot("slid-into-place");
}

TEST_F(DeviceChainXvfbTest, ABrowserEntryDroppedIntoTheChainIsOneInsertStep) {
  TTestChain& chain = mScene->Chain();
  PressAndMove(BrowserRow("Room"), PointIn(2, 0.75f));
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
class SampleChainXvfbTest : public TChainAndBrowserFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    StartScene();
    RegisterReverbRecords({u"Room"});
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfInstruments(1);
    TInstrumentSampleGenerator& samples =
        dynamic_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).SampleGenerator();
    if (samples.DeviceChainCount() == 0) samples.InsertDeviceChain(0);
    mpChain = samples.SampleDeviceChain(0);
    for (int i = 0; i < 2; ++i) {
      const TPtr<TFilterDevice> reverb(new TReverbTestDevice());
      mpChain->InsertDevice(reverb.Get(), mpChain->DeviceCount());
    }
    for (int i = 0; i < mpChain->DeviceCount(); ++i) {
      mpChain->Device(i)->IsMaximizedObservable().SetValue(false);
    }
    mpSong->ClearUndoHistory();
    StartWindow(TSurfaceSize{900, 300}, mpSong.Get(), "sample-chain-x11-");
    ShowChainAndBrowser(mpChain);
  }
  void TearDown() override {
    if (!mScene) return;
    StopScene();
    mpChain = nullptr;
    mpSong = nullptr;
    mFactory.reset();
    mScene.reset();
  }

  TPtr<TVelmoraSong> mpSong;
  TSampleFilterDeviceChain* mpChain = nullptr;
};

TEST_F(SampleChainXvfbTest, ABrowserEntryDroppedOnASampleChainIsOneInsertStepOfTheSong) {
  ASSERT_EQ(mpChain->DeviceCount(), 3);
  TFilterDevice* mixer = mpChain->Device(0);
  // Onto the right half of the first effect: behind it.
  PressAndMove(BrowserRow("Room"), PointIn(1, 0.75f));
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

// The device views of a sample's effect chain take real clicks in each of
// their states: maximised from minimised, selected, bypassed as one step
// of the song.
TEST_F(SampleChainXvfbTest, DeviceViewsOfTheChainTakeRealClicksInEveryState) {
  TFilterDevice* reverb = mpChain->Device(1);
  const auto view = [&] { return mpChainView->Content()->DeviceViewOf(reverb); };
  ASSERT_NE(view(), nullptr);
  Screenshot("minimised");
  Click(ViewsTest::CentreOf(*view()->MaximizeButton()));
  ASSERT_TRUE(WaitUntil([&] { return Settle(), reverb->IsMaximizedObservable().Value(); }));
  Frame(10);
  EXPECT_EQ(view()->Height(), 124);
  EXPECT_TRUE(view()->BodyView()->IsVisible());
  Screenshot("maximised");
  // A click on the free end of the header selects it.
  const TRect header = view()->Header()->AbsoluteRect();
  Click(TPoint{header.mX + header.mWidth - 4, header.mY + 9});
  ASSERT_TRUE(WaitUntil([&] { return Settle(), reverb->IsSelected(); }));
  Frame(10);
  Screenshot("selected");
  Click(ViewsTest::CentreOf(*view()->EnableSwitch()));
  ASSERT_TRUE(WaitUntil([&] { return Settle(), !reverb->IsActive(); }));
  Frame(10);
  Screenshot("bypassed");
  EXPECT_FALSE(LastStepName(*mpSong).empty());
  mpSong->Undo();
  EXPECT_TRUE(reverb->IsActive());
}

// A device whose view holds the document's fixed chain, as a container
// device's view holds its inner chain.
class TChainHolderTestDevice : public TTestDevice {
 public:
  TChainHolderTestDevice() : TTestDevice(u"Holder") { UpdateElementName(); }
};

// The focused chain takes the keys wherever the mouse went down; an entry
// of a real menu running a "DSP Chain" handler acts on the innermost
// chain under the last press, and on none when no chain lay there.
TEST_F(DeviceChainXvfbTest, AMenuEntryActsOnTheInnermostChainUnderTheLastPress) {
  TKeyboardBindings* bindings = KeyBindingsTest::NewWindowBindings(*mpWindow);
  ASSERT_NE(bindings, nullptr);
  RegisterDspChainKeyBindings(*bindings);
  bindings->RemoveInvalidBindings();
  TBaseViewsPrefs::Instance()->mLockFocusToMiddleFrame.SetValue(false);
  TTestChain& outer = mScene->Chain();
  TFixedTestChain& inner = *mScene->Document().mpFixed;
  inner.AppendDevice(new TMixerTestDevice());
  inner.AppendDevice(new TDelayTestDevice());
  TList<TFilterDeviceViewFactory::TDeviceInfo> creators;
  creators.Append(
      {TFilterDevice::ClassNameOf(TPtr<TFilterDevice>(new TChainHolderTestDevice()).Get()),
       [&inner](TFilterDevice* device) {
         auto* view = new TDefaultFilterDeviceView(device);
         TPtr<TFilterDeviceChainView> chain(new TFilterDeviceChainView(&inner));
         chain->SetPosition(40, 30);
         chain->SetSize(200, 90);
         view->AddChild(chain);
         return static_cast<TFilterDeviceView*>(view);
       }});
  TFilterDeviceViewFactory::Instance()->RegisterCreators(creators);
  TFilterDevice* holder = mScene->Add(TPtr<TChainHolderTestDevice>(new TChainHolderTestDevice()));
  TFilterDeviceView& holderView = *mpChainView->Content()->DeviceViewOf(holder);
  auto* innerView = dynamic_cast<TFilterDeviceChainView*>(holderView.Children().Last().Get());
  ASSERT_NE(innerView, nullptr);
  const TRect innerRect = innerView->AbsoluteRect();
  // beside the inner chain's devices, whose buttons a press would run
  const TPoint overInner{innerRect.mX + innerRect.mWidth - 4, innerRect.mY + innerRect.mHeight - 4};
  outer.SelectDevice(outer.Device(1));
  inner.SelectDevice(inner.Device(1));
  const std::vector<std::string> outerBefore = DeviceNames(outer);

  // pressed inside the inner chain, the focused outer one takes Delete
  Click(overInner);
  GrabKeyboardFocus(mpChainView.Get());
  ASSERT_TRUE(WaitUntil([&] { return Settle(), HasKeyboardFocus(mpChainView.Get()); }));
  mScene->Document().ClearUndoHistory();
  Stroke(XK_Delete);
  EXPECT_EQ(outer.DeviceCount(), int(outerBefore.size()) - 1);
  EXPECT_EQ(inner.DeviceCount(), 2);
  EXPECT_EQ(LastStep(), "Remove Device");
  mScene->Document().Undo();
  ASSERT_EQ(DeviceNames(outer), outerBefore);
  outer.SelectDevice(outer.Device(1));

  // A menu of one entry that runs the "Delete Device" handler, clicked
  // through XTest; true when the entry was there.
  const auto runMenuEntry = [&] {
    const TPtr<TMenuEntry> entry =
        TMenuEntry::ConstructWithThirdHandler(DspChainKeyHandler(kDeleteDevice));
    entry->SetCaption(TString(u"Delete Device"));
    TMenuEntry::TEntries entries;
    entries.Append(entry);
    const TPtr<TContextMenu> menu(
        new TContextMenu(mpBrowser.Get(), TString(), entries, TPoint{620, 200}, false));
    Frame(10);
    if (!WaitUntil([&] { return Settle(), menu->HasHandle() && menu->IsVisible(); })) return false;
    Frame(10);
    if (!ClickMenuEntry(*menu->RootLevel(), u"Delete Device")) return false;
    Frame(10);
    return WaitUntil([&] { return Settle(), !menu->HasHandle(); });
  };
  mScene->Document().ClearUndoHistory();
  ASSERT_TRUE(runMenuEntry());
  EXPECT_EQ(inner.DeviceCount(), 1);
  EXPECT_EQ(DeviceNames(outer), outerBefore);
  EXPECT_EQ(LastStep(), "Remove Device");
  Screenshot("menu-inner-deleted");
  mScene->Document().Undo();
  ASSERT_EQ(inner.DeviceCount(), 2);
  inner.SelectDevice(inner.Device(1));

  // pressed where no chain lies, the entry changes nothing
  Click(TPoint{600, 250});
  mScene->Document().ClearUndoHistory();
  ASSERT_TRUE(runMenuEntry());
  EXPECT_EQ(inner.DeviceCount(), 2);
  EXPECT_EQ(DeviceNames(outer), outerBefore);
  EXPECT_EQ(LastStep(), "");
}

}  // namespace

}  // namespace velmora
