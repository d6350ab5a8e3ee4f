/*
 * Checks the toolbar of an envelope view: which controls its flags produce, what they show, and
 * what they do to the envelope, the clipboard and the preset slots. Helpers turn the row of
 * controls into a list of short strings for layout checks and find single controls by tooltip for
 * clicks. The fixture connects a view, a set of observables and the document, and each test then
 * builds the toolbar with the flags it needs. Controls take over the envelope's state on a
 * refresh, so tests refresh the frame after changing the envelope and before reading a control.
 * Edits run inside a gesture, whose result is compared with the name of the undo step.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeToolbarView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/DeviceTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using EnvelopeViewTest::EnvelopeFixture;
using EnvelopeViewTest::Given;
using EnvelopeViewTest::PointsOf;
using VelmoraTest::Gesture;
using VelmoraTest::TMessageRecorder;

// One control of the row as "kind width": a tool switch by its caption,
// an icon switch as "snap", separators as "|", spacers as "_", pairs in
// brackets.
std::string DescribeToolbarControl(const TView& view) {
  const std::string width = " " + std::to_string(view.Width());
  // The casts are tried in turn and the first that fits names the control, so their order matters
  // for a view that fits more than one. A pair describes its two halves by recursion, as in "[snap
  // 22, int box 55]".
  if (const auto* pair = dynamic_cast<const TViewPair*>(&view)) {
    return "[" + DescribeToolbarControl(*pair->First()) + ", " +
           DescribeToolbarControl(*pair->Second()) + "]";
  }
  if (const auto* toggle = dynamic_cast<const TSwitchButton<bool>*>(&view)) {
    const std::string caption = VelmoraTest::Utf8(toggle->OnButton().Caption());
    return (caption.empty() ? std::string("snap") : caption) + width;
  }
  if (const auto* background = dynamic_cast<const TBackgroundView*>(&view)) {
    // A background counts as a separator only with exactly this style and size. Any other one
    // reads as "background" and makes the comparison with the expected list fail visibly.
    return background->Style() == 22 && view.Width() == 3 && view.Height() == 18 ? "|"
                                                                                 : "background";
  }
  if (const auto* text = dynamic_cast<const TTextView*>(&view))
    return "\"" + VelmoraTest::Utf8(text->FullText()) + "\"";
  if (dynamic_cast<const TValueBox<float>*>(&view)) return "box" + width;
  if (dynamic_cast<const TValueBox<int>*>(&view)) return "int box" + width;
  if (dynamic_cast<const TPopUpMenu*>(&view)) return "menu" + width;
  if (const auto* field = dynamic_cast<const TButtonField*>(&view)) {
    // The first number is the count of buttons and the second the width of the whole field: "slots
    // 3 54" is three buttons on 54 pixels.
    return "slots " + std::to_string(field->ButtonCount()) + width;
  }
  if (dynamic_cast<const TButton*>(&view)) return "button" + width;
  if (dynamic_cast<const TRowRack*>(&view)) return "zoom icon";
  // Only a view of exactly 8 x 8 passes as a spacer, so a gap of another size shows up as "view".
  return view.Width() == 8 && view.Height() == 8 ? "_" : "view";
}

std::vector<std::string> DescribeToolbar(const TEnvelopeToolbarView& toolbar) {
  std::vector<std::string> items;
  for (const TPtr<TView>& child : toolbar.Row().Children())
    items.push_back(DescribeToolbarControl(*child));
  return items;
}

// The control with the tooltip anywhere below the view; null without one.
TControl* ToolbarControlWithTip(const TView& view, const std::string& tip) {
  // Searches depth first: a child is compared before its own descendants, and the starting view
  // itself is not compared. The tooltip has to match in full, and the first match wins.
  for (const TPtr<TView>& child : view.Children()) {
    auto* control = dynamic_cast<TControl*>(child.Get());
    if (control && VelmoraTest::Utf8(control->ToolTipText()) == tip) return control;
    if (TControl* found = ToolbarControlWithTip(*child, tip)) return found;
  }
  return nullptr;
}

// An envelope view of 600 x 160 and a toolbar under it on the fixture's
// envelope, with snap values and three preset slots in the document.
class EnvelopeToolbarTest : public EnvelopeFixture {
 protected:
  // The base has created the clipboard by now, which the slot registration relies on. The
  // observables are filled in here because each test builds its toolbar only afterwards, from
  // these pointers.
  EnvelopeToolbarTest() {
    TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(u"TEnvelope")));
    mpView = Place(TPtr<TEnvelopeView>(new TEnvelopeView(true)), TRect{0, 0, 600, 160});
    Given(mEnvelope, 16, {{0, 0.0f}, {8, 1.0f}});
    mpView->SetEnvelope(&mEnvelope, TString(u"Env"));
    for (int i = 0; i < 3; ++i) mpSlots->Append(new TEnvelope());
    mpObservables->mTimeSnapEnabled = &mTimeSnapOn;
    mpObservables->mTimeSnap = &mTimeSnap;
    mpObservables->mValueSnapEnabled = &mValueSnapOn;
    mpObservables->mValueSnapDivisions = &mValueDivisions;
    // A plain pointer, like the addresses above; the fixture's members own what the observables
    // point to and have to stay alive while a toolbar uses them.
    mpObservables->mPresetSlots = mpSlots.Get();
    // Comes last so that nothing done during set-up counts as an undo step; several tests check
    // that CanUndo is still false.
    mpDocument->ClearUndoHistory();
  }
  static void SetUpTestSuite() {
    EnvelopeFixture::SetUpTestSuite();
    RegisterDocumentNodeClass(u"TEnvelope", &CreateDocumentNodeOfClass<TEnvelope>);
  }
  // Builds the toolbar that the other helpers work on and keeps it in mpToolbar. The flags choose
  // the groups of controls, and labels adds the texts in front of the boxes. Anything the toolbar
  // reads while it is built has to be set in mpObservables before this call.
  TPtr<TEnvelopeToolbarView> Toolbar(int32_t flags, bool labels) {
    // Wide enough for the editor's toolbar.
    mpWindow->Impl()->SetClientSize(TSurfaceSize{900, 260});
    mpFrame->SetSize(900, 260);
    mpToolbar = Place(TPtr<TEnvelopeToolbarView>(
                          new TEnvelopeToolbarView(mpView.Get(), mpObservables, flags, labels)),
                      TRect{0, 170, 640, 22});
    // The minimum width is known only once the controls exist, so the toolbar is placed at 640
    // first and widened if its row needs more.
    mpToolbar->SetSize(std::max(640, mpToolbar->MinimumSize().mWidth), 22);
    return mpToolbar;
  }
  TControl& WithTip(const std::string& tip) {
    // A missing tooltip is recorded as a failure but does not stop the test. The time box then
    // stands in, because a reference has to be returned.
    TControl* control = ToolbarControlWithTip(*mpToolbar, tip);
    EXPECT_NE(control, nullptr) << tip;
    return control ? *control : *mpToolbar->TimeBox();
  }

  ControlsTest::TScopedFonts mFonts;
  TPtr<TEnvelopeView> mpView;
  TPtr<TEnvelopeToolbarView> mpToolbar;
  TPtr<TEnvelopeToolbarView::TObservables> mpObservables{new TEnvelopeToolbarView::TObservables()};
  TObservableBaseType<bool> mTimeSnapOn{false};
  TObservableBaseType<int> mTimeSnap{4};
  TObservableBaseType<bool> mValueSnapOn{false};
  TObservableBaseType<int> mValueDivisions{8};
  TPtr<TDocumentList<TEnvelope>> mpSlots{new TDocumentList<TEnvelope>()};
};

// ---- the groups by flags

TEST_F(EnvelopeToolbarTest, TheEditorsFlagsWithLabelsGiveTheGroupsInOrder) {
  // Groups are divided by a spacer, a separator and a spacer, while controls within the time and
  // value groups have only a spacer between them. The row neither starts nor ends with a
  // separator.
  Toolbar(0xAFD, true);
  const std::vector<std::string> expected = {"Draw 54",
                                             "_",
                                             "|",
                                             "_",
                                             "\"Time\"",
                                             "box 75",
                                             "_",
                                             "[snap 22, int box 55]",
                                             "_",
                                             "|",
                                             "_",
                                             "\"Value\"",
                                             "box 84",
                                             "_",
                                             "[snap 22, int box 55]",
                                             "_",
                                             "|",
                                             "_",
                                             "menu 60",
                                             "_",
                                             "|",
                                             "_",
                                             "box 105",
                                             "_",
                                             "|",
                                             "_",
                                             "button 22",
                                             "button 22",
                                             "button 22",
                                             "_",
                                             "|",
                                             "_",
                                             "[button 18, button 18]",
                                             "[button 18, button 18]",
                                             "button 18"};
  EXPECT_EQ(DescribeToolbar(*mpToolbar), expected);
  EXPECT_EQ(mpToolbar->Row().Height(), 22);
  // the tooltips in the order of the buttons
  for (const char* tip :
       {"Enable to draw envelope points. Hold down Shift to select in draw mode.",
        "The selected point's time.",
        "Enable to snap the time of envelope points when creating and dragging.",
        "Set snap step for the time.", "The selected point's value.",
        "Enable to snap the value of envelope points when creating and dragging.",
        "Set number of snap divisions for the value.", "Set the envelope interpolation type.",
        "Set the envelope length.", "Cut the whole envelope.", "Copy the whole envelope.",
        "Paste the whole envelope.",
        "Shift/rotate selected points or the whole envelope to the left by the current snap "
        "amount.",
        "Shift/rotate selected points or the whole envelope to the right by the current snap "
        "amount.",
        "Flip the selected envelope points.", "Mirror the selected envelope points.",
        "Humanize the selected envelope points."}) {
    EXPECT_NE(ToolbarControlWithTip(*mpToolbar, tip), nullptr) << tip;
  }
}

TEST_F(EnvelopeToolbarTest, TheModulationFlagsWithoutLabelsGiveBoxesAndSlots) {
  // Compared with 0xAFD this lacks 0x001, 0x008, 0x010, 0x200 and 0x800 and adds 0x400. The draw
  // switch, both snap pairs, the clipboard buttons and the editing buttons are gone, and the
  // preset slots appear.
  Toolbar(0x4E4, false);
  const std::vector<std::string> expected = {"box 75",  "_", "|",       "_", "box 84",    "_",
                                             "|",       "_", "menu 60", "_", "|",         "_",
                                             "box 105", "_", "|",       "_", "slots 3 54"};
  EXPECT_EQ(DescribeToolbar(*mpToolbar), expected);
}

TEST_F(EnvelopeToolbarTest, TheTimeSnapControlIsAModeMenuExactlyWithModeNames) {
  // Has to be set before the toolbar is built: with names present the snap pair holds a menu of 60
  // pixels in place of the int box of 55.
  mpObservables->mTimeSnapModeNames = GridModeNames();
  Toolbar(0x009, true);
  EXPECT_EQ(DescribeToolbar(*mpToolbar),
            (std::vector<std::string>{"Draw 54", "_", "|", "_", "\"Time\"", "[snap 22, menu 60]"}));
  ASSERT_NE(mpToolbar->TimeSnapMenu(), nullptr);
  EXPECT_EQ(mpToolbar->TimeSnapMenu()->EntryCount(), 3);
  // off, the menu is disabled
  EXPECT_FALSE(mpToolbar->TimeSnapMenu()->IsEnabled());
  // No refresh follows, so the menu has to react to the observable itself.
  mTimeSnapOn = true;
  EXPECT_TRUE(mpToolbar->TimeSnapMenu()->IsEnabled());
  // fewer modes: a choice past them falls back to the last
  mTimeSnap = 2;
  // Replacing the names alone is not what updates the menu; the SetTimeTextConverter call below
  // makes the toolbar take them over. With two names the highest index is 1, so the choice of 2
  // becomes 1, and the corrected value is written back to the observable.
  mpObservables->mTimeSnapModeNames = TStringList();
  mpObservables->mTimeSnapModeNames.Append(TString(u"Grid"));
  mpObservables->mTimeSnapModeNames.Append(TString(u"Lines"));
  mpToolbar->SetTimeTextConverter(TPtr<TValueConverter<float>>());
  EXPECT_EQ(mTimeSnap.Value(), 1);
}

// ---- values

TEST_F(EnvelopeToolbarTest, TheLengthBoxShowsTheLastPositionUnlessFullLength) {
  // The box normally shows the last position, one less than the length: 16 reads as 15, and
  // entering 7 gives a length of 8. With the full length shown the two are equal, so the same
  // envelope reads 8 and entering 6.5 gives 7. Without an envelope the box reads 0.
  Toolbar(0x080, false);
  TValueBox<float>& box = *mpToolbar->LengthBox();
  mpFrame->RefreshRecursive();
  EXPECT_FLOAT_EQ(box.CurrentValue(), 15.0f);
  EXPECT_EQ(Gesture(*mpDocument, [&] { box.Value()->SetValue(7.0f); }), "Change Length");
  EXPECT_EQ(mEnvelope.Length(), 8);
  mpView->SetShowsFullLength(true);
  mpFrame->RefreshRecursive();
  EXPECT_FLOAT_EQ(box.CurrentValue(), 8.0f);
  Gesture(*mpDocument, [&] { box.Value()->SetValue(6.5f); });  // halves away from zero
  EXPECT_EQ(mEnvelope.Length(), 7);
  mpView->SetEnvelope(nullptr, TString());
  mpFrame->RefreshRecursive();
  EXPECT_FLOAT_EQ(box.CurrentValue(), 0.0f);
}

TEST_F(EnvelopeToolbarTest, TheInterpolationMenuShowsTheLastModeWithoutAnEnvelope) {
  Toolbar(0x040, false);
  TPopUpMenu& menu = static_cast<TPopUpMenu&>(WithTip("Set the envelope interpolation type."));
  mpView->SetEnvelope(nullptr, TString());
  mpFrame->RefreshRecursive();
  EXPECT_EQ(menu.SelectedIndex(), 1);  // "Linear" first
  EXPECT_FALSE(menu.IsEnabled());
  // A choice made while there is no envelope must not leak into the next one: once mEnvelope is
  // back, the menu shows that envelope's own mode.
  menu.SelectIndex(2);
  mpView->SetEnvelope(&mEnvelope, TString());
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(menu.IsEnabled());
  EXPECT_EQ(menu.SelectedIndex(), int(TEnvelope::kPoints));
  EXPECT_EQ(Gesture(*mpDocument,
                    [&] {
                      // Two choices inside one gesture; the envelope ends up with the later one.
                      menu.SelectIndex(0);
                      menu.SelectIndex(1);
                    }),
            "Change PlayMode");
  EXPECT_EQ(mEnvelope.PlayMode(), TEnvelope::kLinear);
  mpView->SetEnvelope(nullptr, TString());
  mpFrame->RefreshRecursive();
  EXPECT_EQ(menu.SelectedIndex(), 1);  // the last chosen
}

// ---- the whole envelope on the clipboard

TEST_F(EnvelopeToolbarTest, CopyAndPasteGoThroughTheEnvelopeSlot) {
  Toolbar(0x200, false);
  // Has to exist before the click, as it collects the messages sent from then on.
  TMessageRecorder messages;
  TControl& paste = WithTip("Paste the whole envelope.");
  mpFrame->RefreshRecursive();
  EXPECT_FALSE(paste.IsEnabled());
  ClickCentre(WithTip("Copy the whole envelope."));
  EXPECT_EQ(messages.mMessages,
            (std::vector<std::string>{"0: Copied current envelope to the clipboard."}));
  // The slot registered for the class name "TEnvelope" is found as "Envelope", without the leading
  // T.
  EXPECT_TRUE(TClipboard::HasContent(TClipboard::Find(TString(u"Envelope"))));
  // The target differs from the source in both length and points, so the paste has to replace
  // both: length 32 becomes 16 and the point at 3 gives way to those at 0 and 8.
  TEnvelope& other = *mpDocument->mEnvelopes[1];
  Given(other, 32, {{3, 0.5f}});
  mpView->SetEnvelope(&other, TString());
  // Filling the other envelope must not leave a step behind that could be mistaken for the paste.
  mpDocument->ClearUndoHistory();
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(paste.IsEnabled());
  EXPECT_EQ(Gesture(*mpDocument, [&] { ClickCentre(paste); }), "Change Envelope");
  EXPECT_EQ(PointsOf(other), "0:0 8:1");
  EXPECT_EQ(other.Length(), 16);
  // cut: copied, then the envelope goes
  EXPECT_NE(Gesture(*mpDocument, [&] { ClickCentre(WithTip("Cut the whole envelope.")); }), "");
  EXPECT_EQ(PointsOf(other), "");
}

TEST_F(EnvelopeToolbarTest, ClipboardBytesThatAreNotAnEnvelopeChangeNothing) {
  Toolbar(0x200, false);
  TMessageRecorder messages;
  const char bad[] = "<Envelope><Points>no</Points";
  TByteArray bytes;
  // The size leaves out the string's terminating zero, so the slot holds just the characters of
  // the broken text.
  bytes.SetSize(int(sizeof bad - 1));
  std::copy(bad, bad + sizeof bad - 1, bytes.Data());
  // Writes the bytes straight into the slot, past the copy button, so that a paste meets content
  // that ends in the middle of a closing tag. The paste has to report one message and leave both
  // the points and the undo history as they were.
  TClipboard::SetContent(TClipboard::Find(TString(u"Envelope")), bytes);
  mpFrame->RefreshRecursive();
  ClickCentre(WithTip("Paste the whole envelope."));
  ASSERT_EQ(messages.mMessages.size(), 1u);
  EXPECT_EQ(messages.mMessages[0].substr(0, 3), "2: ");
  EXPECT_EQ(PointsOf(mEnvelope), "0:0 8:1");
  EXPECT_FALSE(mpDocument->CanUndo());
}

// ---- preset slots

TEST_F(EnvelopeToolbarTest, ARightClickStoresASlotAndALeftClickRecallsIt) {
  Toolbar(0x400, false);
  TButtonField& slots = *mpToolbar->PresetButtons();
  // Slots are indexed from 0 but their bitmaps are numbered from 1, so index 2 goes with Preset3.
  // The bitmap and the tooltip both tell whether a slot is filled.
  EXPECT_EQ(VelmoraTest::Utf8(mpToolbar->PresetBitmapPaths()[2]), "Icons/InactivePreset3.bmp");
  EXPECT_EQ(VelmoraTest::Utf8(slots.ButtonAt(2)->ToolTipText()),
            "No preset stored. Right-click to store a preset.");
  // a left click on the empty slot changes nothing
  ClickCentre(*slots.ButtonAt(2));
  EXPECT_EQ(PointsOf(mEnvelope), "0:0 8:1");
  EXPECT_FALSE(mpDocument->CanUndo());
  // an empty envelope is not stored
  TEnvelope& other = *mpDocument->mEnvelopes[1];
  Given(other, 16, {});
  mpView->SetEnvelope(&other, TString());
  // The second argument makes this a right click. The envelope in view has no points, so the slot
  // stays empty; storing it would leave a preset that looks filled but recalls nothing.
  ClickCentre(*slots.ButtonAt(2), true);
  EXPECT_FALSE(mpSlots->At(2)->HasPoints());
  mpView->SetEnvelope(&mEnvelope, TString());
  ClickCentre(*slots.ButtonAt(2), true);
  EXPECT_EQ(PointsOf(*mpSlots->At(2)), "0:0 8:1");
  EXPECT_EQ(VelmoraTest::Utf8(mpToolbar->PresetBitmapPaths()[2]), "Icons/Preset3.bmp");
  EXPECT_EQ(VelmoraTest::Utf8(mpToolbar->PresetBitmapPaths()[0]), "Icons/InactivePreset1.bmp");
  EXPECT_EQ(VelmoraTest::Utf8(slots.ButtonAt(2)->ToolTipText()),
            "Click to recall the stored preset.");
  // Recalls into another envelope, which is still empty, so the points found there afterwards can
  // only have come from the slot.
  mpView->SetEnvelope(&other, TString());
  mpDocument->ClearUndoHistory();
  EXPECT_EQ(Gesture(*mpDocument, [&] { ClickCentre(*slots.ButtonAt(2)); }), "Change Envelope");
  EXPECT_EQ(PointsOf(other), "0:0 8:1");
}

// ---- edits through the buttons, each one step

TEST_F(EnvelopeToolbarTest, EveryEditingButtonIsOneUndoStep) {
  Toolbar(0xAFD, true);
  struct TCase {
    const char* mTip;
    const char* mStep;
  };
  const TCase cases[] = {
      {"Flip the selected envelope points.", "Flip in Envelope"},
      {"Mirror the selected envelope points.", "Mirror in Envelope"},
      {"Humanize the selected envelope points.", "Humanize in Envelope"},
  };
  for (const TCase& test : cases) {
    // Starts each case with an empty history, so the step that is compared belongs to this click.
    // No point is selected beforehand, yet every button has to make its step.
    mpDocument->ClearUndoHistory();
    mpFrame->RefreshRecursive();
    EXPECT_EQ(Gesture(*mpDocument, [&] { ClickCentre(WithTip(test.mTip)); }), test.mStep)
        << test.mTip;
  }
  // without points the buttons are disabled and do nothing
  Given(mEnvelope, 16, {});
  mpDocument->ClearUndoHistory();
  mpFrame->RefreshRecursive();
  EXPECT_FALSE(WithTip("Flip the selected envelope points.").IsEnabled());
  // A click on the disabled button goes through the same path as a real one and must not add an
  // undo step.
  ClickCentre(WithTip("Flip the selected envelope points."));
  EXPECT_FALSE(mpDocument->CanUndo());
}

TEST_F(EnvelopeToolbarTest, TheBoxesEditTheSelectedPointAndTheEditHooksStartTyping) {
  Toolbar(0xAFD, true);
  mpFrame->RefreshRecursive();
  EXPECT_FALSE(mpToolbar->TimeBox()->IsEnabled());
  // The time box is enabled only while the graph has a current point, here the one at time 8 with
  // value 1.
  mpView->SelectedGraph()->SetCurrentPointTime(8);
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(mpToolbar->TimeBox()->IsEnabled());
  EXPECT_FLOAT_EQ(mpToolbar->TimeBox()->CurrentValue(), 8.0f);
  Gesture(*mpDocument, [&] { mpToolbar->TimeBox()->Value()->SetValue(11.0f); });
  EXPECT_EQ(PointsOf(mEnvelope), "0:0 11:1");
  // The point moved from 8 to 11 in the step before. This edit names no time and still changes the
  // point at 11, so the current point has to follow its own move.
  Gesture(*mpDocument, [&] { mpToolbar->ValueBox()->Value()->SetValue(0.25f); });
  EXPECT_EQ(PointsOf(mEnvelope), "0:0 11:0.25");
  // Goes through the view, not the toolbar: the view calls the hook that the toolbar installed in
  // its callbacks, and the time box opens its text field.
  mpView->EditPointTime();
  EXPECT_TRUE(mpToolbar->TimeBox()->Dragger().IsEditingText());
  // the draw switch drives the view's tool
  ClickCentre(WithTip("Enable to draw envelope points. Hold down Shift to select in draw mode."));
  EXPECT_TRUE(mpView->IsDrawToolEnabled());
  // a destroyed toolbar leaves no hook behind
  mpFrame->RemoveChild(mpToolbar.Get());
  // The frame and the fixture each hold a reference, so both have to let go before the toolbar is
  // destroyed and takes its hooks out of the view's callbacks.
  mpToolbar = nullptr;
  EXPECT_EQ(mpView->Callbacks().mEditPointTime, nullptr);
  EXPECT_EQ(mpView->Callbacks().mEditPointValue, nullptr);
}

TEST_F(EnvelopeToolbarTest, ScreenshotOfBothToolbars) {
  // Placed before the toolbars so that it lies beneath them; it covers the strip from y 160 down,
  // where both are put.
  Place(TPtr<TBackgroundView>(new TBackgroundView(2)), TRect{0, 160, 900, 100});
  Toolbar(0xAFD, true);
  mpView->SelectedGraph()->SetCurrentPointTime(8);
  mpToolbar->SetSize(mpToolbar->MinimumSize().mWidth, 22);
  TPtr<TEnvelopeToolbarView> second = Place(TPtr<TEnvelopeToolbarView>(new TEnvelopeToolbarView(
                                                mpView.Get(), mpObservables, 0x4E4, false)),
                                            TRect{0, 200, 640, 22});
  // Both toolbars shrink to the width their controls need. The rows do not overlap: the first ends
  // at y 170 + 22 = 192 and the second starts at 200.
  second->SetSize(second->MinimumSize().mWidth, 22);
  EXPECT_LE(mpToolbar->Width(), 900);
  Screenshot("toolbars");
}

}  // namespace

}  // namespace velmora
