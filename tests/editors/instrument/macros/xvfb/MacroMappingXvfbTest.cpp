// A macro knob's mapping button, a device parameter's mapping frame and the
// mappings dialog they open, in real X windows through XTest: the rows the
// clicks make, the keys the dialog hands to the editor, and the place and
// size the dialog reopens at on the screen's monitors.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <string>

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/instrument/macros/InstrumentMacroKnobView.h"
#include "editors/instrument/macros/InstrumentMappingsListView.h"
#include "editors/instrument/samples/xvfb/SamplePaneXvfbTestSupport.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueDragger.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/TrackTestSupport.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

namespace {

using ViewsTest::CentreOf;

// Macro 3's knob at the top left of the editor's panel and a mapping frame
// over the level of a delay in the instrument's first FX chain; the
// screen's real monitors give the work areas.
class MacroMappingXvfbTest : public SamplePaneXvfbTest {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mPreviousScreen = ScreenGeometry();
    SetScreenGeometry(TScreenGeometry{&DesktopWorkArea, &MonitorWorkAreaAt, &MonitorRectAt});
    if (!TBaseViewsPrefs::Instance()) mOwnBasePrefs = TBaseViewsPrefs::Create(false) != nullptr;
    TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = false;
    if (!TMidiMappingFrameStatics::Instance()) {
      mOwnStatics = TMidiMappingFrameStatics::Create(false) != nullptr;
    }
    SamplePaneXvfbTest::SetUp();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    SamplePaneXvfbTest::TearDown();
    if (mOwnStatics) TMidiMappingFrameStatics::Destroy();
    if (mOwnBasePrefs) TBaseViewsPrefs::Destroy();
    SetScreenGeometry(mPreviousScreen);
  }

  void AddToSong() override {
    VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"}}, u"Audio/Effects");
    Samples().InsertDeviceChain(0);
    const TPtr<TFilterDevice> delay(new TDelayTestDevice());
    Samples().SampleDeviceChain(0)->AppendDevice(delay.Get());
    Samples().InsertModulationSet(0);
  }
  TPtr<TView> LeftView() override {
    mpScene = new TBackgroundView(kBackgroundBodyPanel);
    mpKnob = new TInstrumentMacroKnobView(mpSong.Get(), 3, TInstrumentMacroKnobView::kKnob, 0,
                                          [](TFilterDeviceParameter*) {});
    mpKnob->SetPosition(20, 20);
    mpKnob->SetSize(150, mpKnob->Height());
    mpScene->AddChild(mpKnob);
    mpMappingFrame = new TMidiMappingFrame(Level());
    mpMappingFrame->SetPosition(560, 40);
    mpMappingFrame->SetSize(90, 24);
    mpScene->AddChild(mpMappingFrame);
    mpSetFrame = new TMidiMappingFrame(SetVolume());
    mpSetFrame->SetPosition(560, 80);
    mpSetFrame->SetSize(90, 24);
    mpScene->AddChild(mpSetFrame);
    return mpScene;
  }
  bool ShowsSamplePane() const override { return false; }
  TSurfaceSize WindowSize() const override { return TSurfaceSize{700, 420}; }
  void ReleaseViews() override {
    if (TInstrumentMappingsListViewDialog* dialog = TInstrumentMappingsListViewDialog::Instance()) {
      dialog->Destroy();
    }
    mpKnob.Reset();
    mpMappingFrame.Reset();
    mpSetFrame.Reset();
    mpScene.Reset();
  }
  std::string ShotPrefix() const override { return "macro-mapping-x11-"; }

  TFilterDeviceParameter* Level() const {
    return static_cast<TTestDevice*>(Samples().SampleDeviceChain(0)->Device(1))->mpLevel.Get();
  }
  // The modulation set's mixer volume.
  TFilterDeviceParameter* SetVolume() const {
    return Samples().ModulationSet(0)->Device(0)->Parameter(1);
  }
  TInstrumentGlobalProperties& Properties() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).GlobalProperties();
  }
  TInstrumentMacroParameter& Macro() const { return *Properties().Macro(3); }
  TInstrumentEditorPrefs& Prefs() const { return *TInstrumentEditorPrefs::Instance(); }
  // The dialog once it shows on the screen.
  TInstrumentMappingsListViewDialog* ShownDialog() const {
    TInstrumentMappingsListViewDialog* dialog = TInstrumentMappingsListViewDialog::Instance();
    return dialog && dialog->HasHandle() && dialog->IsVisible() ? dialog : nullptr;
  }
  // A click on the knob's mapping button; the dialog comes or goes.
  TInstrumentMappingsListViewDialog* ToggleMapping(bool opens) {
    // Drawn as every frame of the editor draws it: the button shows the state.
    mpWindow->Redraw();
    ClickAt(CentreOf(mpKnob->MappingButton()));
    if (!opens) {
      EXPECT_TRUE(WaitUntil([&] {
        Frame(10);
        return TInstrumentMappingsListViewDialog::Instance() == nullptr;
      }));
      return nullptr;
    }
    EXPECT_TRUE(WaitUntil([&] {
      Frame(10);
      return ShownDialog() != nullptr;
    }));
    TInstrumentMappingsListViewDialog* dialog = ShownDialog();
    if (dialog) EXPECT_TRUE(WaitViewable(HandleOf(dialog)));
    Frame(20);
    return dialog;
  }
  // The centre of a view of the dialog, in the editor window's coordinates.
  TPoint InDialog(const TView& view) {
    const TPoint origin = ScreenOriginOf(ShownDialog());
    const TPoint centre = CentreOf(view);
    return TPoint{origin.mX - mOrigin.mX + centre.mX, origin.mY - mOrigin.mY + centre.mY};
  }
  // A key pressed reached the editor's window. (The release of the key
  // that ends typing follows the keys back there.)
  bool FrameGotAKey() const {
    return std::any_of(mViewLog.begin(), mViewLog.end(), [](const std::string& line) {
      return line.rfind("frame key", 0) == 0 && line.find(" down") != std::string::npos;
    });
  }

  TScreenGeometry mPreviousScreen;
  TPtr<TView> mpScene;
  TPtr<TInstrumentMacroKnobView> mpKnob;
  TPtr<TMidiMappingFrame> mpMappingFrame;
  TPtr<TMidiMappingFrame> mpSetFrame;
  bool mOwnBasePrefs = false;
  bool mOwnStatics = false;
};

// The mapping button opens the empty dialog; a click on a frame of a DSP or
// a modulation parameter maps the macro as one step and the dialog lists it; keys reach the editor except
// while a range field types, which stores the typed start.
TEST_F(MacroMappingXvfbTest, ClicksMapTheMacroAndTheDialogListsItAndHandsKeysOn) {
  const int steps = Steps();
  TInstrumentMappingsListViewDialog* dialog = ToggleMapping(true);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Properties().CurrentlyMappedMacro().Value(), 3);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mMappingFrameMode.EnumValue(),
            TBaseViewsPrefs::kMacroMapping);
  EXPECT_EQ(VelmoraTest::Utf8(dialog->SubTitle()),
            "Instrument '" + VelmoraTest::Utf8(Macro().Name()) + "' Mappings");
  EXPECT_EQ(dialog->ListView()->RowCount(), 0);
  ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*dialog, "macro-mapping-x11-dialog-empty"), nullptr);

  ASSERT_TRUE(WaitUntil([&] { return mpMappingFrame->IsVisible(); }));
  ClickAt(CentreOf(*mpMappingFrame));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return dialog->ListView()->RowCount() == 1;
  }));
  ASSERT_EQ(Macro().MappingCount(), 1);
  EXPECT_EQ(Macro().Mapping(0)->Parameter(), Level());
  EXPECT_EQ(Steps(), steps + 1);
  // A modulation parameter too, at the bottom.
  ClickAt(CentreOf(*mpSetFrame));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return dialog->ListView()->RowCount() == 2;
  }));
  ASSERT_EQ(Macro().MappingCount(), 2);
  EXPECT_EQ(Macro().Mapping(1)->Parameter(), SetVolume());
  EXPECT_EQ(Steps(), steps + 2);
  EXPECT_EQ(dialog->ListView()->Row(1).Mapping(), Macro().Mapping(1));
  Shot("mapped");
  dialog->Redraw();
  ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*dialog, "macro-mapping-x11-dialog-rows"), nullptr);

  // A key typed in the dialog reaches the editor's window.
  TInstrumentMappingsListView::TInstrumentMappingRow& row = dialog->ListView()->Row(0);
  ClickAt(InDialog(*dialog->ListView()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return dialog->HasSystemFocus();
  }));
  mViewLog.clear();
  Stroke(XK_a);
  EXPECT_TRUE(FrameGotAKey());

  // A range field typing keeps them.
  const TPoint min = InDialog(row.MinField());
  MoveTo(min);
  for (int i = 0; i < 2; ++i) {
    Button(1, true);
    Frame(10);
    Button(1, false);
    Frame(10);
  }
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return row.MinField().IsEditingText();
  }));
  EXPECT_FALSE(dialog->ForwardsKeysToParent());
  mViewLog.clear();
  for (const unsigned long key : {XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace,
                                  XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_5,
                                  XK_0, XK_Return}) {
    Stroke(key);
  }
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return !row.MinField().IsEditingText();
  }));
  EXPECT_FALSE(FrameGotAKey());
  EXPECT_FLOAT_EQ(Macro().Mapping(0)->mMin.Value(), 0.5f);
  EXPECT_TRUE(dialog->ForwardsKeysToParent());

  // The button again closes the dialog and ends mapping.
  ToggleMapping(false);
  EXPECT_EQ(Properties().CurrentlyMappedMacro().Value(), TInstrumentGlobalProperties::kNoMappedMacro);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mMappingFrameMode.EnumValue(),
            TBaseViewsPrefs::kNoMapping);
}

// Closed by the window manager, the dialog ends the mapping: the knob's
// button is off and the frames take no macro.
TEST_F(MacroMappingXvfbTest, ClosingTheDialogWindowEndsMapping) {
  TInstrumentMappingsListViewDialog* dialog = ToggleMapping(true);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(mpKnob->IsMappingThisMacro());
  SendMessage(HandleOf(dialog), "WM_PROTOCOLS", "WM_DELETE_WINDOW");
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return TInstrumentMappingsListViewDialog::Instance() == nullptr;
  }));
  EXPECT_EQ(Properties().CurrentlyMappedMacro().Value(), TInstrumentGlobalProperties::kNoMappedMacro);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mMappingFrameMode.EnumValue(),
            TBaseViewsPrefs::kNoMapping);
  EXPECT_FALSE(mpKnob->IsMappingThisMacro());
  const int steps = Steps();
  ClickAt(CentreOf(*mpMappingFrame));
  Frame(20);
  EXPECT_FALSE(Macro().HasMappings());
  EXPECT_EQ(Steps(), steps);
  // And the button opens it again.
  EXPECT_NE(ToggleMapping(true), nullptr);
}

// The dialog reopens where and as large as it was stored; a stored place on
// none of the screen's monitors is dropped and the dialog opens centred on
// the editor at its default size, on a monitor.
TEST_F(MacroMappingXvfbTest, TheDialogReopensAtItsStoredPlaceUnlessThatIsOnNoMonitor) {
  TInstrumentMappingsListViewDialog* dialog = ToggleMapping(true);
  ASSERT_NE(dialog, nullptr);
  const TSurfaceSize opened = dialog->ClientSize();
  const TPoint first = dialog->ClientPosition();
  ToggleMapping(false);
  EXPECT_EQ(Prefs().mMacroMappingDialogPosition.Value(), first);

  const TPoint place{mOrigin.mX + 260, mOrigin.mY + 120};
  const TPoint size{opened.mWidth + 60, opened.mHeight + 40};
  Prefs().mMacroMappingDialogPosition = place;
  Prefs().mMacroMappingDialogSize = size;
  dialog = ToggleMapping(true);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return ScreenOriginOf(dialog) == place;
  })) << ScreenOriginOf(dialog).mX << "," << ScreenOriginOf(dialog).mY;
  EXPECT_EQ(dialog->ClientSize(), (TSurfaceSize{size.mX, size.mY}));
  Shot("dialog-placed");
  ToggleMapping(false);

  // Far right and below every monitor of the screen.
  TRect area;
  ASSERT_TRUE(KnownWorkAreaAt(mOrigin, area));
  const TPoint away{area.mX + area.mWidth + 3000, area.mY + area.mHeight + 2000};
  TRect monitor;
  ASSERT_TRUE(KnownMonitorRectAt(away, monitor));
  ASSERT_FALSE(RectContains(monitor, away));
  Prefs().mMacroMappingDialogPosition = away;
  dialog = ToggleMapping(true);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Prefs().mMacroMappingDialogPosition.Value(), (TPoint{-1, -1}));
  const TPoint at = ScreenOriginOf(dialog);
  // Where it once was tells nothing of the room here: the default size.
  const TSurfaceSize client = dialog->ClientSize();
  EXPECT_EQ(client, opened);
  EXPECT_TRUE(RectContains(area, at));
  EXPECT_TRUE(RectContains(area, TPoint{at.mX + client.mWidth - 1, at.mY + client.mHeight - 1}));
  // Centred on the editor's window, give or take its frame.
  const TSurfaceSize editor = WindowSize();
  EXPECT_NEAR(at.mX + client.mWidth / 2, mOrigin.mX + editor.mWidth / 2, 20);
  EXPECT_NEAR(at.mY + client.mHeight / 2, mOrigin.mY + editor.mHeight / 2, 30);
  ToggleMapping(false);
}

}  // namespace

}  // namespace velmora
