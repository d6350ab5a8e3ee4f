/*
 * Drives device widgets in a themed X window through pressed, moved and released mouse buttons,
 * then checks the parameter values, the pointer shape, and how many undo steps a gesture left. The
 * fixtures build the document first, then open the window on it, add the views and show the window
 * last; teardown runs the other way round. Input takes effect only as the window is pumped, so the
 * tests wait on a condition while pumping before they read results. Undoing until nothing is left
 * shows that a whole gesture made one step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/MetaDeviceView.h"
#include "editors/device_chain/MultiBandFilterResponseView.h"
#include "editors/device_chain/RepeaterDevicePadView.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "model/devices/SongTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceViewTest::TDeviceScene;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;
using VelmoraTest::Utf8;

// A themed window on a device scene with the real pointer (the drags read
// the server's pointer); the views placed in it go before the window.
class TSceneWindowFixture : public TThemedWindowFixture {
 protected:
  // Has to run before Place() and before devices are added: the scene supplies the document the
  // window opens on, and the set mScene tells TearDown() that there is something to take down.
  void OpenSceneWindow(const TSurfaceSize& size) {
    mScene.emplace();
    mCursor.emplace();
    OpenThemedWindow(size, &mScene->Document(), true);
    mShotPrefix = "device-widgets-x11-";
  }
  // Keeps a reference in mPlaced besides the fixture's own pointer, so that TearDown() can take
  // the view out of the frame without knowing its type.
  void Place(const TPtr<TView>& view, const TRect& rect) {
    view->SetPosition(rect.mX, rect.mY);
    view->SetSize(rect.mWidth, rect.mHeight);
    mpFrame->AddChild(view);
    mPlaced.push_back(view);
  }
  // Also runs after a skipped SetUp(), when mScene is still empty and nothing was opened.
  // Otherwise the order matters: the views leave the frame and lose their references while the
  // window exists, and the scene goes last because the window was opened on its document.
  void TearDown() override {
    if (!mScene) return;
    for (const TPtr<TView>& view : mPlaced) mpFrame->RemoveChild(view.Get());
    mPlaced.clear();
    ReleaseViews();
    CloseThemedWindow();
    mCursor.reset();
    mScene.reset();
  }
  // Hook for a derived fixture to drop its own view pointers. It is called after the frame and
  // mPlaced have let go, but before the window and the scene are gone, so a view's last reference
  // ends while both still exist.
  virtual void ReleaseViews() {}

  SkinRig::TImageFilePort mPort;
  std::optional<TDeviceScene> mScene;
  std::optional<WidgetsXvfbTest::TScopedRealCursor> mCursor;
  std::vector<TPtr<TView>> mPlaced;
};

// The Repeater's pad of 321 x 121 (cells of 40 x 30) at (20, 20) of a
// 400 x 180 window, played while the mouse is held.
class RepeaterPadXvfbTest : public TSceneWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    OpenSceneWindow(TSurfaceSize{400, 180});
    mpRepeater = mScene->Add(TPtr<TRepeaterDevice>(new TRepeaterDevice()));
    // With hold off, letting go of the mouse button must bring the mode back to 0, which the test
    // waits for.
    mpRepeater->mHold.SetValue(false);
    mpPad = new TRepeaterDevicePadView(mpRepeater);
    Place(mpPad, TRect{20, 20, 321, 121});
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  // Without this the pad would outlive the window and the scene holding its device, as the member
  // is destroyed only with the fixture.
  void ReleaseViews() override { mpPad.Reset(); }
  // Reads the value as the GUI observes it, which the tests compare while the button is still
  // down.
  float Mode() const { return mpRepeater->mpMode->GuiValueObservable().Value(); }
  float Divisor() const { return mpRepeater->mpDivisor->GuiValueObservable().Value(); }

  // A plain pointer to the device handed to the scene; not to be used once TearDown() has reset
  // mScene.
  TRepeaterDevice* mpRepeater = nullptr;
  TPtr<TRepeaterDevicePadView> mpPad;
};

TEST_F(RepeaterPadXvfbTest, HeldPadPlaysWithAHiddenPointerAndReleaseSwitchesOff) {
  Screenshot("repeater-idle");
  // Row 2 (triplets), column 2: 1/4T.
  MoveTo(20 + 85, 20 + 75);
  // Inside the pad the point is (85, 75): 85 / 40 gives column 2 and 75 / 30 gives row 2, both
  // counted from 0.
  Pump();
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Mode() == 3.0f; }));
  EXPECT_EQ(Divisor(), 0.25f);
  EXPECT_EQ(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  // One cell to the right in steps the pad reads.
  for (int step = 1; step <= 5; ++step) {
    // Five moves of 8 pixels end at x = 125 in the pad, and 125 / 40 gives column 3; y stays at
    // 75, so the row remains 2.
    MoveTo(20 + 85 + 8 * step, 20 + 75);
    Pump();
  }
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Divisor() == 0.375f; }));
  // A cell is written column first, then row.
  EXPECT_EQ(mpPad->SelectedCell(), (TRepeaterDevicePadView::TCell{3, 2}));
  Screenshot("repeater-held");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Mode() == 0.0f; }));
  EXPECT_NE(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  EXPECT_EQ(mpPad->SelectedCell(), TRepeaterDevicePadView::TCell());
  // The whole gesture is one step.
  ASSERT_TRUE(mScene->Document().CanUndo());
  // One undo must empty the history, so press, change of cell and release share a step, and
  // building the scene left none of its own. The mode was already 0 after the release; undoing
  // must not bring the held value back.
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
    // Track order is the three sequencer tracks, the master, then the two sends, so the six names
    // have to match the TTestSong(3, 2) above.
    for (int i = 0; i < 6; ++i) mpSong->RenameTrack(i, names[i]);
    mpMeta = new TTestMetaDevice();
    mpSong->Chain(0).InsertDevice(mpMeta.Get(), 1);
    OpenThemedWindow(TSurfaceSize{660, 40}, mpSong.Get(), true);
    mpView = new TMetaDeviceView(mpMeta.Get());
    mpRow = mpView->CreateOutputRow(0);
    // The track chooser comes first because the list of devices follows the chosen track.
    mpView->RefreshTargetChoosers();
    mpView->RefreshEffectChoosers();
    mpView->RefreshParameterChoosers();
    mpRow->SetPosition(10, 10);
    mpFrame->AddChild(mpRow);
    mShotPrefix = "device-widgets-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  // Runs after a skipped SetUp() too, hence the checks on the row and the two instances. The row
  // and its view go before the window, the song after it, and the statics are destroyed in the
  // reverse of their creation, inside the scope.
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
  // Index 0 is the output row that SetUp() created.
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
  // The parameter counts tracks from 0 and uses -1 for no choice, so entry n of the list stands
  // for n - 1: entry 2 gives 1.
  EXPECT_EQ(link.TrackParameter().GuiValueObservable().Value(), 1.0f);
  // Choosing a track alone leaves the device unchosen.
  EXPECT_EQ(link.EffectParameter().GuiValueObservable().Value(), -1.0f);
  ASSERT_TRUE(mpSong->CanUndo());
  // The device list follows: the mixer of track 2.
  TPopUpMenu& devices = *Creator().EffectChooser();
  // One entry for no device and one for the mixer, so entry 1 below is device 0 of the second
  // chain.
  ASSERT_EQ(devices.EntryCount(), 2);
  ASSERT_TRUE(OpenPopUp(devices));
  Click(PopUpRowPoint(devices, 1));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !devices.IsPopupOpen(); }));
  EXPECT_EQ(link.DestinationDevice(), mpSong->Chain(1).Device(0));
  Pump();
  Screenshot("link-row-chosen");
  // The first undo takes back only the device and keeps the track; the second takes back the
  // track.
  mpSong->Undo();
  EXPECT_EQ(link.EffectParameter().GuiValueObservable().Value(), -1.0f);
  EXPECT_EQ(link.TrackParameter().GuiValueObservable().Value(), 1.0f);
  mpSong->Undo();
  EXPECT_EQ(link.TrackParameter().GuiValueObservable().Value(), -1.0f);
}

// An EQ 10's graph of 600 x 200 at (20, 20) of a 640 x 240 window, dragged
// with the real pointer.
class Eq10GraphXvfbTest : public TSceneWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    OpenSceneWindow(TSurfaceSize{640, 240});
    mpEq = mScene->Add(TPtr<TEq10Device>(new TEq10Device()));
    mpGraph = new TMultiBandFilterResponseView(mpEq);
    Place(mpGraph, TRect{20, 20, 600, 200});
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void ReleaseViews() override { mpGraph.Reset(); }
  float Gain(int band) const { return mpEq->Gain(band)->GuiValueObservable().Value(); }

  TEq10Device* mpEq = nullptr;
  TPtr<TMultiBandFilterResponseView> mpGraph;
};

TEST_F(Eq10GraphXvfbTest, AHandleDraggedUpRaisesItsBandAsOneStepWithTheGridKept) {
  Screenshot("eq10-idle");
  // The address of the cached surface is kept to compare during the drag: the same pointer later
  // means the graph did not replace its background while the curve changed.
  const TSurface* grid = mpGraph->BackgroundCache();
  ASSERT_NE(grid, nullptr);
  const TPoint handle = mpGraph->HandlePosition(4);
  MoveTo(handle);
  Pump();
  Button(1, true);
  // The handle index equals the band index used with Gain(), and -1 means no handle is held.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpGraph->DraggedHandle() == 4; }));
  EXPECT_EQ(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  // Up in steps of 5 pixels from wherever the graph put the pointer back.
  for (int step = 0; step < 10; ++step) {
    // The position is read afresh for every step, because the graph may have moved the pointer
    // since the last one; targets reckoned from the starting point would then add up wrongly.
    // These are screen coordinates, unlike those for MoveTo().
    const TPoint pointer = PointerOnScreen();
    MovePointer(pointer.mX, pointer.mY - 5);
    Pump();
  }
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Gain(4) > 6.0f; }));
  EXPECT_LE(Gain(4), 18.0f);
  // The other bands stay.
  for (int band : {3, 5}) EXPECT_EQ(Gain(band), 0.0f) << band;
  Screenshot("eq10-dragging");
  EXPECT_EQ(mpGraph->BackgroundCache(), grid);
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpGraph->DraggedHandle() == -1; }));
  EXPECT_NE(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  const float raised = Gain(4);
  // After the release the parameter's own value must agree with the one shown in the GUI.
  EXPECT_EQ(mpEq->Gain(4)->Value(), raised);
  ASSERT_TRUE(mScene->Document().CanUndo());
  mScene->Document().Undo();
  EXPECT_EQ(mpEq->Gain(4)->Value(), 0.0f);
  EXPECT_FALSE(mScene->Document().CanUndo());
}

// The parameter widgets on real devices' parameters in a 420 x 90 window:
// the Chorus 2's filter types and its depth as a knob, the cabinet
// simulator's cabinets and an EQ 5 band's gain in a value box.
class ParameterWidgetsXvfbTest : public TSceneWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    OpenSceneWindow(TSurfaceSize{420, 90});
    mpChorus = mScene->Add(TPtr<TChorus2Device>(new TChorus2Device()));
    mpCabinet = mScene->Add(TPtr<TCabinetSimulatorDevice>(new TCabinetSimulatorDevice()));
    mpEq = mScene->Add(TPtr<TEq5Device>(new TEq5Device()));
    mpBank = new TFilterBankPopUpMenu(mpChorus->mpFilterType.Get());
    // Sets the text of entry 0, which the test reads back from Names().
    mpBank->SetNoneText(TString(u"No Filter"));
    Place(mpBank, TRect{10, 10, 140, 18});
    mpCabinets = new TFilterDevicePopUpMenu(mpCabinet->mpCabinet.Get());
    Place(mpCabinets, TRect{10, 50, 140, 18});
    mpBox = new TFilterDeviceValueBox(mpEq->Gain(1));
    Place(mpBox, TRect{170, 10, 90, 18});
    mpKnob = new TFilterDeviceRotary(mpChorus->mpDepth.Get());
    Place(mpKnob, TRect{340, 10, 46, 46});
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void ReleaseViews() override {
    mpBank.Reset();
    mpCabinets.Reset();
    mpBox.Reset();
    mpKnob.Reset();
  }
  // Returns false on an empty history, so that ASSERT_TRUE around the call reports a missing step.
  bool UndoOnce() {
    if (!mScene->Document().CanUndo()) return false;
    mScene->Document().Undo();
    return true;
  }
  // Opens the chooser and clicks the row of its list.
  void Choose(TPopUpMenu& menu, int32_t row) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
    // check of the value.
    ASSERT_TRUE(OpenPopUp(menu));
    Click(PopUpRowPoint(menu, row));
    ASSERT_TRUE(WaitUntil([&] { return Pump() || !menu.IsPopupOpen(); }));
  }

  TChorus2Device* mpChorus = nullptr;
  TCabinetSimulatorDevice* mpCabinet = nullptr;
  TEq5Device* mpEq = nullptr;
  TPtr<TFilterBankPopUpMenu> mpBank;
  TPtr<TFilterDevicePopUpMenu> mpCabinets;
  TPtr<TFilterDeviceValueBox> mpBox;
  TPtr<TFilterDeviceRotary> mpKnob;
};

TEST_F(ParameterWidgetsXvfbTest, ChoosersBoxAndKnobTakeClicksAndDragsAsOneStepEach) {
  Screenshot("parameter-widgets");
  // The starting values are kept to compare with after the undos at the end.
  const float type = mpChorus->mpFilterType->Value();
  const float cabinet = mpCabinet->mpCabinet->Value();
  const float gain = mpEq->Gain(1)->Value();
  const float depth = mpChorus->mpDepth->Value();

  // The filter types with their icons; row 3 is "LP Moog".
  ASSERT_TRUE(OpenPopUp(*mpBank));
  WindowScreenshot(*mpBank->PopupWindow(), "device-widgets-x11-filter-bank-open");
  EXPECT_EQ(Utf8(mpBank->Names())[0], "No Filter");
  Click(PopUpRowPoint(*mpBank, 3));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpBank->IsPopupOpen(); }));
  EXPECT_EQ(mpChorus->mpFilterType->Value(), 3.0f);

  // Row i of a stepped chooser is the value i.
  const int32_t row = cabinet == 2.0f ? 1 : 2;
  Choose(*mpCabinets, row);
  EXPECT_EQ(mpCabinet->mpCabinet->Value(), float(row));

  // The box's up arrow with the right button: the small step all the same.
  const float small = mpBox->Converter()->SmallStepFor(gain, mpBox->Range());
  // If the two steps were equal, the check below could not tell which one the right button took.
  ASSERT_LT(small, mpBox->Converter()->LargeStepFor(gain, mpBox->Range()));
  const TRect up = mpBox->StepButtons().RightArrow().AbsoluteRect();
  MoveTo(up.mX + up.mWidth / 2, up.mY + up.mHeight / 2);
  Pump();
  Button(3, true);
  Pump();
  Button(3, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpEq->Gain(1)->Value() != gain; }));
  EXPECT_FLOAT_EQ(mpEq->Gain(1)->Value(), gain + small);

  // The knob turned up by a drag.
  const TRect knob = mpKnob->AbsoluteRect();
  MoveTo(knob.mX + knob.mWidth / 2, knob.mY + knob.mHeight / 2);
  Pump();
  Button(1, true);
  Pump();
  // Five moves of 4 pixels, 20 in all, each from where the pointer is now.
  for (int step = 1; step <= 5; ++step) {
    const TPoint pointer = PointerOnScreen();
    MovePointer(pointer.mX, pointer.mY - 4);
    Pump();
  }
  // Waits with the button still down, so the drag has changed the depth before the release ends
  // it.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpChorus->mpDepth->Value() > depth; }));
  Screenshot("parameter-widgets-turned");
  Button(1, false);
  // The capture must be gone before undoing, so that the gesture is finished.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !HasMouseCapture(); }));

  // Four steps, taken back one by one.
  ASSERT_TRUE(UndoOnce());
  // The undos run newest first: depth, gain, cabinet, filter type. Checking the next older value
  // as well shows that an undo took back no more than its own gesture.
  EXPECT_EQ(mpChorus->mpDepth->Value(), depth);
  EXPECT_FLOAT_EQ(mpEq->Gain(1)->Value(), gain + small);
  ASSERT_TRUE(UndoOnce());
  EXPECT_EQ(mpEq->Gain(1)->Value(), gain);
  EXPECT_EQ(mpCabinet->mpCabinet->Value(), float(row));
  ASSERT_TRUE(UndoOnce());
  EXPECT_EQ(mpCabinet->mpCabinet->Value(), cabinet);
  EXPECT_EQ(mpChorus->mpFilterType->Value(), 3.0f);
  ASSERT_TRUE(UndoOnce());
  EXPECT_EQ(mpChorus->mpFilterType->Value(), type);
  EXPECT_FALSE(mScene->Document().CanUndo());
}

}  // namespace

}  // namespace velmora
