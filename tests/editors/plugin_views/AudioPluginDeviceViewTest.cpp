/*
 * Checks the view a plug-in device gets in the device chain: its grid of parameter widgets, its
 * editor and options controls, and how it rebuilds when the plug-in changes or vanishes. Most
 * tests describe a fake plug-in in a setup, let a device load it by identifier, show the view in a
 * window and click its widgets, then compare the widgets with the device and the plug-in. A second
 * fixture runs the plug-in host with its cache database, so that choices made in the options
 * dialog can be read back from the file. A setup has to be registered before a device's identifier
 * names it.
 */
#include "editors/plugin_views/AudioPluginDeviceView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/plugin_views/PluginViewsModule.h"
#include "foundation/formats/Database.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"
#include "hosting/AudioPluginCache.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/HostTestSupport.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "hosting/support/FakeAudioPluginEditor.h"
#include "model/devices/AudioPluginDevice.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using DeviceViewTest::TDeviceScene;
using DeviceViewTest::TKindsTestDevice;
using VelmoraTest::Gesture;
using VelmoraTest::PlainPluginSetup;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakeEditor;
using VelmoraTest::TFakeParameter;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The fonts outlive the fixture's instance, as the program's other
// fixtures hold them.
struct TPluginViewFonts {
  // Held in a base class listed ahead of ControlsFixture, so it is constructed first and destroyed
  // last. As a member of the suite class it would go before the fixture's instance does.
  ControlsTest::TScopedFonts mFonts;
};

// Plug-in devices of fake plug-ins in a chain, their views in a
// 1000 x 300 window.
// The options dialog's slot exists before the rig's instance sizes its
// table; the system stays up between the tests of the suite.
class TPluginViewsSuite : private TPluginViewFonts, public ControlsFixture {
 protected:
  static void SetUpTestSuite() {
    // Called for its effect alone, so the result is dropped. It has to stay ahead of the fixture's
    // own set-up.
    TAudioPluginOptionsDialog::OpenedInstance();
    ControlsFixture::SetUpTestSuite();
    // One count held for the suite, so the number does not drop to zero when a single test's
    // instance goes. TearDownTestSuite gives it back; the two must stay paired.
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
};

// Device() puts a fake plug-in's device in the chain, Show() builds and draws its view, and
// Click() works on what was drawn. The members are destroyed in reverse order, so the editors
// declared first outlive the devices and plug-ins that point to them.
class AudioPluginDeviceViewTest : public TPluginViewsSuite {
 protected:
  AudioPluginDeviceViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{1000, 300});
    mpFrame->SetSize(1000, 300);
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
  }
  ~AudioPluginDeviceViewTest() override {
    // The frame belongs to the base fixture and outlives this class's members. The views are taken
    // out of it here, while the scene and the host still exist.
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
  }

  // A device of the setup in the chain; an unknown identifier loads none.
  TAudioPluginDevice* Device(const TFakePluginSetup& setup, const char* identifier = "fx") {
    // The setup goes under "fx" whatever identifier is passed, so "missing" finds nothing. A later
    // call replaces it, which lets one test loop over several setups.
    mHost.mSetups["fx"] = setup;
    TPtr<TAudioPluginDevice> device(new TAudioPluginDevice());
    device->PluginType().SetValue(setup.mArchitecture);
    device->PluginIdentifier() = Text(identifier);
    // The text before the colon and the name after it are told apart by the view: its label drops
    // the first part and puts the architecture there, giving "VST: Fake".
    device->SetPluginDisplayName(Text("Fake: Fake"));
    // The local reference ends here. The scene's own keeps the returned plain pointer valid.
    return mScene.Add(device);
  }
  TPtr<TAudioPluginDeviceView> Show(TAudioPluginDevice* device) {
    TPtr<TAudioPluginDeviceView> view(new TAudioPluginDeviceView(device));
    view->SetPosition(10, 10);
    mpFrame->AddChild(view);
    // Remembered so that the destructor can take it out of the frame. A test that drops a view
    // early has to take it out of this list too.
    mViews.push_back(view);
    mRig.Draw(mpWindow.Get());
    return view;
  }
  // The device's plug-in gets the editor object; `own` tells whether the
  // plug-in has a window of its own.
  TAudioPluginDevice* DeviceWithEditor(int parameters, bool own = true) {
    TFakePluginSetup setup = PlainPluginSetup(parameters, 0);
    // This flag, not the editor object attached below, decides whether the view offers an editor
    // toggle: with false the object is there but the view treats the plug-in as having none.
    setup.mHasEditor = own;
    TAudioPluginDevice* device = Device(setup);
    mpEditor = new TFakeEditor(device->Plugin());
    mEditors.push_back(mpEditor);
    // mpLast is the plug-in made most recently, so this must follow Device() directly. It also has
    // to happen before Show(), as the view looks for the editor when it is built.
    mHost.mpLast->mpEditorObject = mpEditor.Get();
    return device;
  }
  void Click(TView& view) {
    // Presses and releases at the centre in window coordinates. A 13 x 15 button at (100, 4) is
    // hit at (106, 11). After a layout change the window has to be drawn again before the next
    // click.
    const TRect rect = view.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(x, y, kMouseLeftUp, 0);
  }
  // The labelled control of a widget, with its indicator rack after it.
  static const TViewPair* LabelledOf(const TView& widget) {
    // A switch or list widget nests two pairs: the outer one holds the labelled pair and the
    // indicator rack, the inner one the label and the control. Anything not built that way gives
    // null.
    const auto* outer = dynamic_cast<const TViewPair*>(&widget);
    return outer ? dynamic_cast<const TViewPair*>(outer->First().Get()) : nullptr;
  }
  template <typename TControlType>
  static TControlType* ControlOf(const TView& widget) {
    // Null also when the control is of another type, so callers assert the result before using it;
    // that assertion is what proves which kind of widget the view chose.
    const TViewPair* pair = LabelledOf(widget);
    return pair ? dynamic_cast<TControlType*>(pair->Second().Get()) : nullptr;
  }
  void Screenshot(const std::string& name) {
    // Draws afresh, so the picture shows the state at the time of the call. Without a surface
    // nothing is written and the test goes on.
    if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
      ViewTest::WriteScreenshot(*surface, "plugin-device-view-screenshots", name);
    }
  }

  // The last one made; the plug-ins hold theirs by plain pointer, so the
  // editors outlive them.
  TPtr<TFakeEditor> mpEditor;
  // Keeps the editors of earlier loop rounds alive too: mpEditor is replaced with each new device,
  // while the earlier devices stay in the scene with their plug-ins.
  std::vector<TPtr<TFakeEditor>> mEditors;
  TDeviceScene mScene;
  TFakePluginHost mHost;
  std::vector<TPtr<TView>> mViews;
};

// Five rows make a column, so the sixth parameter opens a second one. No parameters still count as
// one column, and from 251 on the rest get no widget: 254 and 300 both stop at 250 widgets in 50
// columns.
TEST_F(AudioPluginDeviceViewTest, ParametersFillColumnsOfFiveUpToTwoHundredFifty) {
  struct TCase {
    int mParameters;
    int mColumns;
    int mWidgets;
  };
  for (const TCase& c : {TCase{0, 1, 0}, TCase{5, 1, 5}, TCase{6, 2, 6}, TCase{250, 50, 250},
                         TCase{251, 50, 250}, TCase{254, 50, 250}, TCase{300, 50, 250}}) {
    SCOPED_TRACE(c.mParameters);
    TAudioPluginDevice* device = Device(PlainPluginSetup(c.mParameters, 0));
    ASSERT_NE(device->Plugin(), nullptr);
    const TPtr<TAudioPluginDeviceView> view = Show(device);
    EXPECT_EQ(view->ColumnCount(), c.mColumns);
    ASSERT_EQ(view->ParameterWidgets().Count(), c.mWidgets);
    EXPECT_EQ(view->NotFoundText(), nullptr);
    const int32_t pitch = view->ColumnWidth();
    for (int k = 0; k < c.mWidgets; ++k) {
      const TView& widget = *view->ParameterWidgets()[k];
      // The grid fills downwards first. Widget 7 is in column 1, row 2, so it sits at x = 4 +
      // pitch and y = 26 + 2 * 18 = 62.
      ASSERT_EQ(widget.Position(), (TPoint{4 + (k / 5) * pitch, 26 + (k % 5) * 18})) << k;
    }
    // The frame holds the whole grid.
    EXPECT_GE(view->Width(), pitch * c.mColumns);
  }
}

// One expected width serves both columns, since each case pushes the name and the value text to
// the same limit: a one-letter name without a unit to 60, a long name with a long unit to 120.
TEST_F(AudioPluginDeviceViewTest, NameAndValueColumnsStayBetweenSixtyAndOneTwenty) {
  struct TCase {
    const char* mName;
    int mNameWidth;
  };
  for (const TCase& c : {TCase{"A", 60}, TCase{"A parameter name far longer than any column", 120}}) {
    SCOPED_TRACE(c.mName);
    TFakePluginSetup setup;
    setup.mParameters = {TFakeParameter{c.mName, 0.5f}};
    setup.mParameters[0].mUnit = c.mNameWidth == 60 ? "" : "a very long unit label text";
    const TPtr<TAudioPluginDeviceView> view = Show(Device(setup));
    EXPECT_EQ(view->NameWidth(), c.mNameWidth);
    EXPECT_EQ(view->ValueWidth(), c.mNameWidth);
    const auto* slider = dynamic_cast<TFilterDeviceSlider*>(view->ParameterWidgets()[0].Get());
    ASSERT_NE(slider, nullptr);
    // The slider keeps its length at both limits; only the text columns give way.
    EXPECT_EQ(slider->SliderLength(), 152);
  }
}

// The value starts at 0.5, which already counts as on, and 0.49 at the end counts as off. Between
// the two, the buttons write the ends of the range, 0.0 and 1.0.
TEST_F(AudioPluginDeviceViewTest, ASwitchShowsOnFromOneHalfAndEachChoiceIsOneStep) {
  TFakePluginSetup setup;
  setup.mParameters = {TFakeParameter{"Bypass", 0.5f, true}};
  TAudioPluginDevice* device = Device(setup);
  const TPtr<TAudioPluginDeviceView> view = Show(device);
  auto* button = ControlOf<TAudioPluginDeviceParameterSwitchButton>(*view->ParameterWidgets()[0]);
  ASSERT_NE(button, nullptr);
  // The device counts the plug-in's parameters from 1, so widget 0 belongs to Parameter(1).
  TFilterDeviceParameter& parameter = *device->Parameter(1);
  EXPECT_TRUE(button->IsOn());
  // Each click runs in a gesture of its own. That is why the single undo below returns to 0.0, the
  // value between the clicks, and not to the 0.5 from the start.
  EXPECT_FALSE(Gesture(mScene.Document(), [&] { Click(button->OffButton()); }).empty());
  EXPECT_EQ(parameter.GuiValueObservable().Value(), 0.0f);
  EXPECT_FALSE(button->IsOn());
  Gesture(mScene.Document(), [&] { Click(button->OnButton()); });
  EXPECT_EQ(parameter.GuiValueObservable().Value(), 1.0f);
  // Undo takes back one click at a time, and the switch follows.
  mScene.Document().Undo();
  EXPECT_EQ(parameter.GuiValueObservable().Value(), 0.0f);
  EXPECT_FALSE(button->IsOn());
  parameter.GuiValueObservable() = 0.49f;
  EXPECT_FALSE(button->IsOn());
}

// The middle parameter has one name and must not become a list. The others show how values and
// entries meet: of four names, 0.5 and 0.6 both select index 2, while choosing the last entry
// writes 1.0 and the first 0.0.
TEST_F(AudioPluginDeviceViewTest, ListsNeedTwoValueNamesAndSplitTheRangeEvenly) {
  TFakePluginSetup setup;
  setup.mParameters = {TFakeParameter{"Mode", 0.5f, false, {"A", "B", "C", "D"}},
                       TFakeParameter{"One", 0.5f, false, {"Only"}},
                       TFakeParameter{"Two", 1.0f, false, {"Lo", "Hi"}}};
  TAudioPluginDevice* device = Device(setup);
  const TPtr<TAudioPluginDeviceView> view = Show(device);
  auto* four = ControlOf<TAudioPluginDeviceParameterPopup>(*view->ParameterWidgets()[0]);
  auto* two = ControlOf<TAudioPluginDeviceParameterPopup>(*view->ParameterWidgets()[2]);
  ASSERT_NE(four, nullptr);
  ASSERT_NE(two, nullptr);
  // A single name makes no list: a slider keeps the value writable.
  EXPECT_NE(dynamic_cast<TFilterDeviceSlider*>(view->ParameterWidgets()[1].Get()), nullptr);
  EXPECT_EQ(four->SelectedIndex(), 2);
  EXPECT_EQ(two->SelectedIndex(), 1);
  EXPECT_FALSE(Gesture(mScene.Document(), [&] { four->SelectIndex(3); }).empty());
  EXPECT_EQ(device->Parameter(1)->GuiValueObservable().Value(), 1.0f);
  four->SelectIndex(0);
  EXPECT_EQ(device->Parameter(1)->GuiValueObservable().Value(), 0.0f);
  device->Parameter(1)->GuiValueObservable() = 0.6f;
  EXPECT_EQ(four->SelectedIndex(), 2);
  // Choosing in the first list has left the third parameter alone.
  EXPECT_EQ(device->Parameter(3)->GuiValueObservable().Value(), 1.0f);
  Screenshot("switches-and-lists");
}

// The view is built even though the device has no plug-in. Its label then rests on the
// architecture and display name kept by the device, as there is no plug-in to ask.
TEST_F(AudioPluginDeviceViewTest, AMissingPluginShowsTheFrameAndAMessageOnly) {
  TAudioPluginDevice* device = Device(PlainPluginSetup(3, 0), "missing");
  ASSERT_EQ(device->Plugin(), nullptr);
  const TPtr<TAudioPluginDeviceView> view = Show(device);
  ASSERT_NE(view->NotFoundText(), nullptr);
  EXPECT_EQ(Utf8(view->NotFoundText()->FullText()), "Plugin was not found");
  EXPECT_TRUE(view->ParameterWidgets().IsEmpty());
  EXPECT_FALSE(view->HasPresetControls());
  EXPECT_EQ(Utf8(view->DeviceDisplayName()), "VST: Fake");
  // The message lies within the frame.
  const TRect message = view->NotFoundText()->AbsoluteRect();
  EXPECT_GE(message.mX, view->AbsoluteRect().mX);
  EXPECT_LE(message.mX + message.mWidth, view->AbsoluteRect().mX + view->Width());
  Screenshot("plugin-not-found");
}

TEST_F(AudioPluginDeviceViewTest, TheInstalledProbeAnswersForPluginDevicesOnly) {
  // The probe is installed into a factory scoped to this test, so it has to be declared before the
  // installation.
  const DeviceViewTest::TScopedViewFactory factory;
  InstallPluginDeviceViews();
  TAudioPluginDevice* device = Device(PlainPluginSetup(2, 0));
  TKindsTestDevice* other = mScene.Add(TPtr<TKindsTestDevice>(new TKindsTestDevice({})));
  const TPtr<TFilterDeviceView> view(TFilterDeviceViewFactory::Instance()->CreateView(device));
  EXPECT_NE(dynamic_cast<TAudioPluginDeviceView*>(view.Get()), nullptr);
  const TPtr<TFilterDeviceView> otherView(TFilterDeviceViewFactory::Instance()->CreateView(other));
  EXPECT_NE(dynamic_cast<TDefaultFilterDeviceView*>(otherView.Get()), nullptr);
  // Asked directly, the creator answers null for a device of another kind. Through the factory the
  // same device got the default view above.
  EXPECT_EQ(NewAudioPluginDeviceView(other), nullptr);
}

TEST_F(AudioPluginDeviceViewTest, AnotherPluginOrAVanishedOneRebuildsTheView) {
  TAudioPluginDevice* device = Device(PlainPluginSetup(3, 0));
  // Registered beside "fx", so changing the identifier is enough to swap plug-ins under a view
  // that is already shown.
  mHost.mSetups["fx7"] = PlainPluginSetup(7, 0);
  const TPtr<TAudioPluginDeviceView> view = Show(device);
  struct TCase {
    const char* mIdentifier;
    int mWidgets;
    int mColumns;
    bool mFound;
  };
  // The device keeps the parameters it mirrored once, so going back to the
  // smaller plug-in keeps seven widgets.
  for (const TCase& c : {TCase{"missing", 0, 0, false}, TCase{"fx", 3, 1, true},
                         TCase{"fx7", 7, 2, true}, TCase{"missing", 0, 0, false},
                         TCase{"fx", 7, 2, true}}) {
    SCOPED_TRACE(c.mIdentifier);
    // Nothing is drawn or pumped between this and the checks: the view has to rebuild within the
    // assignment itself.
    device->PluginIdentifier() = Text(c.mIdentifier);
    EXPECT_EQ(view->ParameterWidgets().Count(), c.mWidgets);
    EXPECT_EQ(view->ColumnCount(), c.mColumns);
    EXPECT_EQ(view->NotFoundText() == nullptr, c.mFound);
    // Nothing of an earlier build stays in the body: the widgets and "?".
    EXPECT_EQ(view->BodyView()->Children().Count(), c.mFound ? c.mWidgets + 1 : 1);
    if (c.mFound) EXPECT_GE(view->Width(), view->ColumnWidth() * c.mColumns);
    mRig.Draw(mpWindow.Get());
  }
  Screenshot("seven-parameters");
}

// The same plug-in reports another parameter count with its display
// notice, as plug-ins switching a mode do: the view follows at once and
// never asks the plug-in past its new end. Fewer keeps what the device
// mirrored, as plain sliders.
TEST_F(AudioPluginDeviceViewTest, ThePluginsOwnNewParameterCountRebuildsTheView) {
  TAudioPluginDevice* device = Device(PlainPluginSetup(3, 0));
  // The reference stays good for the whole test because the device's identifier, and with it the
  // plug-in object, does not change.
  TFakeAudioPlugin& plugin = *mHost.mpLast;
  const TPtr<TAudioPluginDeviceView> view = Show(device);
  struct TCase {
    int mParameters;
    int mWidgets;
    int mColumns;
  };
  // The widget count follows the largest number reported so far: 7, then 2 and 0 still leave
  // seven, and 12 grows the grid to three columns.
  for (const TCase& c : {TCase{7, 7, 2}, TCase{2, 7, 2}, TCase{0, 7, 2}, TCase{12, 12, 3}}) {
    SCOPED_TRACE(c.mParameters);
    // Swaps the parameters inside the running plug-in; the notice on the next line is what tells
    // the view. Both are needed, in this order, as the view reads the new count while handling the
    // notice.
    plugin.TakeSetup(PlainPluginSetup(c.mParameters, 0));
    plugin.ParametersChangedObservable().NotifyAfterChange();
    ASSERT_EQ(view->ParameterWidgets().Count(), c.mWidgets);
    EXPECT_EQ(view->ColumnCount(), c.mColumns);
    EXPECT_EQ(view->BodyView()->Children().Count(), c.mWidgets + 1);
    EXPECT_GE(view->Width(), view->ColumnWidth() * c.mColumns);
    for (int k = 0; k < c.mWidgets; ++k) {
      const auto* slider = dynamic_cast<TFilterDeviceSlider*>(view->ParameterWidgets()[k].Get());
      ASSERT_NE(slider, nullptr) << k;
      // Widgets past the plug-in's present end have no name to show. With 2 reported and 7 kept,
      // the labels run P0, P1 and then five times N/A.
      const std::string name = k < c.mParameters ? "P" + std::to_string(k) : "N/A";
      EXPECT_EQ(Utf8(slider->Label()), name) << k;
      if (k < c.mParameters) {
        // Looks for the plug-in's text within the caption, which may hold more than that.
        EXPECT_NE(Utf8(slider->ValueTextView().Caption()).find(Utf8(plugin.ParameterDisplay(k))),
                  std::string::npos)
            << k;
      }
    }
    // A second notice of the same count rebuilds nothing.
    const TPtr<TView> first = c.mWidgets ? view->ParameterWidgets()[0] : TPtr<TView>();
    plugin.ParametersChangedObservable().NotifyAfterChange();
    // Compares the objects themselves. The reference in first keeps the old widget alive, so a
    // rebuilt one could not turn up at the same address and pass unnoticed.
    EXPECT_EQ(view->ParameterWidgets()[0], first);
    mRig.Draw(mpWindow.Get());
  }
  Screenshot("twelve-parameters-after-a-count-change");
}

// Two conditions meet here. Only a plug-in with a window of its own gets an editor toggle, and
// only then do more than five parameters start hidden behind a second toggle; six without such an
// editor stay visible. The editor toggle also moves the header from x 82 to 164.
TEST_F(AudioPluginDeviceViewTest, WithAnEditorMoreThanFiveParametersStartHidden) {
  struct TCase {
    const char* mWhat;
    bool mEditor;
    bool mOwnWindow;
    int mParameters;
    bool mEditorToggle;
    bool mParametersToggle;
    int mHeaderX;
  };
  for (const TCase& c : {TCase{"no editor", false, false, 6, false, false, 82},
                         TCase{"generic editor, six", true, false, 6, false, false, 82},
                         TCase{"editor, five", true, true, 5, true, false, 164},
                         TCase{"editor, six", true, true, 6, true, true, 164}}) {
    SCOPED_TRACE(c.mWhat);
    TAudioPluginDevice* device = c.mEditor ? DeviceWithEditor(c.mParameters, c.mOwnWindow)
                                           : Device(PlainPluginSetup(c.mParameters, 0));
    const TPtr<TAudioPluginDeviceView> view = Show(device);
    EXPECT_EQ(view->EditorToggle() != nullptr, c.mEditorToggle);
    EXPECT_EQ(view->ParametersToggle() != nullptr, c.mParametersToggle);
    // The parameters start hidden exactly when there is a toggle to bring them back.
    EXPECT_EQ(view->AreParametersVisible(), !c.mParametersToggle);
    EXPECT_EQ(view->Header()->Position(), (TPoint{c.mHeaderX, 4}));
    // The header ends left of the frame's right edge.
    EXPECT_LE(view->Header()->Position().mX + view->Header()->Width(), view->Width());
    for (const TPtr<TView>& widget : view->ParameterWidgets()) {
      EXPECT_EQ(widget->IsVisible(), !c.mParametersToggle);
    }
    // The toggles sit in the button row, clear of the header.
    for (TView* toggle : {static_cast<TView*>(view->EditorToggle()),
                          static_cast<TView*>(view->ParametersToggle())}) {
      // A toggle that the case does not have is null.
      if (!toggle) continue;
      EXPECT_TRUE(toggle->IsVisible());
      EXPECT_LE(toggle->AbsoluteRect().mX + toggle->Width(), view->Header()->AbsoluteRect().mX);
    }
  }
}

TEST_F(AudioPluginDeviceViewTest, TheParametersToggleWidensTheFrameToTheGrid) {
  const TPtr<TAudioPluginDeviceView> view = Show(DeviceWithEditor(6));
  // The width with the parameters hidden. It is compared again after the second click, so showing
  // and hiding must leave nothing widened.
  const int32_t headerOnly = view->Width();
  Screenshot("editor-parameters-hidden");
  Click(*view->ParametersToggle());
  mRig.Draw(mpWindow.Get());
  EXPECT_TRUE(view->AreParametersVisible());
  // Six parameters fill two columns.
  EXPECT_GE(view->Width(), view->ColumnWidth() * 2);
  EXPECT_GT(view->Width(), headerOnly);
  for (const TPtr<TView>& widget : view->ParameterWidgets()) EXPECT_TRUE(widget->IsVisible());
  Screenshot("editor-parameters-shown");
  Click(*view->ParametersToggle());
  mRig.Draw(mpWindow.Get());
  EXPECT_EQ(view->Width(), headerOnly);
  // Polling the toggles' values finds nothing to redraw.
  ExpectIdleRefreshPass();
}

TEST_F(AudioPluginDeviceViewTest, ExtEditorOpensAndClosesThePluginsWindow) {
  TAudioPluginDevice* device = DeviceWithEditor(2);
  // Set before the editor opens: the window is expected to come up at the position the device has
  // stored.
  device->EditorWindowPositionObservable() = TPluginWindowPosition{40, 50};
  TPtr<TAudioPluginDeviceView> view = Show(device);
  Click(*view->EditorToggle());
  mRig.Draw(mpWindow.Get());
  EXPECT_TRUE(device->IsEditorOpen());
  EXPECT_TRUE(view->EditorToggle()->IsOn());
  EXPECT_EQ(mpEditor->mWindow, (TPluginWindowPosition{40, 50}));
  Click(*view->EditorToggle());
  mRig.Draw(mpWindow.Get());
  EXPECT_FALSE(device->IsEditorOpen());
  EXPECT_EQ(mpEditor->mCalls.back(), "close");
  // A view that goes closes the window it opened.
  Click(*view->EditorToggle());
  ASSERT_TRUE(device->IsEditorOpen());
  // The frame, mViews and the local variable each hold the view. All three must let go before it
  // is destroyed and can close the editor; the device itself stays in the scene.
  mpFrame->RemoveChild(view.Get());
  mViews.clear();
  view = nullptr;
  EXPECT_FALSE(device->IsEditorOpen());
}

// The label joins the architecture, the part of the display name after the maker and, for a
// bridged plug-in, a mark at the end. The header shows the bare name, without prefix or mark.
TEST_F(AudioPluginDeviceViewTest, TheLabelNamesTheArchitectureAndTheBridge) {
  struct TCase {
    TPluginArchitecture mArchitecture;
    bool mBridged;
    const char* mName;
    const char* mLabel;
  };
  for (const TCase& c : {TCase{kPluginArchitectureVst, false, "Alpha", "VST: Alpha"},
                         TCase{kPluginArchitectureVst, true, "Beta", "VST: Beta (➜64bit)"},
                         TCase{kPluginArchitectureLadspa, false, "Gamma", "LADSPA: Gamma"}}) {
    SCOPED_TRACE(c.mLabel);
    TFakePluginSetup setup = PlainPluginSetup(1, 0);
    setup.mArchitecture = c.mArchitecture;
    TAudioPluginDevice* device = Device(setup);
    device->SetPluginDisplayName(Text(std::string("Maker: ") + c.mName));
    // Marked before the view is built, so the label has it from the start.
    if (c.mBridged) mHost.mpLast->SetBridged();
    const TPtr<TAudioPluginDeviceView> view = Show(device);
    EXPECT_EQ(Utf8(view->DeviceDisplayName()), c.mLabel);
    EXPECT_EQ(Utf8(view->HeaderName()), c.mName);
  }
}

TEST_F(AudioPluginDeviceViewTest, ThePluginsDisplayNoticeRewritesTheValueTexts) {
  TFakePluginSetup setup;
  setup.mParameters = {TFakeParameter{"Drive", 0.2f}};
  // Its texts always tell its own current value.
  setup.mParameters[0].mConverts = false;
  TAudioPluginDevice* device = Device(setup);
  const TPtr<TAudioPluginDeviceView> view = Show(device);
  const auto* slider = dynamic_cast<TFilterDeviceSlider*>(view->ParameterWidgets()[0].Get());
  ASSERT_NE(slider, nullptr);
  const std::string before = Utf8(slider->ValueTextView().Caption());
  // The plug-in moved by itself, and says so.
  mHost.mpLast->mValues[0][0] = 0.9f;
  // Writing into the plug-in's values tells nobody, so the caption still shows the old text. Only
  // the notice makes the view ask again.
  EXPECT_EQ(Utf8(slider->ValueTextView().Caption()), before);
  mHost.mpLast->ParametersChangedObservable().NotifyAfterChange();
  const std::string after = Utf8(slider->ValueTextView().Caption());
  EXPECT_NE(after, before);
  EXPECT_NE(after.find(Utf8(mHost.mpLast->ParameterDisplay(0))), std::string::npos);
  // A new plug-in is heard, the old one no longer.
  const TPtr<TAudioPlugin> old = device->Plugin();
  // Going by way of an unknown identifier drops the plug-in, so that naming "fx" again makes a new
  // object.
  device->PluginIdentifier() = Text("missing");
  device->PluginIdentifier() = Text("fx");
  ASSERT_NE(device->Plugin(), old.Get());
  // The old plug-in is still held by this test, so its observable can be asked about. The counts
  // show that the view moved its subscription over and holds just one on the new object.
  EXPECT_EQ(view->ObservedCount(&old->ParametersChangedObservable()), 0);
  EXPECT_EQ(view->ObservedCount(&device->Plugin()->ParametersChangedObservable()), 1);
}

// The small toggle exists from the start but is out of sight until the view is minimised. Opening
// the editor with it must also switch the full-size toggle on, which is checked after maximising.
TEST_F(AudioPluginDeviceViewTest, MinimisedTheEditorToggleSitsUnderTheButtons) {
  TAudioPluginDevice* device = DeviceWithEditor(2);
  const TPtr<TAudioPluginDeviceView> view = Show(device);
  ASSERT_NE(view->MinimizedEditorToggle(), nullptr);
  EXPECT_FALSE(view->MinimizedEditorToggle()->IsShownInTree());
  Click(*view->MinimizeButton());
  mRig.Draw(mpWindow.Get());
  TSwitchButton<bool>& toggle = *view->MinimizedEditorToggle();
  ASSERT_TRUE(toggle.IsShownInTree());
  const TRect rect = toggle.AbsoluteRect();
  const TRect frame = view->AbsoluteRect();
  // Measured from the frame's top edge, not the window's, as the view itself sits at (10, 10).
  EXPECT_EQ(rect.mY - frame.mY, 102);
  EXPECT_EQ(rect.mWidth, view->MinimizedButtons()->Width());
  EXPECT_LE(rect.mX + rect.mWidth, frame.mX + view->Width());
  Click(toggle);
  mRig.Draw(mpWindow.Get());
  EXPECT_TRUE(device->IsEditorOpen());
  Screenshot("minimised-editor-open");
  // Both toggles show the one state.
  Click(*view->MaximizeButton());
  mRig.Draw(mpWindow.Get());
  EXPECT_TRUE(view->EditorToggle()->IsOn());
  Screenshot("editor-open");
}

// Made by the test's creator: tells the parameter it shows.
class TTestIndicator : public TView {
 public:
  explicit TTestIndicator(TFilterDeviceParameter* parameter) : mpParameter(parameter) {}
  TFilterDeviceParameter* mpParameter;
};

TPtr<TView> NewTestIndicator(TFilterDeviceParameter* parameter) {
  return TPtr<TView>(new TTestIndicator(parameter));
}

TEST_F(AudioPluginDeviceViewTest, SwitchesAndListsCarryTheAutomationIndicatorOnTheirRight) {
  // The creator is global and the view uses it only while it is built. It is taken back right
  // after Show(), ahead of the assertions, since a failing one would leave the test and keep it
  // registered for others.
  RegisterAutomationStateViewCreator(&NewTestIndicator);
  TFakePluginSetup setup;
  setup.mParameters = {TFakeParameter{"Bypass", 0.0f, true},
                       TFakeParameter{"Mode", 0.5f, false, {"A", "B", "C"}}};
  TAudioPluginDevice* device = Device(setup);
  const TPtr<TAudioPluginDeviceView> view = Show(device);
  RegisterAutomationStateViewCreator(nullptr);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto* outer = dynamic_cast<const TViewPair*>(view->ParameterWidgets()[k].Get());
    ASSERT_NE(outer, nullptr);
    const TView& control = *LabelledOf(*outer)->Second();
    ASSERT_EQ(outer->Second()->Children().Count(), 1);
    const auto* indicator =
        dynamic_cast<const TTestIndicator*>(outer->Second()->Children()[0].Get());
    ASSERT_NE(indicator, nullptr);
    // Widget k shows the device's parameter k + 1, and the indicator must have been made for that
    // same one.
    EXPECT_EQ(indicator->mpParameter, device->Parameter(k + 1));
    EXPECT_EQ(indicator->Width(), indicator->Height());
    // Right of the control, inside the row and the column.
    const TRect rect = indicator->AbsoluteRect();
    EXPECT_GE(rect.mX, control.AbsoluteRect().mX + control.Width());
    EXPECT_LE(rect.mX + rect.mWidth,
              view->ParameterWidgets()[k]->AbsoluteRect().mX + view->ColumnWidth());
    EXPECT_LE(rect.mY + rect.mHeight, control.AbsoluteRect().mY + control.Height());
  }
  Screenshot("indicators");
}

// The cases vary what sets the frame's width: one column, two columns, hidden parameters and the
// capped grid. The button has to keep its distance from the right edge in each of them.
TEST_F(AudioPluginDeviceViewTest, TheOptionsButtonSitsRightOfTheHeaderAndTellsThePlugin) {
  struct TCase {
    const char* mWhat;
    bool mEditor;
    int mParameters;
  };
  for (const TCase& c : {TCase{"three", false, 3}, TCase{"six", false, 6},
                         TCase{"editor, hidden", true, 6}, TCase{"300", false, 300}}) {
    SCOPED_TRACE(c.mWhat);
    TAudioPluginDevice* device =
        c.mEditor ? DeviceWithEditor(c.mParameters) : Device(PlainPluginSetup(c.mParameters, 0));
    const TPtr<TAudioPluginDeviceView> view = Show(device);
    TButton* button = view->OptionsButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Utf8(button->Caption()), "?");
    EXPECT_EQ(button->Size(), (TSurfaceSize{13, 15}));
    const TRect rect = button->AbsoluteRect();
    const TRect frame = view->AbsoluteRect();
    // The button is 13 wide, so starting 17 before the frame's right edge leaves a gap of 4.
    EXPECT_EQ((TPoint{rect.mX - frame.mX, rect.mY - frame.mY}), (TPoint{view->Width() - 17, 4}));
    EXPECT_LT(view->Header()->AbsoluteRect().mX + view->Header()->Width(), rect.mX);
    EXPECT_TRUE(button->IsShownInTree());
    EXPECT_EQ(Utf8(button->ToolTipText()), "Fake\n\nClick to edit plugin options.");
  }
  Screenshot("options-button");
  const TPtr<TAudioPluginDeviceView> missing = Show(Device(PlainPluginSetup(3, 0), "missing"));
  EXPECT_EQ(missing->OptionsButton(), nullptr);
  // Without a plug-in there is no button, and calling the method directly must open nothing
  // either.
  missing->OpenOptionsDialog();
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);
}

TEST_F(AudioPluginDeviceViewTest, TheQuestionMarkOpensOneDialogThatGoesWithItsView) {
  TAudioPluginDevice* first = Device(PlainPluginSetup(3, 0));
  TAudioPluginDevice* second = Device(PlainPluginSetup(3, 0));
  TPtr<TAudioPluginDeviceView> firstView = Show(first);
  TPtr<TAudioPluginDeviceView> secondView = Show(second);
  // Show() puts every view at the same place, so the second one is moved down; otherwise the two
  // would overlap and a click could reach the wrong one.
  secondView->SetPosition(10, 150);
  mRig.Draw(mpWindow.Get());
  const auto drop = [&](TPtr<TAudioPluginDeviceView>& view) {
    // Takes away the three references to the view, in the frame, in mViews and in the caller's
    // variable, so that its destructor runs here and not at the end of the test.
    mpFrame->RemoveChild(view.Get());
    std::erase(mViews, view);
    view = nullptr;
  };
  Click(*firstView->OptionsButton());
  TAudioPluginOptionsDialog* dialog = TAudioPluginOptionsDialog::OpenedInstance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->DeviceView(), firstView.Get());
  EXPECT_EQ(firstView->OptionsDialog(), dialog);
  EXPECT_TRUE(dialog->HasHandle());
  // While one is open no other opens, from either view.
  Click(*firstView->OptionsButton());
  Click(*secondView->OptionsButton());
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), dialog);
  EXPECT_EQ(secondView->OptionsDialog(), nullptr);
  // Another view that goes leaves it; the plug-in vanishing leaves it.
  drop(secondView);
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), dialog);
  // The view rebuilds and loses its button, yet the dialog opened from it stays: it is tied to the
  // view, not to the plug-in.
  first->PluginIdentifier() = Text("missing");
  EXPECT_EQ(firstView->OptionsButton(), nullptr);
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), dialog);
  // Its own view closes it.
  drop(firstView);
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);

  // A dialog closed by itself is no longer the view's.
  firstView = Show(second);
  Click(*firstView->OptionsButton());
  dialog = TAudioPluginOptionsDialog::OpenedInstance();
  ASSERT_NE(dialog, nullptr);
  // Closed from its own side this time. The view has to forget its pointer, or it would keep a
  // dead dialog and the next click could not open a new one.
  dialog->RequestClose();
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);
  EXPECT_EQ(firstView->OptionsDialog(), nullptr);
  Click(*firstView->OptionsButton());
  EXPECT_NE(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);
  drop(firstView);
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);
}

// The plug-in host itself, its lists and its SQLite cache in the
// preferences folder, with the table host loading the plug-in files.
struct TCachedPluginHost {
  // The member mHosting is constructed before this body runs and destroyed after the destructor's,
  // so the table host is in place for as long as the plug-in host exists.
  TCachedPluginHost() { TAudioPluginHost::Create(false); }
  ~TCachedPluginHost() { TAudioPluginHost::Destroy(); }
  VelmoraTest::THostingOn mHosting;
};

// Two devices of the cached plug-in "fx" made by the host, the first one's
// view in a 1000 x 300 window.
class PluginOptionsCacheTest : public TPluginViewsSuite {
 protected:
  PluginOptionsCacheTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{1000, 300});
    mpFrame->SetSize(1000, 300);
    const std::string path = VelmoraTest::CurrentTestFolder("cached-plugins-") + "fx.so";
    // The file holds plain text, not a library. The table entry set under the same path further
    // down supplies the fake plug-in for it.
    EXPECT_TRUE(VelmoraTest::WriteFileText(path, "plug-in fx"));
    TAudioPluginCacheEntry entry = VelmoraTest::KnownEntry("fx", false);
    entry.mDescription.mLocalFilePath = Text(path);
    TAudioPluginHost& host = *TAudioPluginHost::Instance();
    // The entry goes into the cache and then to the host with its path. Both have to be done
    // before a device names "fx" below.
    host.PluginCache(kPluginArchitectureVst)->AddPlugin(entry);
    host.RefreshCachedPluginLocation(kPluginArchitectureVst, Text(path), entry);
    mHost.mHosting.mpTable->mPlugins[path] = PlainPluginSetup(2, 0);
    // Taken by reference, so the loop fills the array itself. Two devices share the plug-in's
    // entry, which lets the test see that a choice reaches both.
    for (TAudioPluginDevice*& device : mpDevices) {
      TPtr<TAudioPluginDevice> made(new TAudioPluginDevice());
      made->PluginType().SetValue(kPluginArchitectureVst);
      made->PluginIdentifier() = Text("fx");
      device = mScene.Add(made);
    }
    mpView = new TAudioPluginDeviceView(mpDevices[0]);
    mpView->SetPosition(10, 10);
    mpFrame->AddChild(mpView);
    mRig.Draw(mpWindow.Get());
  }
  ~PluginOptionsCacheTest() override {
    // The view goes first, while its device and the host are still there; the frame of the base
    // fixture would otherwise keep it beyond them.
    mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
  }
  // The cache's row of "fx", as another reader of the file finds it.
  static std::string CachedRow(const char* column) {
    TSqliteDatabase database;
    EXPECT_TRUE(database.TryOpen(TAudioPluginHost::PluginCacheFilePath(kPluginArchitectureVst)));
    TSqliteStatement statement(
        database, Text(std::string("SELECT ") + column +
                       " FROM CachedPlugins WHERE DocumentIdentifier='fx'"));
    return statement.Step() ? Utf8(statement.ColumnText(0)) : std::string("<none>");
  }

  // Before the scene: the devices' plug-ins go before the host.
  TCachedPluginHost mHost;
  TDeviceScene mScene;
  TAudioPluginDevice* mpDevices[2] = {};
  TPtr<TAudioPluginDeviceView> mpView;
};

TEST_F(PluginOptionsCacheTest, TheDialogsChoicesLandInTheCachedPluginsRow) {
  ASSERT_NE(mpDevices[0]->Plugin(), nullptr);
  ASSERT_NE(mpView->OptionsButton(), nullptr);
  EXPECT_EQ(CachedRow("NeedsStaticProcessingBuffer"), "0");
  ClickCentre(*mpView->OptionsButton());
  // The events of a click hold the window for a while.
  const TPtr<TAudioPluginOptionsDialog> dialog(TAudioPluginOptionsDialog::OpenedInstance());
  ASSERT_NE(dialog, nullptr);
  TAudioPluginOptionsView& options = dialog->OptionsView();
  ASSERT_TRUE(options.IsKnownPlugin());
  EXPECT_EQ(Utf8(options.DisplayNameField().Text()), "fx");
  const TPoint centre = ViewsTest::CentreOf(options.OptionSwitch(1).Switch());
  // Sent to the dialog, which is a window of its own; the fixture's Click() would aim at the main
  // one.
  ViewTest::TViewRig::Mouse(kMouseLeftDown, dialog.Get(), false, centre);
  ViewTest::TViewRig::Mouse(kMouseLeftUp, dialog.Get(), false, centre);
  EXPECT_EQ(CachedRow("NeedsStaticProcessingBuffer"), "1");
  // The dialog was opened from the first device's view, but the option belongs to the plug-in, so
  // both running instances must have taken it.
  for (TAudioPluginDevice* device : mpDevices) {
    EXPECT_TRUE(device->Plugin()->NeedsStaticProcessingBuffer());
  }
  options.DisplayNameField().BeginEditing();
  options.DisplayNameField().SetText(Text("Delay"));
  // Ending the edit is what hands the new name over.
  options.DisplayNameField().EndEditing();
  EXPECT_EQ(CachedRow("DisplayName"), "Delay");
  // Storing the name must not put the option set before it back to its old value.
  EXPECT_EQ(CachedRow("NeedsStaticProcessingBuffer"), "1");
  EXPECT_EQ(Utf8(mpDevices[1]->PluginDisplayName()), "Delay");
  // The host's list hands the stored entry out again.
  TAudioPluginCacheEntry listed;
  // Still found by its identifier, although its display name is now another.
  ASSERT_TRUE(LookupPluginByDeviceName(PluginEffectDevicePath(kPluginArchitectureVst),
                                       Text("fx"), listed));
  EXPECT_TRUE(listed.mOptions.mNeedsStaticProcessingBuffer);
  EXPECT_EQ(Utf8(listed.mOptions.mDisplayName), "Delay");
  // The test's own reference would keep the dialog going, so it is destroyed explicitly before the
  // fixture takes down the view and the host.
  dialog->Destroy();
}

}  // namespace

}  // namespace velmora
