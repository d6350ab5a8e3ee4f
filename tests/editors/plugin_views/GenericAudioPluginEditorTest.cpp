/*
 * Drives the generic plug-in editor with fake plug-ins and checks its rows, scrolling, dragging,
 * "Random" button, window lifetime and key handling. Each test makes a device through Device(),
 * which loads the fake and attaches an editor to it, then calls Open() to get the drawn dialog.
 * Mouse events go to the dialog's frame, and the results are read back from the rows, the device's
 * parameters and the fake's own records. The fake refers to its editor by plain pointer while the
 * fixture owns it, so the order in which they are let go matters.
 */
#include "editors/plugin_views/GenericAudioPluginEditorDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/TextField.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using DeviceViewTest::TDeviceScene;
using VelmoraTest::Gesture;
using VelmoraTest::PlainPluginSetup;
using VelmoraTest::TFakeParameter;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Listed as the first base of the fixture, so the fonts exist before ControlsFixture is built and
// are released after it.
struct TGenericEditorFonts {
  ControlsTest::TScopedFonts mFonts;
};

// A device of a fake plug-in without an editor of its own in a chain; its
// plug-in gets the generic editor, whose window the views make.
class GenericAudioPluginEditorTest : private TGenericEditorFonts, public ControlsFixture {
 protected:
  // Sets up the GUI services through which an editor gets its window; the destructor replaces them
  // with an empty set, so nothing carries over to the next test.
  GenericAudioPluginEditorTest() { InstallGenericAudioPluginEditor(); }
  static void SetUpTestSuite() {
    ControlsFixture::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
  ~GenericAudioPluginEditorTest() override {
    // Editors are closed while the services, the host and the scene are still there; the members
    // are destroyed only after this body has run.
    for (const TPtr<TGenericAudioPluginEditor>& editor : mEditors) editor->CloseEditor();
    SetPluginEditorGuiServices({});
  }

  // Makes a device whose plug-in follows the given setup. The setup has to be registered under
  // "fx" before the device is added, because adding it is what creates the plug-in. A later call
  // replaces the entry, and from then on mpLast means the newer plug-in.
  TAudioPluginDevice* Device(const TFakePluginSetup& setup) {
    mHost.mSetups["fx"] = setup;
    TPtr<TAudioPluginDevice> device(new TAudioPluginDevice());
    device->PluginType().SetValue(setup.mArchitecture);
    device->PluginIdentifier() = Text("fx");
    TAudioPluginDevice* added = mScene.Add(device);
    TPtr<TGenericAudioPluginEditor> editor(new TGenericAudioPluginEditor(added->Plugin()));
    // The plug-in gets a plain pointer; the reference that keeps the editor alive is the one put
    // into mEditors on the next line.
    mHost.mpLast->mpEditorObject = editor.Get();
    mEditors.push_back(editor);
    return added;
  }
  // The device's editor opened; null when no window came.
  TGenericAudioPluginEditorDialog* Open(TAudioPluginDevice* device) {
    device->ShowEditor(true);
    // The static cast holds because Device() put an editor of exactly this type there. The window
    // is cast dynamically instead, so a missing window becomes null and the caller can assert on
    // it.
    auto* editor = static_cast<TGenericAudioPluginEditor*>(device->Plugin()->Editor());
    auto* dialog = dynamic_cast<TGenericAudioPluginEditorDialog*>(editor->Window());
    // Drawn once before it is handed out, so the tests can take positions from a window that has
    // been laid out.
    if (dialog) mRig.Draw(dialog);
    return dialog;
  }
  // A mouse event in the dialog's frame, with the hover pass before it.
  static void MouseIn(TDialog& dialog, const TPoint& at, TMouseAction kind, int32_t flags = 0) {
    dialog.DialogFrame()->UpdateMouseOver(at.mX, at.mY, flags);
    dialog.DialogFrame()->HandleMouseEvent(at.mX, at.mY, kind, flags);
  }
  // Collects the rows' own parameter numbers and not their places in the list, so a comparison
  // with Rows() checks which parameters are shown as well as how many.
  static std::vector<int> VisibleRows(const TGenericAudioPluginEditorMainRack& rack) {
    std::vector<int> rows;
    for (const TPtr<TAudioPluginEditorSlider>& slider : rack.Sliders()) {
      if (slider->IsVisible()) rows.push_back(slider->Index());
    }
    return rows;
  }
  // The run of numbers expected from VisibleRows(): Rows(16, 3) is 16, 17, 18, and a count of 0
  // gives an empty list.
  static std::vector<int> Rows(int first, int count) {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) rows.push_back(first + i);
    return rows;
  }
  void Screenshot(TWindow* window, const std::string& name) {
    if (TMemorySurface* surface = mRig.Draw(window)) {
      ViewTest::WriteScreenshot(*surface, "generic-plugin-editor-screenshots", name);
    }
  }

  TDeviceScene mScene;
  TFakePluginHost mHost;
  // The plug-ins hold theirs by plain pointer.
  std::vector<TPtr<TGenericAudioPluginEditor>> mEditors;
};

TEST_F(GenericAudioPluginEditorTest, FifteenRowsShowAtATimeUnderThePluginsName) {
  struct TCase {
    int mParameters;
    bool mScrollBar;
    int mVisible;
  };
  // The cases stand on both sides of the limit: 15 parameters fill the rows exactly and need no
  // scroll bar, 16 are the first to need one, and 0 brings the text for an empty list.
  for (const TCase& c : {TCase{0, false, 0}, TCase{15, false, 15}, TCase{16, true, 15}}) {
    SCOPED_TRACE(c.mParameters);
    TAudioPluginDevice* device = Device(PlainPluginSetup(c.mParameters, 0));
    TGenericAudioPluginEditorDialog* dialog = Open(device);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(device->IsEditorOpen());
    EXPECT_EQ(Utf8(dialog->SubTitle()), "Fake");
    const TGenericAudioPluginEditorMainRack& rack = dialog->MainRack();
    EXPECT_EQ(rack.Sliders().Count(), c.mParameters);
    EXPECT_EQ(VisibleRows(rack), Rows(0, c.mVisible));
    EXPECT_EQ(rack.ScrollBar() != nullptr, c.mScrollBar);
    EXPECT_EQ(rack.EmptyText() != nullptr, c.mParameters == 0);
    if (rack.EmptyText()) {
      EXPECT_EQ(Utf8(rack.EmptyText()->FullText()), "No parameters available.");
    }
    // The button ends at the rows' right edge, everything inside the window.
    const TRect button = rack.RandomButton().AbsoluteRect();
    const TRect column = rack.SliderColumn().AbsoluteRect();
    EXPECT_LE(button.mX + button.mWidth, column.mX + column.mWidth);
    EXPECT_GE(button.mY, column.mY + column.mHeight);
    EXPECT_EQ(dialog->ContentView()->Size(), rack.Size());
    if (c.mScrollBar) {
      const TRect bar = rack.ScrollBar()->AbsoluteRect();
      // The bar may overlap the column's right edge by up to 3 pixels, but must end within the
      // rack.
      EXPECT_GE(bar.mX, column.mX + column.mWidth - 3);
      EXPECT_LE(bar.mX + bar.mWidth, rack.AbsoluteRect().mX + rack.Width());
      Screenshot(dialog, "sixteen");
    }
    // Closed before the next round, which makes another device and opens an editor for it.
    device->ShowEditor(false);
    EXPECT_FALSE(device->IsEditorOpen());
  }
}

TEST_F(GenericAudioPluginEditorTest, NamesAndValueTextsComeFromThePluginFitForOneRow) {
  TFakePluginSetup setup;
  // One parameter for each case: a plain name, a name that sets the column's width, no name at
  // all, and a name with a line break.
  setup.mParameters = {TFakeParameter{"Gain", 0.5f},
                       TFakeParameter{"A name as wide as two hundred pixels and more", 0.25f},
                       TFakeParameter{"", 0.0f}, TFakeParameter{"Two\nlines", 1.0f}};
  setup.mParameters[0].mUnit = "dB";
  setup.mParameters[1].mUnit = "units of a label far too long for the value column";
  TAudioPluginDevice* device = Device(setup);
  TGenericAudioPluginEditorDialog* dialog = Open(device);
  ASSERT_NE(dialog, nullptr);
  const TGenericAudioPluginEditorMainRack& rack = dialog->MainRack();
  // All rows share one name width, that of the widest name plus 10 pixels. The second name is the
  // widest here, so the expected width is measured from it and holds for the short names too.
  const int32_t widest =
      TextWidthInRole(Text(setup.mParameters[1].mName), TFontRole::kStandard) + 10;
  EXPECT_EQ(rack.NameWidth(), widest);
  for (const TPtr<TAudioPluginEditorSlider>& slider : rack.Sliders()) {
    EXPECT_EQ(slider->NameWidth(), widest);
    // The slider keeps its length however wide the names are, so a long name does not shorten the
    // track.
    EXPECT_EQ(slider->SliderLength(), 152);
  }
  const TList<TPtr<TAudioPluginEditorSlider>>& sliders = rack.Sliders();
  EXPECT_EQ(Utf8(sliders[0]->Label()), "Gain");
  EXPECT_EQ(Utf8(sliders[0]->ValueTextView().Caption()), "50.0 dB");
  // Too long for its 110 pixels: cut with dots.
  const std::string cut = Utf8(sliders[1]->ValueText());
  // Only the end of the text is compared, since how many letters fit depends on the font.
  EXPECT_EQ(cut.substr(cut.size() - 2), "..");
  EXPECT_LT(TextWidthInRole(sliders[1]->ValueText(), TFontRole::kStandard), 110);
  // A nameless parameter says which it is; a line break is a blank.
  EXPECT_EQ(Utf8(sliders[2]->Label()), "Parameter2");
  EXPECT_EQ(Utf8(sliders[3]->Label()), "Two lines");
  Screenshot(dialog, "names-and-values");

  // The plug-in renames a parameter and says so.
  mHost.mpLast->mSetup.mParameters[0].mName = "Drive";
  // Written straight into the fake, past the calls that would report a change. The rows learn of
  // the new name and value through the notification below.
  mHost.mpLast->mValues[0][0] = 0.75f;
  mHost.mpLast->ParametersChangedObservable().NotifyAfterChange();
  EXPECT_EQ(Utf8(sliders[0]->Label()), "Drive");
  EXPECT_EQ(Utf8(sliders[0]->ValueTextView().Caption()), "75.0 dB");
  // Rows the plug-in no longer has.
  mHost.mpLast->mSetup.mParameters.resize(1);
  mHost.mpLast->ParametersChangedObservable().NotifyAfterChange();
  EXPECT_EQ(Utf8(sliders[3]->Label()), "Parameter3");
  EXPECT_EQ(Utf8(sliders[3]->ValueText()), "Value");
}

TEST_F(GenericAudioPluginEditorTest, TheWheelOverTheRowsScrollsOneOrFifteen) {
  TGenericAudioPluginEditorDialog* dialog = Open(Device(PlainPluginSetup(40, 0)));
  ASSERT_NE(dialog, nullptr);
  const TGenericAudioPluginEditorMainRack& rack = dialog->MainRack();
  const TRect column = rack.SliderColumn().AbsoluteRect();
  const TPoint rows{column.mX + 20, column.mY + 20};
  const TPoint button = DialogTest::CentreOf(rack.RandomButton());
  struct TStep {
    TPoint mAt;
    TMouseAction mWheel;
    int32_t mFlags;
    int mFirst;
  };
  // The steps build on each other, each starting from the row the last one left. With 40
  // parameters and 15 rows the first row can be 25 at most. So 0 goes to 1, then to 16, and 31 is
  // held at 25; the wheel over the button changes nothing; then 24, 9, and -6 is held at 0. Shift,
  // Control and Alt each turn one row into fifteen.
  const TStep steps[] = {{rows, kMouseWheelTowards, 0, 1},
                         {rows, kMouseWheelTowards, kMouseFlagShift, 16},
                         {rows, kMouseWheelTowards, kMouseFlagControl, 25},
                         {button, kMouseWheelAway, kMouseFlagShift, 25},
                         {rows, kMouseWheelAway, 0, 24},
                         {rows, kMouseWheelAway, kMouseFlagAlt, 9},
                         {rows, kMouseWheelAway, kMouseFlagShift, 0}};
  for (const TStep& step : steps) {
    MouseIn(*dialog, step.mAt, step.mWheel, step.mFlags);
    mRig.Draw(dialog);
    EXPECT_EQ(rack.FirstVisibleRow(), step.mFirst);
    // The rows on screen, the rack's first row and the scroll bar are compared separately, because
    // they could drift apart.
    EXPECT_EQ(VisibleRows(rack), Rows(step.mFirst, 15));
    EXPECT_EQ(rack.ScrollBar()->ScrollPosition(), step.mFirst);
  }
}

TEST_F(GenericAudioPluginEditorTest, ASliderDragIsOneStepOfTheDevicesParameter) {
  TAudioPluginDevice* device = Device(PlainPluginSetup(3, 0));
  TGenericAudioPluginEditorDialog* dialog = Open(device);
  ASSERT_NE(dialog, nullptr);
  TAudioPluginEditorSlider& slider = *dialog->MainRack().Sliders()[1];
  // The device numbers its parameters from one above the plug-in's, so parameter 2 here is row 1
  // and the plug-in's parameter 1. The fake's parameters start at 0.1, 0.2, 0.3 and so on, which
  // makes this one 0.2.
  const float before = device->Parameter(2)->Value();
  EXPECT_FLOAT_EQ(before, 0.2f);
  const TRect track = slider.Slider().KnobTrackRect();
  const int32_t y = track.mY + track.mHeight / 2;
  // Presses on the knob itself: at 0.2 it stands a fifth of the way along the track, 30 pixels in
  // if the track is 150 wide.
  const int32_t knob = track.mX + int32_t(0.2f * float(track.mWidth));
  // With the history empty beforehand, CanUndo() being false after one Undo further down proves
  // that the whole drag was a single step.
  mScene.Document().ClearUndoHistory();
  const std::string step = Gesture(mScene.Document(), [&] {
    MouseIn(*dialog, {knob, y}, kMouseLeftDown, kMouseFlagLeftHeld);
    MouseIn(*dialog, {knob + 20, y}, kMouseMove, kMouseFlagLeftHeld);
    MouseIn(*dialog, {knob + 40, y}, kMouseMove, kMouseFlagLeftHeld);
    MouseIn(*dialog, {knob + 40, y}, kMouseLeftUp, 0);
    ReleaseMouseCapture(knob + 40, y, 0);
  });
  EXPECT_FALSE(step.empty());
  const float dragged = device->Parameter(2)->Value();
  // Forty pixels to the right must more than double the value of 0.2.
  EXPECT_GT(dragged, 0.4f);
  EXPECT_FLOAT_EQ(mHost.mpLast->CachedParameterValue(1), dragged);
  // The other parameters stayed.
  EXPECT_FLOAT_EQ(device->Parameter(1)->Value(), 0.1f);
  EXPECT_FLOAT_EQ(device->Parameter(3)->Value(), 0.3f);
  // One step takes the drag back, in the plug-in and on the slider.
  mScene.Document().Undo();
  EXPECT_FLOAT_EQ(device->Parameter(2)->Value(), before);
  EXPECT_FLOAT_EQ(mHost.mpLast->CachedParameterValue(1), before);
  EXPECT_FALSE(mScene.Document().CanUndo());
  // The slider is read after a redraw, the value in the device and the plug-in right after the
  // Undo.
  mRig.Draw(dialog);
  EXPECT_FLOAT_EQ(slider.Slider().Value(), before);

  // "Random" moves every parameter a little.
  const TPoint random = DialogTest::CentreOf(dialog->MainRack().RandomButton());
  // Drops the writes of the drag and its Undo, so the list below holds those of the button alone:
  // each parameter once, in order.
  mHost.mpLast->mParameterWrites.clear();
  MouseIn(*dialog, random, kMouseLeftDown, kMouseFlagLeftHeld);
  MouseIn(*dialog, random, kMouseLeftUp, 0);
  EXPECT_EQ(mHost.mpLast->mParameterWrites, (std::vector<int>{0, 1, 2}));
  for (int k = 0; k < 3; ++k) {
    const float value = mHost.mpLast->CachedParameterValue(k);
    // The Undo has put the start values back, so each value may be at most 0.1 from its start: the
    // third, at 0.3, has to land between 0.2 and 0.4.
    EXPECT_NEAR(value, 0.1f * float(k + 1), 0.1f) << k;
    EXPECT_FLOAT_EQ(device->Parameter(k + 1)->Value(), value) << k;
  }
}

// A plug-in that grew before it told anyone: the rows of its new
// parameters show its own values, and follow its moves in the plug-in; once
// it tells, the cache has them and keeps them.
TEST_F(GenericAudioPluginEditorTest, RowsOfParametersAPluginAddedShowItsValues) {
  TAudioPluginDevice* device = Device(PlainPluginSetup(3, 0));
  VelmoraTest::TFakeAudioPlugin& plugin = *mHost.mpLast;
  // The plug-in now has five parameters, but no notification has gone out, so its cache still
  // holds the three from loading.
  plugin.TakeSetup(PlainPluginSetup(5, 0));
  // Not the 0.5 this parameter would start with, so a row showing the setup's value instead of the
  // current one is noticed.
  plugin.mValues[0][4] = 0.35f;
  TGenericAudioPluginEditorDialog* dialog = Open(device);
  ASSERT_NE(dialog, nullptr);
  const TList<TPtr<TAudioPluginEditorSlider>>& sliders = dialog->MainRack().Sliders();
  ASSERT_EQ(sliders.Count(), 5);
  EXPECT_EQ(plugin.CachedParameterCount(), 3);
  EXPECT_FLOAT_EQ(sliders[3]->Slider().Value(), 0.4f);
  EXPECT_FLOAT_EQ(sliders[4]->Slider().Value(), 0.35f);

  plugin.mValues[0][4] = 0.7f;
  // Reports a move of parameter 4, which lies outside the cache of three. The row has to take the
  // new value even so.
  plugin.OnParameterAutomated(4, 0.7f);
  mRig.Draw(dialog);
  EXPECT_FLOAT_EQ(sliders[4]->Slider().Value(), 0.7f);
  // This notification lets the cache grow to five. The 0.7 must survive it, in the device's new
  // parameter 5 as well as in the row.
  plugin.ParametersChangedObservable().NotifyAfterChange();
  EXPECT_EQ(plugin.CachedParameterCount(), 5);
  EXPECT_FLOAT_EQ(device->Parameter(5)->Value(), 0.7f);
  mRig.Draw(dialog);
  EXPECT_FLOAT_EQ(sliders[4]->Slider().Value(), 0.7f);
}

// The query lambda below captures nothing, so it reaches the test's document through this global.
TDocumentRoot* gRandomDocument = nullptr;

TEST_F(GenericAudioPluginEditorTest, RandomIsOneUndoStepForAllParameters) {
  TAudioPluginDevice* device = Device(PlainPluginSetup(4, 0));
  TGenericAudioPluginEditorDialog* dialog = Open(device);
  ASSERT_NE(dialog, nullptr);
  // The song the plug-in's views work on.
  gRandomDocument = &mScene.Document();
  SetApplicationDocumentQuery([]() -> TDocumentRoot* { return gRandomDocument; });
  // Adding the device and opening its editor may have left steps behind; after this, the count of
  // 1 below is the button's alone.
  mScene.Document().ClearUndoHistory();
  const TPoint random = DialogTest::CentreOf(dialog->MainRack().RandomButton());
  MouseIn(*dialog, random, kMouseLeftDown, kMouseFlagLeftHeld);
  MouseIn(*dialog, random, kMouseLeftUp, 0);
  // The query and the global are reset before the checks, and no assertion that could leave the
  // test early stands between setting and resetting them. The document ends with the test, so
  // neither may go on pointing at it.
  SetApplicationDocumentQuery(nullptr);
  gRandomDocument = nullptr;
  EXPECT_EQ(mHost.mpLast->mParameterWrites, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(mScene.Document().UndoChain()->Count(), 1);
  mScene.Document().Undo();
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(device->Parameter(k + 1)->Value(), 0.1f * float(k + 1)) << k;
    EXPECT_FLOAT_EQ(mHost.mpLast->CachedParameterValue(k), 0.1f * float(k + 1)) << k;
  }
  EXPECT_FALSE(mScene.Document().CanUndo());
}

// The window may lose its last reference without a Destroy (its parent
// went first): the editor must neither keep nor later close a dead window.
TEST_F(GenericAudioPluginEditorTest, AWindowDroppedWithoutClosingLeavesTheEditorClosed) {
  TAudioPluginDevice* device = Device(PlainPluginSetup(2, 0));
  TGenericAudioPluginEditorDialog* dialog = Open(device);
  ASSERT_NE(dialog, nullptr);
  auto* editor = static_cast<TGenericAudioPluginEditor*>(device->Plugin()->Editor());
  {
    const TPtr<TGenericAudioPluginEditorDialog> last(dialog);
    if (TWindow* parent = dialog->ParentWindow()) parent->RemoveChildWindow(dialog);
    // One reference means that this pointer is the last owner and that the editor holds none that
    // counts. The window is then destroyed at the end of the block.
    ASSERT_EQ(last->ReferenceCount(), 1);
  }
  EXPECT_EQ(editor->Window(), nullptr);
  EXPECT_FALSE(device->IsEditorOpen());
  EXPECT_EQ(editor->WindowSize(), TPluginEditorSize{});
  // With no window the call has no effect: the position read afterwards is still the default one
  // and not 30, 40.
  editor->SetWindowPosition(TPluginWindowPosition{30, 40});
  EXPECT_EQ(editor->WindowPosition(), TPluginWindowPosition{});
  // The editor goes with no window to close.
  mHost.mpLast->mpEditorObject = nullptr;
  mEditors.clear();
}

TEST_F(GenericAudioPluginEditorTest, ClosingKeepsThePlaceWhereItReopens) {
  TAudioPluginDevice* device = Device(PlainPluginSetup(2, 0));
  TGenericAudioPluginEditorDialog* dialog = Open(device);
  ASSERT_NE(dialog, nullptr);
  dialog->SetClientPosition(TPoint{120, 90});
  // Closed by the user: the device's editor is closed and keeps the place.
  dialog->RequestClose();
  EXPECT_FALSE(device->IsEditorOpen());
  EXPECT_EQ(device->EditorWindowPositionObservable().Value(), (TPluginWindowPosition{120, 90}));
  dialog = Open(device);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ClientPosition(), (TPoint{120, 90}));
  // Closed from the device: the same.
  const TPtr<TGenericAudioPluginEditorDialog> closed(dialog);
  // Differs from the 120, 90 stored before, so a position left over from the first closing can't
  // pass for this one.
  dialog->SetClientPosition(TPoint{60, 70});
  device->ShowEditor(false);
  EXPECT_FALSE(closed->HasHandle());
  EXPECT_EQ(device->EditorWindowPositionObservable().Value(), (TPluginWindowPosition{60, 70}));
  // An editor that goes takes its window along; the rows read nothing of a
  // plug-in gone.
  dialog = Open(device);
  ASSERT_NE(dialog, nullptr);
  const TPtr<TGenericAudioPluginEditorDialog> kept(dialog);
  mHost.mpLast->mpEditorObject = nullptr;
  // Lets go of the fixture's reference without calling CloseEditor(), so the window has to be
  // closed by the editor's own end.
  mEditors.clear();
  EXPECT_FALSE(kept->HasHandle());
}

TEST_F(GenericAudioPluginEditorTest, TypingInAValueKeepsTheKeysInTheWindow) {
  TGenericAudioPluginEditorDialog* dialog = Open(Device(PlainPluginSetup(3, 0)));
  ASSERT_NE(dialog, nullptr);
  // Keys go on to the main window, but not while a value is typed.
  EXPECT_TRUE(dialog->ForwardsKeysToParent());
  // The state is read from the open text field: while row 1 is being edited the dialog keeps its
  // keys, and cancelling the edit makes it forward them again.
  TValueDragger<float>& dragger = dialog->MainRack().Sliders()[1]->Dragger();
  dragger.BeginTyping();
  ASSERT_TRUE(dragger.IsEditingText());
  EXPECT_FALSE(dialog->ForwardsKeysToParent());
  dragger.TextField()->CancelEditing();
  EXPECT_FALSE(dragger.IsEditingText());
  EXPECT_TRUE(dialog->ForwardsKeysToParent());
}

}  // namespace

}  // namespace velmora
