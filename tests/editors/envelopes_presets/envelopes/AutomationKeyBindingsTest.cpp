/*
 * Checks the envelope editor's keyboard commands at three depths: the registered table of captions
 * and keys, what the handlers do to an envelope, and which view receives a command. The command
 * tests call a handler directly through Run(), which wraps press and release in one gesture and
 * returns the name of the undo step. KeyRuns() goes through the binding table instead, where
 * repeats matter. Handlers are given no view and act on the one FocusedEnvelopeView() finds, so
 * the fixture gives its view the keyboard focus. The last test reads the keys back from the
 * graph's context menu.
 */
#include "editors/envelopes_presets/envelopes/AutomationKeyBindings.h"

#include <gtest/gtest.h>

#include "document/DocumentGestures.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeRackViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "gui/keybindings/KeyBindingTableCheck.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ScrollerView.h"

namespace velmora {

namespace {

using EnvelopeViewTest::EnvelopeFixture;
using EnvelopeViewTest::Given;
using EnvelopeViewTest::PointsOf;
using KeyBindingsTest::LetterKeyCode;

TEST(AutomationKeyBindingsTest, TheTableHoldsThirtyNineRowsWithTheirKeysInOrder) {
  constexpr int32_t S = kKeyModifierShift, C = kKeyModifierControl, None = kKeyCodeNone;
  // The order of the rows matters: the check below turns a row's position into a
  // TAutomationCommand, so a row moved here without its command is compared with the wrong
  // handler. The last field says whether the repeats of a held key run the command. A command
  // without a key has None and 0.
  const std::vector<KeyBindingsTest::TTableRow> rows = {
      {"Navigation", "Move to Previous Line", kKeyCodeLeft, 0, true},
      {"Navigation", "Move to Next Line", kKeyCodeRight, 0, true},
      {"Navigation", "Move to Start", kKeyCodeLeft, C, false},
      {"Navigation", "Move to End", kKeyCodeRight, C, false},
      {"Navigation", "Move to Start and Select", kKeyCodeLeft, S | C, false},
      {"Navigation", "Move to End and Select", kKeyCodeRight, S | C, false},
      {"Modify Points", "Create/Delete Point", kKeyCodeReturn, 0, false},
      {"Modify Points", "Edit Point Time", LetterKeyCode(u'T'), C, false},
      {"Modify Points", "Edit Point Value", kKeyCodeReturn, S, false},
      {"Selection", "Begin Selection", LetterKeyCode(u'B'), C, false},
      {"Selection", "End Selection", LetterKeyCode(u'E'), C, false},
      {"Selection", "Select Whole Envelope", LetterKeyCode(u'A'), C, false},
      {"Selection", "Unselect Envelope", None, 0, false},
      {"Tools", "Draw Tool", None, 0, false},
      {"Tools", "Line Tool", None, 0, false},
      {"Zoom", "Lock Zoom", None, 0, false},
      {"Zoom", "Zoom Out Fully", None, 0, false},
      {"Zoom", "Zoom to Current", None, 0, false},
      {"Shift / Amplify", "Shift Values Up", kKeyCodeUp, 0, true},
      {"Shift / Amplify", "Shift Values Down", kKeyCodeDown, 0, true},
      {"Shift / Amplify", "Shift Values Left", kKeyCodeTab, S, true},
      {"Shift / Amplify", "Shift Values Right", kKeyCodeTab, 0, true},
      {"Shift / Amplify", "Amplify Values Up", kKeyCodeUp, C, true},
      {"Shift / Amplify", "Amplify Values Down", kKeyCodeDown, C, true},
      {"Process", "Delete", kKeyCodeDelete, 0, false},
      {"Process", "Cut", LetterKeyCode(u'X'), C, false},
      {"Process", "Cut Time", LetterKeyCode(u'K'), C, false},
      {"Process", "Copy", LetterKeyCode(u'C'), C, false},
      {"Process", "Paste", LetterKeyCode(u'V'), C, false},
      {"Process", "Paste Continuously", LetterKeyCode(u'P'), C, false},
      {"Process", "Insert", LetterKeyCode(u'I'), C, false},
      {"Process", "Delete Envelope", None, 0, false},
      {"Process", "Flip", LetterKeyCode(u'F'), C, false},
      {"Process", "Mirror", LetterKeyCode(u'F'), S | C, false},
      {"Process", "Humanize", LetterKeyCode(u'R'), C, false},
      {"Generate", "Create Linear Ramp", None, 0, false},
      {"Generate", "Create Exponential Ramp", None, 0, false},
      {"Generate", "Create Random Points", None, 0, false},
      {"Generate", "Create Sine Curve", None, 0, false},
  };
  TKeyboardBindings bindings;
  RegisterAutomationKeyBindings(bindings);
  bindings.RemoveInvalidBindings();
  KeyBindingsTest::ExpectTable(
      bindings, u"Automation", KeyBindingScopeOf<TEnvelopeView>(), rows,
      [](int32_t i) { return AutomationKeyHandler(TAutomationCommand(i)); });
  // the selecting moves have handlers of their own
  EXPECT_EQ(bindings.KeyForHandlerFunction(AutomationKeyHandler(kMoveToStartAndSelect)),
            TKeyboardKey(kKeyCodeLeft, S | C));
}

// Counts the owner's emptied hook.
void CountEmptied(void* context, TEnvelope*, TEnvelopeView*) { ++*static_cast<int*>(context); }

// An envelope view of 600 x 200 in the rig's window as the main window;
// keys go in as the registry gets them from a focused envelope view.
class AutomationKeysTest : public EnvelopeFixture {
 protected:
  AutomationKeysTest() {
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    RegisterAutomationKeyBindings(mBindings);
    mBindings.RemoveInvalidBindings();
    mpView = Place(TPtr<TEnvelopeView>(new TEnvelopeView(true)), TRect{0, 0, 600, 200});
    // The hook and its context belong together: CountEmptied casts the context back to an int
    // pointer, so it has to be the address of mEmptied.
    mpView->Callbacks().mEnvelopeEmptied = &CountEmptied;
    mpView->Callbacks().mpEnvelopeEmptiedContext = &mEmptied;
    Given(mEnvelope, 64, {});
    mpView->SetEnvelope(&mEnvelope, TString(u"Env"));
    // Focus makes this view the target of the handlers wherever the pointer is; without it the
    // view under the pointer would be taken.
    GrabKeyboardFocus(mpView.Get());
  }
  // This body runs before the base fixtures are torn down, so the platform drops its pointer while
  // the window still exists.
  ~AutomationKeysTest() override { mRig.mpPlatform->mpMainWindow = nullptr; }
  // The command's handler as a key press and its release, one gesture;
  // the step's name.
  std::string Run(TAutomationCommand command) {
    // Older steps go first, so the name returned belongs to this command. A command that changes
    // nothing gives an empty string, which the tests read as "no step".
    mpDocument->ClearUndoHistory();
    return VelmoraTest::Gesture(*mpDocument, [&] {
      AutomationKeyHandler(command)(false, false);
      AutomationKeyHandler(command)(true, false);
    });
  }
  // The result tells whether a binding took the key. A held key is a press with repeated set, and
  // unlike Run() this path honours the repeat flag of the row.
  bool KeyRuns(const TKeyboardKey& key, bool repeated) {
    return mBindings.HandleKey(KeyBindingScopeOf<TEnvelopeView>(), key, false, repeated);
  }
  TEnvelopeSelection& Selection() { return mEnvelope.Selection(); }

  TKeyboardBindings mBindings;
  TPtr<TEnvelopeView> mpView;
  int mEmptied = 0;
};

TEST_F(AutomationKeysTest, DeleteClearsFromTheCursorToTheRangesLastPosition) {
  struct TCase {
    const char* mWhat;
    std::vector<TEnvelopePoint> mPoints;
    int mCursor;  // -1: no selection
    int mRange;   // -1: the cursor alone
    const char* mPointsAfter;
    const char* mStep;
    int mEmptied;
  };
  const std::vector<TEnvelopePoint> points = {
      {3, 0.5f}, {4, 0.5f}, {9, 0.5f}, {10, 0.5f}, {63, 0.5f}};
  // The end of a range is exclusive except at the envelope's last position. With a length of 64,
  // the range 4 to 10 keeps the point at 10, while 4 to 63 removes the one at 63 too. A cursor
  // without a range clears its own position, here 4, and nothing else.
  const TCase cases[] = {
      {"range at 10 clears 4 to 9", points, 4, 10, "3:0.5 10:0.5 63:0.5", "Clear in Envelope", 0},
      {"range at the last position clears it too", points, 4, 63, "3:0.5", "Clear in Envelope", 0},
      {"an empty range clears the cursor", points, 4, -1, "3:0.5 9:0.5 10:0.5 63:0.5",
       "Clear in Envelope", 0},
      {"no cursor, nothing", points, -1, -1, "3:0.5 4:0.5 9:0.5 10:0.5 63:0.5", "", 0},
      {"nothing left before the end deletes the envelope",
       {{5, 0.5f}, {63, 0.5f}},
       4,
       63,
       "",
       "Clear in Envelope",
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    Given(mEnvelope, 64, c.mPoints);
    if (c.mCursor == -1) {
      Selection().Clear();
    } else if (c.mRange == -1) {
      Selection().SetCursorAndRange(c.mCursor);
    } else {
      Selection().SetRange(c.mCursor, c.mRange);
    }
    // Counted afresh for each case: only the last one, whose points at 5 and 63 both fall within 4
    // to 63, empties the envelope and calls the hook.
    mEmptied = 0;
    EXPECT_EQ(Run(kDeleteInEnvelope), c.mStep);
    EXPECT_EQ(PointsOf(mEnvelope), c.mPointsAfter);
    EXPECT_EQ(mEmptied, c.mEmptied);
  }
  // "Cut" without a cursor copies nothing either
  Given(mEnvelope, 64, points);
  Selection().Clear();
  // The clipboard has to be empty beforehand, or the check after the command would prove nothing.
  ASSERT_FALSE(TEnvelopeView::HasClipboardContent());
  EXPECT_EQ(Run(kCutInEnvelope), "");
  EXPECT_FALSE(TEnvelopeView::HasClipboardContent());
  // with one it copies, then clears
  Selection().SetRange(4, 10);
  EXPECT_EQ(Run(kCutInEnvelope), "Clear in Envelope");
  EXPECT_TRUE(TEnvelopeView::HasClipboardContent());
  EXPECT_EQ(PointsOf(mEnvelope), "3:0.5 10:0.5 63:0.5");
  Screenshot("automation-after-delete");
}

TEST_F(AutomationKeysTest, CutTimeCopiesRemovesTheRangeWithItsTimeAndCollapses) {
  Given(mEnvelope, 16, {{1, 0.5f}, {3, 0.5f}, {8, 0.5f}});
  Selection().SetRange(2, 6);
  // The range spans 6 - 2 = 4 positions. The point at 3 lies inside and goes, the one at 8 moves
  // to 8 - 4 = 4, and the one at 1 lies ahead and stays. The step is named "Delete", where
  // commands that leave the time in place say "Clear".
  EXPECT_EQ(Run(kCutTime), "Delete in Envelope");
  EXPECT_TRUE(TEnvelopeView::HasClipboardContent());
  EXPECT_EQ(PointsOf(mEnvelope), "1:0.5 4:0.5");
  EXPECT_EQ(Selection().RangeStart(), 2);
  EXPECT_EQ(Selection().RangeEnd(), 2);
}

TEST_F(AutomationKeysTest, ZoomToolsAndGeneratorsFollowTheirRules) {
  // "Zoom to Current" locks at level 8 on the current row
  mpView->UnlockZoom();
  Run(kZoomToCurrent);
  EXPECT_TRUE(mpView->IsZoomLocked());
  EXPECT_EQ(mpView->ZoomLevel(), TEnvelopeView::kZoom1);
  EXPECT_EQ(mpView->ZoomLevel(), 8);
  // "Zoom Out Fully": level 15 locked, else the full width
  Run(kZoomOutFully);
  EXPECT_EQ(mpView->ZoomLevel(), 15);
  // The command toggles: the view is locked at this point, so it unlocks.
  Run(kLockZoom);
  EXPECT_FALSE(mpView->IsZoomLocked());
  // 2000 is far wider than the 600 pixel view, so a content as wide as the clipper shows that the
  // command resized it.
  mpView->Content()->SetSize(2000, mpView->Content()->Height());
  Run(kZoomOutFully);
  EXPECT_EQ(mpView->Content()->Width(), mpView->Scroller()->ClipperRect().mWidth);
  // the tools toggle, one switching the other off
  mpView->Callbacks().mLineToolAllowed = true;
  Run(kDrawTool);
  EXPECT_TRUE(mpView->IsDrawToolEnabled());
  Run(kLineTool);
  EXPECT_TRUE(mpView->IsLineToolEnabled());
  EXPECT_FALSE(mpView->IsDrawToolEnabled());
  Run(kLineTool);
  EXPECT_FALSE(mpView->IsLineToolEnabled());
  // generators: nothing while a change is under way, else one step
  Given(mEnvelope, 16, {});
  Selection().SetRange(0, 15);
  // The length change stays pending until EndLoading(), and ChangeFlag() is set for that time. The
  // asserts on the flag pin both states, so the envelope stays empty because of the pending change
  // and not for want of a range.
  mEnvelope.BeginLoading();
  mEnvelope.LengthObservable().SetValue(32);
  ASSERT_TRUE(mEnvelope.ChangeFlag());
  Run(kCreateLinearRamp);
  EXPECT_FALSE(mEnvelope.HasPoints());
  mEnvelope.EndLoading(true);
  ASSERT_FALSE(mEnvelope.ChangeFlag());
  Selection().SetRange(0, 15);
  for (const TAutomationCommand command :
       {kCreateLinearRamp, kCreateExponentialRamp, kCreateRandomPoints, kCreateSineCurve}) {
    Given(mEnvelope, 16, {});
    Selection().SetRange(0, 15);
    EXPECT_EQ(Run(command), "Generate in Envelope");
    EXPECT_TRUE(mEnvelope.HasPoints());
  }
}

// "Zoom to Current" shows the selected envelope alone, locked at level 8,
// from a full and unlocked view of three.
TEST_F(AutomationKeysTest, ZoomToCurrentScrollsToTheSelectedEnvelope) {
  TList<TEnvelopeView::TEntry> entries;
  for (int i = 0; i < 3; ++i) {
    Given(*mpDocument->mEnvelopes[i], 32, {{0, 0.5f}, {31, 0.5f}});
    entries.Append(TEnvelopeView::TEntry{mpDocument->mEnvelopes[i].Get(), TString(u"Env")});
  }
  mpView->SetEnvelopes(entries);
  mpView->UnlockZoom();
  mpView->ZoomOutFully();
  mpView->SelectRack(2);
  Run(kZoomToCurrent);
  EXPECT_TRUE(mpView->IsZoomLocked());
  EXPECT_EQ(mpView->ZoomLevel(), 8);
  // The position counts in envelopes, so the selected one at index 2 is reached at 2.0.
  EXPECT_DOUBLE_EQ(mpView->Content()->Position(), 2.0);
  EXPECT_EQ(mpView->SelectedEnvelope(), mpDocument->mEnvelopes[2].Get());
}

// Flip, Mirror and Humanize are one step each under their names, on the
// selected envelope's range; the generators take the view's resolution;
// "Delete Envelope" needs a selected envelope.
TEST_F(AutomationKeysTest, RangeOperationsAreOneNamedStepEach) {
  const struct {
    TAutomationCommand mCommand;
    const char* mStep;
  } cases[] = {
      {kFlipEnvelope, "Flip in Envelope"},
      {kMirrorEnvelope, "Mirror in Envelope"},
      {kHumanizeEnvelope, "Humanize in Envelope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mStep);
    // Points uneven in place and value give each operation something to change. Only the step's
    // name is compared, not the resulting points.
    Given(mEnvelope, 16, {{2, 0.2f}, {6, 0.9f}, {10, 0.4f}});
    Selection().SetRange(0, 15);
    EXPECT_EQ(Run(c.mCommand), c.mStep);
  }
  // a generator takes the view's resolution for its steps
  std::vector<std::string> ramps;
  for (const int32_t steps : {4, 8}) {
    SCOPED_TRACE(steps);
    Given(mEnvelope, 32, {});
    Selection().SetRange(0, 31);
    // The envelope itself supplies the expected points: GenerateRange() is called with the step
    // count, then the command has to reach the same points from an equal start through the view's
    // resolution.
    mEnvelope.GenerateRange(0, steps);
    const std::string direct = PointsOf(mEnvelope);
    Given(mEnvelope, 32, {});
    Selection().SetRange(0, 31);
    mpView->SetGenerateResolution(steps);
    EXPECT_EQ(Run(kCreateLinearRamp), "Generate in Envelope");
    EXPECT_EQ(PointsOf(mEnvelope), direct);
    ramps.push_back(direct);
  }
  // If 4 and 8 steps gave equal ramps, the comparisons above would pass even with the resolution
  // ignored.
  EXPECT_NE(ramps[0], ramps[1]);
  mEmptied = 0;
  mpView->SetEnvelope(nullptr, TString());
  EXPECT_EQ(Run(kDeleteEnvelope), "");
  EXPECT_EQ(mEmptied, 0);
}

TEST_F(AutomationKeysTest, TheFocusedViewElseTheOneUnderThePointerAndOnlyPressesRun) {
  TPtr<TEnvelope> otherOwned(new TEnvelope());
  Given(*otherOwned, 64, {});
  // This view spans 205 to 255 vertically, below the first one, so the pointer at (300, 230) is
  // over it while the focus stays with mpView.
  const TPtr<TEnvelopeView> other =
      Place(TPtr<TEnvelopeView>(new TEnvelopeView(false)), TRect{0, 205, 600, 50});
  other->SetEnvelope(otherOwned.Get(), TString(u"Other"));
  Selection().SetCursorAndRange(5);
  otherOwned->Selection().SetCursorAndRange(5);
  // focused: the view takes the key wherever the pointer is
  Mouse(300, 230, kMouseMove);
  EXPECT_EQ(FocusedEnvelopeView(), mpView.Get());
  EXPECT_TRUE(KeyRuns(TKeyboardKey(kKeyCodeRight, 0), false));
  EXPECT_EQ(Selection().CursorPos(), 6);
  // repeats run only the repeating bindings; releases run nothing
  EXPECT_TRUE(KeyRuns(TKeyboardKey(kKeyCodeRight, 0), true));
  EXPECT_EQ(Selection().CursorPos(), 7);
  // Plain Right repeats but Control+Right does not: had "Move to End" run, the cursor would have
  // left 7.
  EXPECT_FALSE(KeyRuns(TKeyboardKey(kKeyCodeRight, kKeyModifierControl), true));
  EXPECT_EQ(Selection().CursorPos(), 7);
  mBindings.HandleKey(KeyBindingScopeOf<TEnvelopeView>(), TKeyboardKey(kKeyCodeRight, 0), true,
                      false);
  EXPECT_EQ(Selection().CursorPos(), 7);
  // while a menu entry runs, the view under the pointer
  TEnvelopeView* duringMenu = nullptr;
  // mpView still has the focus here, yet the pointer decides for as long as the entry's callback
  // runs, so the view has to be asked for inside it.
  const TPtr<TMenuEntry> entry(new TMenuEntry([&] { duringMenu = FocusedEnvelopeView(); }));
  entry->Invoke();
  EXPECT_EQ(duringMenu, other.Get());
  // unfocused, the one under the pointer; none there, no target
  ReleaseKeyboardFocus(mpView.Get());
  EXPECT_EQ(FocusedEnvelopeView(), other.Get());
  AutomationKeyHandler(kMoveToNextLine)(false, false);
  EXPECT_EQ(otherOwned->Selection().CursorPos(), 6);
  // 620 lies to the right of both views, which end at 600. The handler then finds no target, and
  // the cursors stay at 7 and 6.
  Mouse(620, 250, kMouseMove);
  EXPECT_EQ(FocusedEnvelopeView(), nullptr);
  AutomationKeyHandler(kMoveToNextLine)(false, false);
  EXPECT_EQ(Selection().CursorPos(), 7);
  EXPECT_EQ(otherOwned->Selection().CursorPos(), 6);
  // The second view shows an envelope local to this test, so it leaves the frame before that
  // envelope is destroyed.
  mpFrame->RemoveChild(other.Get());
}

TEST_F(AutomationKeysTest, TheGraphsMenuShowsTheBoundKeysAndFollowsARebinding) {
  // The creator is set outside the window and would serve later tests too, so it is in place just
  // for the reset and cleared right after. The window keeps the bindings it made.
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  mpWindow->ResetKeyBindings();
  SetWindowKeyBindingsCreator(nullptr);
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  RegisterAutomationKeyBindings(*bindings);
  // caption and key code/modifiers of the first level's entries
  const auto shown = [&] {
    // Each call opens a new menu and closes it at the end, so the next call reads a menu built
    // after the rebinding. The lines are copies and outlast the menu.
    mpView->SelectedGraph()->ShowContextMenu(100, 100);
    const std::vector<TContextMenu*> menus = MeterTest::OpenMenusOf(*mpWindow);
    std::vector<std::string> lines;
    if (menus.empty()) return lines;
    for (const TPtr<TMenuEntry>& entry : menus.back()->RootLevel()->Content()->Entries()) {
      const TKeyboardKey key = entry->ShortcutKey();
      lines.push_back(VelmoraTest::Utf8(entry->mCaption) + " " + std::to_string(key.KeyCode()) +
                      "/" + std::to_string(key.Modifiers()));
    }
    mpWindow->CloseOpenChildWindows();
    return lines;
  };
  std::vector<std::string> lines = shown();
  ASSERT_GE(lines.size(), 3u);
  // X 34, C 13, Control 2; "Delete Envelope" has no key
  EXPECT_EQ(lines[0], "Cut 34/2");
  EXPECT_EQ(lines[1], "Copy 13/2");
  EXPECT_EQ(lines[6], "Delete Envelope -1/0");
  // The binding is changed in place, without registering again. Letter codes follow the alphabet,
  // so J, seven letters after C with 13, gives 20.
  bindings->CategoryByName(TString(u"Automation"))
      ->FindBinding(TString(u"Process"), TString(u"Cut"))
      ->SetKey(TKeyboardKey(LetterKeyCode(u'J'), kKeyModifierControl));
  lines = shown();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Cut 20/2");
}

}  // namespace

}  // namespace velmora
