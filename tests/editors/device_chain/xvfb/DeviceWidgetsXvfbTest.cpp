#include <gtest/gtest.h>

#include <optional>

#include "devices/modulation_character/RepeaterDevice.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/MetaDeviceView.h"
#include "editors/device_chain/RepeaterDevicePadView.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "model/devices/SongTestSupport.h"

namespace velmora {

namespace {

using DeviceViewTest::TDeviceScene;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// The Repeater's pad of 321 x 121 (cells of 40 x 30) at (20, 20) of a
// 400 x 180 window, played while the mouse is held.
class RepeaterPadXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    mCursor.emplace();
    OpenThemedWindow(TSurfaceSize{400, 180}, &mScene->Document(), true);
    mpRepeater = mScene->Add(TPtr<TRepeaterDevice>(new TRepeaterDevice()));
    mpRepeater->mHold.SetValue(false);
    mpPad = new TRepeaterDevicePadView(mpRepeater);
    mpPad->SetPosition(20, 20);
    mpPad->SetSize(321, 121);
    mpFrame->AddChild(mpPad);
    mShotPrefix = "device-widgets-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    if (mpPad) mpFrame->RemoveChild(mpPad.Get());
    mpPad.Reset();
    CloseThemedWindow();
    mCursor.reset();
    mScene.reset();
  }
  float Mode() const { return mpRepeater->mpMode->GuiValueObservable().Value(); }
  float Divisor() const { return mpRepeater->mpDivisor->GuiValueObservable().Value(); }

  SkinRig::TImageFilePort mPort;
  std::optional<TDeviceScene> mScene;
  // The drags read the server's pointer.
  std::optional<WidgetsXvfbTest::TScopedRealCursor> mCursor;
  TRepeaterDevice* mpRepeater = nullptr;
  TPtr<TRepeaterDevicePadView> mpPad;
};

TEST_F(RepeaterPadXvfbTest, HeldPadPlaysWithAHiddenPointerAndReleaseSwitchesOff) {
  Screenshot("repeater-idle");
  // Row 2 (triplets), column 2: 1/4T.
  MoveTo(20 + 85, 20 + 75);
  Pump();
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Mode() == 3.0f; }));
  EXPECT_EQ(Divisor(), 0.25f);
  EXPECT_EQ(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  // One cell to the right in steps the pad reads.
  for (int step = 1; step <= 5; ++step) {
    MoveTo(20 + 85 + 8 * step, 20 + 75);
    Pump();
  }
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Divisor() == 0.375f; }));
  EXPECT_EQ(mpPad->SelectedCell(), (TRepeaterDevicePadView::TCell{3, 2}));
  Screenshot("repeater-held");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Mode() == 0.0f; }));
  EXPECT_NE(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  EXPECT_EQ(mpPad->SelectedCell(), TRepeaterDevicePadView::TCell());
  // The whole gesture is one step.
  ASSERT_TRUE(mScene->Document().CanUndo());
  mScene->Document().Undo();
  EXPECT_FALSE(mScene->Document().CanUndo());
  EXPECT_EQ(Mode(), 0.0f);
}

// A meta device on track 1 of a song of three sequencer tracks, the
// master and two sends, its output row at (10, 10) of a 660 x 40 window.
class LinkChooserXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScope.emplace();
    TBaseViewsPrefs::Create(false);
    TMidiMappingFrameStatics::Create(false);
    mpSong = new TTestSong(3, 2);
    const char16_t* names[] = {u"Drums", u"Bass", u"Keys", u"Master", u"Verb", u"Echo"};
    for (int i = 0; i < 6; ++i) mpSong->RenameTrack(i, names[i]);
    mpMeta = new TTestMetaDevice();
    mpSong->Chain(0).InsertDevice(mpMeta.Get(), 1);
    OpenThemedWindow(TSurfaceSize{660, 40}, mpSong.Get(), true);
    mpView = new TMetaDeviceView(mpMeta.Get());
    mpRow = mpView->CreateOutputRow(0);
    mpView->RefreshTargetChoosers();
    mpView->RefreshEffectChoosers();
    mpView->RefreshParameterChoosers();
    mpRow->SetPosition(10, 10);
    mpFrame->AddChild(mpRow);
    mShotPrefix = "device-widgets-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    if (mpRow) mpFrame->RemoveChild(mpRow.Get());
    mpRow.Reset();
    mpView.Reset();
    CloseThemedWindow();
    mpMeta.Reset();
    mpSong.Reset();
    if (TMidiMappingFrameStatics::Instance()) TMidiMappingFrameStatics::Destroy();
    if (TBaseViewsPrefs::Instance()) TBaseViewsPrefs::Destroy();
    mScope.reset();
  }
  TMetaDeviceLinkViewCreator& Creator() const { return mpView->Creator(0); }

  SkinRig::TImageFilePort mPort;
  std::optional<TSongTestScope> mScope;
  TPtr<TTestSong> mpSong;
  TPtr<TTestMetaDevice> mpMeta;
  TPtr<TMetaDeviceView> mpView;
  TPtr<TRowRack> mpRow;
};

TEST_F(LinkChooserXvfbTest, ChoosingATrackAndADeviceByClicksIsOneStepEach) {
  Screenshot("link-row");
  TPopUpMenu& tracks = *Creator().TrackChooser();
  ASSERT_TRUE(OpenPopUp(tracks));
  WindowScreenshot(*tracks.PopupWindow(), "device-widgets-x11-link-tracks-open");
  // Entry 2 is the second track, "02: Bass".
  Click(PopUpRowPoint(tracks, 2));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !tracks.IsPopupOpen(); }));
  TMetaDeviceLink& link = mpMeta->Link(0);
  EXPECT_EQ(link.TrackParameter().GuiValueObservable().Value(), 1.0f);
  EXPECT_EQ(link.EffectParameter().GuiValueObservable().Value(), -1.0f);
  ASSERT_TRUE(mpSong->CanUndo());
  // The device list follows: the mixer of track 2.
  TPopUpMenu& devices = *Creator().EffectChooser();
  ASSERT_EQ(devices.EntryCount(), 2);
  ASSERT_TRUE(OpenPopUp(devices));
  Click(PopUpRowPoint(devices, 1));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !devices.IsPopupOpen(); }));
  EXPECT_EQ(link.DestinationDevice(), mpSong->Chain(1).Device(0));
  Pump();
  Screenshot("link-row-chosen");
  mpSong->Undo();
  EXPECT_EQ(link.EffectParameter().GuiValueObservable().Value(), -1.0f);
  EXPECT_EQ(link.TrackParameter().GuiValueObservable().Value(), 1.0f);
  mpSong->Undo();
  EXPECT_EQ(link.TrackParameter().GuiValueObservable().Value(), -1.0f);
}

}  // namespace

}  // namespace velmora
