/*
 * Drives a list view through its public calls, through keys, mouse and drag events, and through
 * drawing, then checks the selection, the current index, the first visible row and the notes the
 * list records. The fixture puts one list of 20 items into a window and replaces the system clock
 * by a counter, so drag scrolling advances only when a test says so. Most tests run a table of
 * steps; in several of them a step starts from the state left by the one before, so reordering
 * entries changes the expected values. The last class draws three lists with real fonts and the
 * skin's images.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/ListViewTestSupport.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/TextField.h"

namespace velmora {

namespace {

using BasicViewsTest::TBasicViewsRig;
using ListViewRig::Indexes;
using ListViewRig::IndexList;
using ListViewRig::Items;
using ListViewRig::NumberedItems;
using ListViewRig::Texts;
using ListViewRig::TNotingList;
using ListViewRig::TRowsDragContent;
using SkinRig::GeneratedSkinFixture;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Global because SetClock takes a plain function, which cannot carry a fixture pointer. It keeps
// growing from test to test, so time does not run backwards within the program.
uint64_t gListClock = 10000;
uint64_t ListClock() { return gListClock; }

constexpr int32_t kShiftKey = kKeyModifierShift;
constexpr int32_t kControlKey = kKeyModifierControl;

// A list of 20 numbered items, 120 x 140 at (10, 10) in a 300 x 200
// window, on the clock of the test.
class ListViewTest : public testing::Test {
 protected:
  ListViewTest() {
    // The dispatcher has to exist before its clock can be set on the instance below.
    TTimerDispatcher::Create(false);
    TTimerDispatcher::Instance()->SetClock(&ListClock);
    // Timers and GUI events must read the same clock; with one of them on system time, the 120 ms
    // steps of the drag tests could not be reproduced.
    TGuiEventTarget::SetClock(&ListClock);
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{300, 200});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpList = new TNotingList(NumberedItems(20));
    mpList->SetPosition(10, 10);
    mpList->SetSize(120, 140);
    mpFrame->AddChild(mpList);
  }
  ~ListViewTest() override {
    // Drag and capture may refer to the list, so they end while it is alive. The views go next,
    // and the timer dispatcher last, after the list that may have a timer running.
    CancelDrag();
    ReleaseMouseCapture(0, 0, 0);
    TGuiEventTarget::SetClock(nullptr);
    mpList = nullptr;
    mpFrame = nullptr;
    mpWindow = nullptr;
    mRig.mRoots.clear();
    TTimerDispatcher::Destroy();
  }
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  // Straight to the focused list, answering whether it took the key.
  bool Key(int32_t code, int32_t modifiers = kKeyModifierNone, bool repeat = false) {
    // Focus is taken first because a test may have moved it. The 0 passed below marks a press; 1
    // would be a release.
    GrabKeyboardFocus(mpList.Get());
    return mpList->HandleKeyboardEvent(TKeyboardKey(code, modifiers), 0, repeat);
  }
  // A press and a release through the window.
  void Press(const TKeyboardKey& key) {
    // Unlike Key, this takes the path of a real key press through the window, so whichever view
    // has the focus receives it, be it the list or its search field.
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 0, false, mpWindow.Get()));
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 1, false, mpWindow.Get()));
  }
  void Type(const std::string& text) {
    // The cast maps one char to one character, so the text has to be plain ASCII.
    for (const char c : text) Press(TKeyboardKey::ForCharacter(char16_t(c)));
  }
  bool Mouse(int32_t x, int32_t y, TMouseAction kind, int32_t flags = 0) {
    // The frame must know what lies under the pointer before it is handed the event itself.
    mpFrame->UpdateMouseOver(x, y, flags);
    return mpFrame->HandleMouseEvent(x, y, kind, flags);
  }
  void Click(int32_t x, int32_t y, int32_t flags = 0) {
    Mouse(x, y, kMouseLeftDown, flags);
    Mouse(x, y, kMouseLeftUp, flags);
  }
  // A point inside the row of a shown index.
  int32_t RowY(int32_t index) const { return mpList->RowRect(index).mY + 5; }
  // 20 pixels into the list, which is 30 in the frame while the list stands at x 10.
  int32_t RowX() const { return mpList->AbsoluteOrigin().mX + 20; }
  void Frame(uint64_t ms) {
    // Time moves first, then the new-frame event lets the timers see it; the event alone would
    // find the old time and fire nothing.
    gListClock += ms;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  // One index through SelectIndex (it is the anchor), several at once.
  void Select(const std::vector<int>& indexes) {
    // A later shift click or shift key extends from the anchor, which is why one index takes this
    // path. An empty vector goes to SelectIndexes and clears the selection.
    if (indexes.size() == 1) {
      mpList->SelectIndex(indexes[0]);
    } else {
      mpList->SelectIndexes(IndexList(indexes));
    }
  }
  std::vector<int> Selection() const { return Indexes(mpList->SelectedIndexes()); }

  TBasicViewsRig mRig;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TNotingList> mpList;
};

TEST_F(ListViewTest, SelectingClampsAndNotifiesOnlyWhatChanges) {
  struct TStep {
    const char* mWhat;
    std::function<void(TListView&)> mDo;
    std::vector<int> mSelection;
    int mCurrent;
    int mNotifications;
  };
  // The steps form one chain: adding 6 relies on the 3 selected before it, and removing it returns
  // to {3}. The notification count is that of the step alone.
  const TStep steps[] = {
      {"past the end selects the last", [](TListView& l) { l.SelectIndex(25); }, {19}, 19, 1},
      {"below -1 clears", [](TListView& l) { l.SelectIndex(-7); }, {}, -1, 1},
      {"a plain select", [](TListView& l) { l.SelectIndex(3); }, {3}, 3, 1},
      {"adding moves the current index",
       [](TListView& l) { l.AddIndexToSelection(6); },
       {3, 6},
       6,
       1},
      {"removing the current one leaves none current",
       [](TListView& l) { l.RemoveIndexFromSelection(6); },
       {3},
       -1,
       1},
      {"the sole selected again: no notification, current moves",
       [](TListView& l) { l.SelectIndex(3); },
       {3},
       3,
       0},
      {"indexes sorted, current is the caller's last",
       [](TListView& l) {
         // The set is kept sorted as 2, 5, 7, yet the current index is 5, the last one given and
         // not the largest.
         l.SelectIndexes(IndexList({7, 2, 5}));
       },
       {2, 5, 7},
       5,
       1},
      {"the same set again notifies nothing",
       [](TListView& l) {
         // The same three indexes in another order: the set is equal, so nobody is told, but the
         // current index still moves to 2, now the last one given.
         l.SelectIndexes(IndexList({5, 7, 2}));
       },
       {2, 5, 7},
       2,
       0},
      {"indexes of no item are dropped",
       [](TListView& l) {
         // -4 and 40 name no item and the second 1 is a duplicate, which leaves {1}. As the last
         // index given was 40, no index becomes current.
         l.SelectIndexes(IndexList({-4, 1, 1, 40}));
       },
       {1},
       -1,
       1},
      {"a range", [](TListView& l) { l.SelectRange(4, 8); }, {4, 5, 6, 7, 8}, 8, 1},
      {"single selection keeps the largest",
       [](TListView& l) { l.SetMultiSelection(false); },
       {8},
       8,
       1},
      {"clearing", [](TListView& l) { l.ClearSelection(); }, {}, -1, 1},
      {"clearing nothing", [](TListView& l) { l.ClearSelection(); }, {}, -1, 0},
  };
  int observed = 0;
  struct TCounter : TGuiObject {
    // Adds 1 for the kind sent after a change and 0 for others, so a change announced in two kinds
    // still counts once.
    void OnNotify(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange; }
    int mCount = 0;
  };
  TPtr<TCounter> counter(new TCounter());
  mpList->SelectionObservable().AddObserver(counter.Get(), &TCounter::OnNotify);
  // Needed for the steps that add indexes; a later step switches it off to see the selection
  // shrink to one.
  mpList->SetMultiSelection(true);
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.mWhat);
    // Both counts are taken as differences, so what earlier steps reported does not matter.
    const int hooks = mpList->mSelectionChanges;
    const int before = counter->mCount;
    step.mDo(*mpList);
    EXPECT_EQ(Selection(), step.mSelection);
    EXPECT_EQ(mpList->CurrentIndex(), step.mCurrent);
    EXPECT_EQ(mpList->mSelectionChanges - hooks, step.mNotifications);
    EXPECT_EQ(counter->mCount - before, step.mNotifications);
    observed += step.mNotifications;
  }
  // Also catches a notification outside the steps, such as one sent by attaching the counter or by
  // SetMultiSelection above.
  EXPECT_EQ(counter->mCount, observed);
  // The counter dies at the end of this test, before the fixture's list, so it must not stay
  // registered.
  mpList->SelectionObservable().RemoveObserverObject(counter.Get());
}

TEST_F(ListViewTest, KeysMoveAndExtendTheSelection) {
  struct TCase {
    const char* mWhat;
    bool mMultiple;
    std::vector<int> mStart;  // selected with SelectIndex(first), then the rest added
    std::vector<std::pair<int32_t, int32_t>> mKeys;
    std::vector<int> mSelection;
    int mCurrent;
    bool mLastHandled;
  };
  constexpr int32_t kUp = kKeyCodeUp;
  constexpr int32_t kDown = kKeyCodeDown;
  // The starting list shows 10 rows (140 pixels at 13 each), so page down goes from 2 to 12, and
  // page up from 2 would reach -8 and stops at 0. Control cancels the extending effect of shift:
  // from 3, shift and control with down selects 4 alone.
  const TCase cases[] = {
      {"up without a current index gives the last", false, {}, {{kUp, 0}}, {19}, 19, true},
      {"down without one gives the first", false, {}, {{kDown, 0}}, {0}, 0, true},
      {"shift+down twice from 3",
       true,
       {3},
       {{kDown, kShiftKey}, {kDown, kShiftKey}},
       {3, 4, 5},
       5,
       true},
      {"then shift+up",
       true,
       {3},
       {{kDown, kShiftKey}, {kDown, kShiftKey}, {kUp, kShiftKey}},
       {3, 4},
       4,
       true},
      {"shift without multiple selection is not handled",
       false,
       {3},
       {{kDown, kShiftKey}},
       {3},
       3,
       false},
      {"control alone is not handled", true, {3}, {{kDown, kControlKey}}, {3}, 3, false},
      {"shift+control moves without extending",
       true,
       {3},
       {{kDown, kShiftKey | kControlKey}},
       {4},
       4,
       true},
      {"page down by the visible rows", false, {2}, {{kKeyCodeNext, 0}}, {12}, 12, true},
      {"page up clamps at the top", false, {2}, {{kKeyCodePrior, 0}}, {0}, 0, true},
      {"end", false, {2}, {{kKeyCodeEnd, 0}}, {19}, 19, true},
      {"shift+home extends to the top", true, {2}, {{kKeyCodeHome, kShiftKey}}, {0, 1, 2}, 0, true},
      {"left stays in the list", false, {2}, {{kKeyCodeLeft, 0}}, {2}, 2, true},
      {"tab without the field leaves it", false, {2}, {{kKeyCodeTab, 0}}, {2}, 2, false},
      {"a letter is not the list's", false, {2}, {{kKeyCodeA, 0}}, {2}, 2, false},
      {"return without a selection is not handled",
       false,
       {},
       {{kKeyCodeReturn, 0}},
       {},
       -1,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mpList->SetMultiSelection(c.mMultiple);
    // Also leaves no index current, which the cases with an empty start depend on: down then gives
    // 0 and up gives 19.
    mpList->ClearSelection();
    Select(c.mStart);
    bool handled = false;
    // The result is overwritten with each key, so just the last key's answer is compared.
    for (const auto& [code, modifiers] : c.mKeys) handled = Key(code, modifiers);
    EXPECT_EQ(Selection(), c.mSelection);
    EXPECT_EQ(mpList->CurrentIndex(), c.mCurrent);
    EXPECT_EQ(handled, c.mLastHandled);
  }
  // The moved row is scrolled into view.
  mpList->SelectIndex(0);
  Key(kKeyCodeEnd);
  // Item 19 becomes the bottom row, which puts row 20 - 10 = 10 at the top.
  EXPECT_EQ(mpList->FirstVisibleRow(), 20 - mpList->VisibleRowCount());
}

TEST_F(ListViewTest, ReturnActivatesOnceAndARepeatIsStillTaken) {
  mpList->SelectIndex(4);
  EXPECT_TRUE(Key(kKeyCodeReturn));
  // A held Return is reported as handled, so it goes no further, but it activates nothing; the
  // single note below proves it.
  EXPECT_TRUE(Key(kKeyCodeReturn, 0, true));
  EXPECT_EQ(mpList->TakeNotes(), std::vector<std::string>{"activated 4 flags 0"});
  // The 1 marks a release, which the list does not take even for a key it acts on when pressed.
  EXPECT_FALSE(mpList->HandleKeyboardEvent(TKeyboardKey(kKeyCodeDown, 0), 1, false));
}

// A key handler that takes the keys it is told to.
struct TTakingKeyHandler {
  // Static with a void pointer because the list stores a plain function and an object. Returning
  // true ends the key's way; false lets the list act on it.
  static bool OnKey(void* object, const TKeyboardKey& key, int32_t released, bool) {
    auto* self = static_cast<TTakingKeyHandler*>(object);
    // Releases are left out, so mSeen has one entry for each press.
    if (!released) self->mSeen.push_back(key.KeyCode());
    return key.KeyCode() == self->mTaken;
  }
  int32_t mTaken;
  std::vector<int32_t> mSeen;
};

TEST_F(ListViewTest, TheKeyHandlerGetsKeysFirst) {
  TTakingKeyHandler handler{kKeyCodeDown, {}};
  mpList->SetKeyHandlerOwner(&handler, &TTakingKeyHandler::OnKey);
  mpList->SelectIndex(4);
  EXPECT_TRUE(Key(kKeyCodeDown));
  EXPECT_EQ(Selection(), std::vector<int>{4});  // taken by the handler
  EXPECT_TRUE(Key(kKeyCodeUp));
  EXPECT_EQ(Selection(), std::vector<int>{3});  // passed on
  // Both keys were seen, including the up key that the handler declined and the list then used to
  // go from 4 to 3.
  EXPECT_EQ(handler.mSeen, (std::vector<int32_t>{kKeyCodeDown, kKeyCodeUp}));
  // The handler is a local that dies before the list, and the list was given its bare address.
  mpList->SetKeyHandlerOwner(nullptr, nullptr);
}

TEST_F(ListViewTest, ScrollingKeepsTheFirstRowInRange) {
  struct TStep {
    const char* mWhat;
    std::function<void(TListView&)> mDo;
    int mFirst;
  };
  // 20 items, 10 rows: first visible row 0 .. 10.
  const TStep steps[] = {
      {"past the end clamps", [](TListView& l) { l.SetFirstVisibleRow(15); }, 10},
      {"below 0 clamps", [](TListView& l) { l.SetFirstVisibleRow(-3); }, 0},
      {"a visible row stays", [](TListView& l) { l.ScrollIntoView(9); }, 0},
      {"a row below becomes the last", [](TListView& l) { l.ScrollIntoView(14); }, 5},
      {"a row above becomes the first", [](TListView& l) { l.ScrollIntoView(2); }, 2},
      {"centring a hidden selection",
       [](TListView& l) {
         // Row 16 is hidden, since rows 2 to 11 are shown at this point. Centring puts it half a
         // page down: 16 - 5 = 11, limited to the largest first row, 10.
         l.SelectIndex(16);
         l.CenterSelection();
       },
       10},
      {"centring a visible one moves nothing",
       [](TListView& l) {
         // Rows 10 to 19 are shown, so 12 is already in view and centring must leave the position
         // alone.
         l.SelectIndex(12);
         l.CenterSelection();
       },
       10},
      {"centring near the top",
       [](TListView& l) {
         // Scrolled to the end so that row 6 is hidden above; centring then gives 6 - 5 = 1, with
         // no limit applied.
         l.SetFirstVisibleRow(10);
         l.SelectIndex(6);
         l.CenterSelection();
       },
       1},
      {"the first visible row selected",
       [](TListView& l) {
         // Selects row 7 through the scroll position. Back at the top, rows 0 to 9 are shown and
         // include 7, so ScrollToSelection has nothing to do.
         l.SetFirstVisibleRow(7);
         l.SelectFirstVisibleRow();
         l.SetFirstVisibleRow(0);
         l.ScrollToSelection();
       },
       0},
  };
  // Each step scrolls from where the previous one stopped: from 0, bringing 14 in as the last of
  // 10 rows gives 14 - 9 = 5, and from there 2 lies above and becomes the first.
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.mWhat);
    step.mDo(*mpList);
    EXPECT_EQ(mpList->FirstVisibleRow(), step.mFirst);
  }
  EXPECT_EQ(Selection(), std::vector<int>{7});
  // The bar shows the same numbers and scrolls the list.
  EXPECT_EQ(mpList->ScrollBar()->PageSize(), 10);
  EXPECT_EQ(mpList->ScrollBar()->Range(), 20);
  // With a range of 20 and a page of 10 the bar can reach 10, so a request for 30 ends there and
  // takes the list along.
  mpList->ScrollBar()->SetScrollPosition(30);
  EXPECT_EQ(mpList->FirstVisibleRow(), 10);
}

TEST_F(ListViewTest, ClicksSelectAndTheReleaseDecidesInAMultipleSelection) {
  struct TCase {
    const char* mWhat;
    bool mFocused;
    std::vector<int> mStart;
    int mRow;
    int32_t mFlags;
    std::vector<int> mSelection;
    std::vector<std::string> mNotes;
  };
  // With several rows selected, the press does not settle the outcome: a plain release on 3
  // reduces {2, 3, 4} to {3}, and with control it yields {2, 4}. Shift from the single 2 to row 5
  // selects 2 through 5. Only plain clicks that select leave a "clicked" note.
  const TCase cases[] = {
      {"a plain click selects and tells", true, {}, 2, 0, {2}, {"clicked 2"}},
      {"shift from a single selection makes a range",
       true,
       {2},
       5,
       kMouseFlagShift,
       {2, 3, 4, 5},
       {}},
      {"a plain release on a selected row keeps it only",
       true,
       {2, 3, 4},
       3,
       0,
       {3},
       {"clicked 3"}},
      {"control toggles it off", true, {2, 3, 4}, 3, kMouseFlagControl, {2, 4}, {}},
      {"control adds an unselected row", true, {2, 3}, 6, kMouseFlagControl, {2, 3, 6}, {}},
      {"control on a single selection adds on release",
       true,
       {2},
       6,
       kMouseFlagControl,
       {2, 6},
       {}},
      {"the click that focuses keeps a multiple selection", false, {2, 3, 4}, 3, 0, {2, 3, 4}, {}},
  };
  mpList->SetMultiSelection(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    if (c.mFocused) {
      GrabKeyboardFocus(mpList.Get());
    } else {
      // Moves the focus off the list, so that the click has the extra task of bringing it back;
      // such a click leaves a multiple selection as it was.
      GrabKeyboardFocus(mpFrame.Get());
    }
    Select(c.mStart);
    // Discards what the setup noted, so the comparison below covers the click alone.
    mpList->TakeNotes();
    Click(RowX(), RowY(c.mRow), c.mFlags);
    EXPECT_EQ(Selection(), c.mSelection);
    EXPECT_EQ(mpList->TakeNotes(), c.mNotes);
    EXPECT_TRUE(HasKeyboardFocus(mpList.Get()));
    // The press takes the mouse capture and the release has to give it back, or later events would
    // still go to the list.
    EXPECT_FALSE(HasMouseCapture());
  }
}

TEST_F(ListViewTest, ADoubleClickActivatesAndItsReleaseSelectsNothingMore) {
  mpList->SetMultiSelection(true);
  GrabKeyboardFocus(mpList.Get());
  Click(RowX(), RowY(2));
  // The second press of a double click arrives as this action in place of a further left-down,
  // followed by its own release.
  Mouse(RowX(), RowY(2), kMouseLeftDoubleClick);
  Mouse(RowX(), RowY(2), kMouseLeftUp, kMouseFlagShift);
  EXPECT_EQ(Selection(), std::vector<int>{2});
  // The one "clicked" belongs to the first click; the release after the double click adds no
  // second one.
  EXPECT_EQ(mpList->TakeNotes(), (std::vector<std::string>{"clicked 2", "activated 2 flags 0"}));
}

TEST_F(ListViewTest, SettingItemsClampsTheSelectionAndSkipsThePendingRelease) {
  mpList->SetMultiSelection(true);
  GrabKeyboardFocus(mpList.Get());
  mpList->SelectIndexes(IndexList({3, 8, 15}));
  mpList->SetFirstVisibleRow(10);
  // Row 12 is visible because the list starts at row 10. With several rows selected the press
  // changes nothing yet and leaves the decision to the release.
  Mouse(RowX(), RowY(12), kMouseLeftDown);
  // Index 15 no longer exists among 9 items and leaves the selection, while 3 and 8 stay. Nine
  // items fit into the 10 rows, so the list returns to the top.
  mpList->SetItems(NumberedItems(9));
  EXPECT_EQ(Selection(), (std::vector<int>{3, 8}));
  EXPECT_EQ(mpList->FirstVisibleRow(), 0);
  // The press was made on the old items; without dropping the pending release, this one would
  // select row 5 of the new items.
  Mouse(RowX(), RowY(5), kMouseLeftUp);
  EXPECT_EQ(Selection(), (std::vector<int>{3, 8}));  // the release selected nothing

  const int changes = mpList->mSelectionChanges;
  mpList->SetItems(NumberedItems(9));  // the same items: nothing happens
  EXPECT_EQ(mpList->mSelectionChanges, changes);
  mpList->SetItems(TList<TString>());
  EXPECT_TRUE(Selection().empty());
  // The position is where a first row would be, but without items no row is found there.
  EXPECT_EQ(mpList->RowAt(RowX(), RowY(0)), -1);
  // Limiting an index to the last item must not produce a selection when there is no last item.
  mpList->SelectIndex(0);
  EXPECT_FALSE(mpList->HasSelection());
  EXPECT_TRUE(Key(kKeyCodeDown));  // no items: handled, nothing moves
  EXPECT_FALSE(mpList->HasSelection());
}

TEST_F(ListViewTest, SearchPatternsGetAsterisksAtTheEndsThatLackThem) {
  // The two ends are looked at separately and inner asterisks stay, so "a*b" gains one on both
  // sides. A lone "*" already begins and ends with one and is not lengthened.
  const std::pair<const char*, const char*> cases[] = {
      {"t", "*t*"}, {"*t", "*t*"}, {"t*", "*t*"}, {"*t*", "*t*"}, {"*", "*"}, {"a*b", "*a*b*"},
  };
  for (const auto& [text, pattern] : cases) {
    EXPECT_EQ(Utf8(TListView::SearchPatternOf(Text(text))), pattern) << text;
  }
}

TEST_F(ListViewTest, FilteringKeepsOrDropsTheSelectedItem) {
  mpList->SetItems(Items({"alpha", "Beta", "gamma", "delta", "epsilon"}));
  mpList->ShowSearchField();
  mpList->SelectIndex(3);  // "delta"
  struct TStep {
    const char* mText;
    std::vector<std::string> mShown;
    std::vector<int> mSelection;
    std::vector<int> mUnfiltered;
  };
  // Matching ignores case and the selection follows the item, not the index: "delta" is 3 of all
  // items but 1 of the two shown for "TA". Once "al" filters it out the selection is empty, and
  // emptying the text does not bring it back.
  const TStep steps[] = {
      {"TA", {"Beta", "delta"}, {1}, {1, 3}},
      {"*ta", {"Beta", "delta"}, {1}, {1, 3}},
      {"e*a", {"Beta", "delta"}, {1}, {1, 3}},
      {"al", {"alpha"}, {}, {0}},
      {"", {"alpha", "Beta", "gamma", "delta", "epsilon"}, {}, {0, 1, 2, 3, 4}},
      {"zz", {}, {}, {}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.mText);
    mpList->SetSearchText(Text(step.mText));
    EXPECT_EQ(Texts(mpList->ShownItems()), step.mShown);
    EXPECT_EQ(Selection(), step.mSelection);
    std::vector<int> unfiltered;
    // Translates a shown index into that of the complete list, so 1 under "TA" yields 3.
    for (int i = 0; i < mpList->ItemCount(); ++i) unfiltered.push_back(mpList->UnfilteredIndex(i));
    EXPECT_EQ(unfiltered, step.mUnfiltered);
  }
  EXPECT_EQ(mpList->UnfilteredIndex(0), -1);  // nothing shown

  // Hiding the field shows every item though the text stays.
  mpList->SetSearchText(Text("ta"));
  // Shown index 0 is "Beta", index 1 in the complete list. Hiding the field therefore turns the
  // selection into 1, and showing it again applies the kept text and turns it back into 0.
  mpList->SelectIndex(0);  // "Beta"
  mpList->HideSearchField();
  EXPECT_EQ(mpList->ItemCount(), 5);
  EXPECT_EQ(Selection(), std::vector<int>{1});
  EXPECT_EQ(mpList->UnfilteredIndex(4), 4);
  mpList->ShowSearchField();
  EXPECT_EQ(Texts(mpList->ShownItems()), (std::vector<std::string>{"Beta", "delta"}));
  EXPECT_EQ(Selection(), std::vector<int>{0});
}

TEST_F(ListViewTest, AListThatFiltersItselfDecidesWhichItemsMatch) {
  // Keeps the items of even index that match.
  struct TEvenList : TNotingList {
    using TNotingList::TNotingList;
    // The index counts all items, not the shown ones. For "1" the base class accepts 1, 10, 11 and
    // 12, of which the even ones 10 and 12 remain.
    bool ItemMatchesSearch(int32_t index) const override {
      return index % 2 == 0 && TNotingList::ItemMatchesSearch(index);
    }
  };
  TPtr<TEvenList> list(new TEvenList(NumberedItems(13)));
  list->ShowSearchField();
  list->SetSearchText(Text("1"));
  EXPECT_EQ(Texts(list->ShownItems()), (std::vector<std::string>{"Item 10", "Item 12"}));
  EXPECT_EQ(list->UnfilteredIndex(1), 12);
}

TEST_F(ListViewTest, RowsLieBelowTheFieldAndBesideTheBar) {
  struct TCase {
    bool mField;
    int mHeight;
    int mRowHeight;
    int mVisible;
  };
  // Visible rows are whole rows in the height left after the field's 18 pixels: 122 / 13 gives 9
  // and 140 / 13 gives 10. A list no taller than the field has none.
  const TCase cases[] = {
      {true, 140, 13, 9},  // (140 - 18) / 13
      {false, 140, 13, 10},
      {true, 18, 13, 0},
      {false, 140, 20, 7},
      {false, 140, 0, 140},  // no height: one pixel, never a division by 0
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mHeight) + (c.mField ? " with the field" : ""));
    if (c.mField) {
      mpList->ShowSearchField();
    } else {
      mpList->HideSearchField();
    }
    mpList->SetSize(120, c.mHeight);
    mpList->SetRowHeight(c.mRowHeight);
    EXPECT_EQ(mpList->VisibleRowCount(), c.mVisible);
    EXPECT_EQ(mpList->RowsTop(), 10 + (c.mField ? 18 : 0));
  }
  // The loop ends with a row height of 0, so the usual geometry is restored before positions are
  // checked.
  mpList->SetRowHeight(13);
  mpList->SetSize(120, 140);
  mpList->ShowSearchField();
  // 20 items do not fit: the bar shows and the rows end left of it.
  EXPECT_FALSE(mpList->ScrollBar()->IsInactive());
  EXPECT_EQ(mpList->RowsWidth(), 120 - 16);
  EXPECT_EQ(mpList->ScrollBar()->Position().mX, 120 - 16);
  EXPECT_EQ(mpList->ScrollBar()->Position().mY, 17);
  EXPECT_EQ(mpList->SearchField()->Position().mX, 1);
  // The field covers 1 to 102 and the clear button starts at 104, which leaves one pixel between
  // them.
  EXPECT_EQ(mpList->SearchField()->Width(), 120 - 18);
  EXPECT_EQ(mpList->ClearButton()->Position().mX, 120 - 16);
  // Rows start at 28 below the field, so y 55 is one pixel into the third row, index 2.
  EXPECT_EQ(mpList->RowAt(RowX(), 28 + 13 * 2 + 1), 2);
  EXPECT_EQ(mpList->RowAt(RowX(), 20), -1);         // on the search field
  EXPECT_EQ(mpList->RowAt(10 + 110, RowY(2)), -1);  // on the bar
  EXPECT_EQ(mpList->RowAt(RowX(), 10 + 139), -1);   // below the ninth row
  mpList->SetItems(NumberedItems(3));
  // Three items fit, so the bar goes inactive and the rows take over its 16 pixels.
  EXPECT_TRUE(mpList->ScrollBar()->IsInactive());
  EXPECT_EQ(mpList->RowsWidth(), 120);
  EXPECT_EQ(mpList->RowAt(RowX(), RowY(2) + 13), -1);  // below the last item
}

TEST_F(ListViewTest, ASearchBarViewStandsLeftOfTheFieldAndShowsWithIt) {
  TPtr<TView> bar(new TView());
  bar->SetSize(40, 16);
  // The field is still hidden here, so the view is adopted as a child but kept invisible until the
  // field appears.
  mpList->SetSearchBarView(bar);
  EXPECT_FALSE(bar->IsVisible());  // the field is hidden
  EXPECT_EQ(bar->Parent(), mpList.Get());
  mpList->ShowSearchField();
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(mpList->SearchField()->Position().mX, 40);
  // The field gets what the bar view's 40 and the clear button's 16 pixels leave of 120, which is
  // 64.
  EXPECT_EQ(mpList->SearchField()->Width(), 120 - 40 - 16);
  EXPECT_EQ(mpList->RowAt(10 + 20, 10 + 8), -1);  // on the bar view

  TPtr<TView> wider(new TView());
  wider->SetSize(60, 16);
  // Setting another view detaches the earlier one, and the field starts at the new width of 60.
  mpList->SetSearchBarView(wider);
  EXPECT_EQ(bar->Parent(), nullptr);
  EXPECT_EQ(mpList->SearchField()->Position().mX, 60);
  mpList->HideSearchField();
  EXPECT_FALSE(wider->IsVisible());
  // An empty pointer removes the bar view without a replacement; the field goes back to its own
  // start at 1.
  mpList->SetSearchBarView(TPtr<TView>());
  EXPECT_EQ(wider->Parent(), nullptr);
  mpList->ShowSearchField();
  EXPECT_EQ(mpList->SearchField()->Position().mX, 1);
}

TEST_F(ListViewTest, TheWheelScrollsARowOrWithAModifierAPageClamped) {
  struct TCase {
    TMouseAction mAction;
    int32_t mFlags;
    int mFirst;
  };
  // 20 items, 10 rows: first visible row 0 .. 10.
  const TCase cases[] = {
      {kMouseWheelTowards, 0, 1},
      {kMouseWheelTowards, kMouseFlagShift, 11 - 1},
      {kMouseWheelTowards, kMouseFlagShift, 10},
      {kMouseWheelAway, 0, 9},
      {kMouseWheelAway, kMouseFlagControl, 0},
      {kMouseWheelAway, kMouseFlagAlt, 0},
      {kMouseWheelTowards, kMouseFlagAlt, 10},
  };
  // The cases continue from one another: 0, 1, then a page of 10 to 11, limited to 10. One row
  // back is 9, and a page back from there stops at 0.
  for (const TCase& c : cases) {
    // The wheel counts as handled even at either end, where the row no longer changes, as in the
    // third and the sixth case.
    EXPECT_TRUE(Mouse(RowX(), 50, c.mAction, c.mFlags));
    EXPECT_EQ(mpList->FirstVisibleRow(), c.mFirst);
  }
  EXPECT_GT(mpList->mScrolls, 0);
}

TEST_F(ListViewTest, TheSearchFieldHasItsTextsAndTheClearButtonEmptiesIt) {
  mpList->ShowSearchField();
  EXPECT_TRUE(mpList->SearchField()->IsVisible());
  EXPECT_TRUE(mpList->ClearButton()->IsVisible());
  EXPECT_EQ(Utf8(mpList->SearchField()->PlaceholderText()), "Search");
  EXPECT_EQ(Utf8(mpList->SearchField()->ToolTipText()),
            "Click and type to show matching entries only.");
  EXPECT_EQ(Utf8(mpList->ClearButton()->ToolTipText()), "Click to reset the search field.");
  mpList->SetSearchText(Text("1"));
  EXPECT_EQ(mpList->ItemCount(), 11);  // 1, 10 .. 19
  const TPoint clear = mpList->ClearButton()->AbsoluteOrigin();
  // 8 pixels in from the button's corner, because the origin itself is only its top left pixel.
  Click(clear.mX + 8, clear.mY + 8);
  EXPECT_EQ(Utf8(mpList->SearchText()), "");
  EXPECT_EQ(mpList->ItemCount(), 20);
  mpList->FocusSearchField();
  EXPECT_TRUE(HasKeyboardFocus(mpList->SearchField()));
  // The field has the focus at this moment; hiding it must also take the focus away, or keys would
  // go on to an invisible view.
  mpList->HideSearchField();
  EXPECT_FALSE(mpList->SearchField()->IsVisible());
  EXPECT_FALSE(mpList->ClearButton()->IsVisible());
  EXPECT_FALSE(HasKeyboardFocus(mpList->SearchField()));
}

TEST_F(ListViewTest, TabEntersTheFieldReturnEscapeAndTabComeBack) {
  mpList->ShowSearchField();
  GrabKeyboardFocus(mpList.Get());
  struct TCase {
    const char* mWhat;
    TKeyboardKey mLeave;
    std::string mText;
    std::vector<int> mSelection;
  };
  // Both Tab variants select shown index 0, which is "Item 13" under the filter, while Return and
  // Escape leave the selection empty. Escape does not undo the text either.
  const TCase cases[] = {
      {"return", TKeyboardKey(kKeyCodeReturn, 0), "13", {}},
      {"escape", TKeyboardKey(kKeyCodeEscape, 0), "13", {}},
      {"tab selects the first visible row", TKeyboardKey(kKeyCodeTab, 0), "13", {0}},
      {"shift+tab", TKeyboardKey(kKeyCodeTab, kShiftKey), "13", {0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mpList->SetSearchText(TString());
    mpList->ClearSelection();
    // Relies on the list having the focus, which the setup gives it and the checks of the previous
    // case confirm.
    Press(TKeyboardKey(kKeyCodeTab, 0));
    ASSERT_TRUE(mpList->SearchField()->IsEditing());
    ASSERT_TRUE(HasKeyboardFocus(mpList->SearchField()));
    Type("13");
    // The filter has already followed the typing, before a key ends the editing.
    EXPECT_EQ(Texts(mpList->ShownItems()), std::vector<std::string>{"Item 13"});
    Press(c.mLeave);
    EXPECT_FALSE(mpList->SearchField()->IsEditing());
    EXPECT_TRUE(HasKeyboardFocus(mpList.Get()));
    EXPECT_EQ(Utf8(mpList->SearchText()), c.mText);
    EXPECT_EQ(Selection(), c.mSelection);
  }
  // Keys with other modifiers stay the field's.
  Press(TKeyboardKey(kKeyCodeTab, 0));
  // Return ends the editing when pressed alone; with control held it does not move the focus back
  // to the list.
  Press(TKeyboardKey(kKeyCodeReturn, kControlKey));
  EXPECT_TRUE(HasKeyboardFocus(mpList->SearchField()));
}

TEST_F(ListViewTest, ADragPastTheThresholdStartsWithTheDraggedRowsSelected) {
  struct TCase {
    const char* mWhat;
    bool mDraggable;
    std::vector<int> mStart;
    int mRow;
    int mDistance;
    bool mDragging;
    std::vector<int> mSelection;
  };
  // A press on a selected row takes the whole selection along, whereas one on the unselected row 5
  // replaces {1, 2} by {5}. A move of 6 pixels starts the drag and one of 3 does not.
  const TCase cases[] = {
      {"a selected row drags the selection", true, {1, 2, 3}, 2, 6, true, {1, 2, 3}},
      {"an unselected row drags alone", true, {1, 2}, 5, 6, true, {5}},
      {"within the threshold nothing starts", true, {1, 2}, 2, 3, false, {1, 2}},
      {"rows that cannot be dragged stay", false, {1, 2}, 2, 6, false, {1, 2}},
  };
  mpList->SetMultiSelection(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    GrabKeyboardFocus(mpList.Get());
    mpList->mDraggable = c.mDraggable;
    Select(c.mStart);
    // Control would toggle the row on release, so the unchanged selection in the cases without a
    // drag shows that nothing is toggled before that.
    Mouse(RowX(), RowY(c.mRow), kMouseLeftDown, kMouseFlagControl);
    Mouse(RowX(), RowY(c.mRow) + c.mDistance, kMouseMove, kMouseFlagLeftHeld);
    EXPECT_EQ(IsDragging(), c.mDragging);
    // The list holds the mouse from the press until a drag begins; a press that starts no drag
    // keeps it.
    EXPECT_EQ(HoldsMouseCapture(mpList.Get()), !c.mDragging);
    if (c.mDragging) {
      EXPECT_EQ(Indexes(mpList->mDragged), c.mSelection);
      EXPECT_EQ(DragContent()->SourceView(), mpList.Get());
    }
    EXPECT_EQ(Selection(), c.mSelection);
    // No release is sent in this loop, so the drag or capture left by a case is ended here before
    // the next one starts.
    CancelDrag();
    ReleaseMouseCapture(0, 0, 0);
  }
}

TEST_F(ListViewTest, ItsOwnDragScrollsEvery120MsAtTheEdges) {
  mpList->ShowSearchField();
  // The flag says whether the content may land on its own list; the scrolling tested here depends
  // on it.
  const TPtr<TDragContent> content(new TRowsDragContent(mpList.Get(), true));
  SetDragContent(content.Get());
  mpList->SetFirstVisibleRow(5);
  // Above the rows (on the search field): up a row each 120 ms.
  DragOver(mpList.Get(), RowX(), 15, content.Get());
  EXPECT_TRUE(mpList->IsTimerRunning());
  // One millisecond short of the interval nothing moves; the next frame completes the 120 and
  // scrolls one row.
  Frame(119);
  EXPECT_EQ(mpList->FirstVisibleRow(), 5);
  Frame(1);
  EXPECT_EQ(mpList->FirstVisibleRow(), 4);
  Frame(120);
  Frame(120);
  EXPECT_EQ(mpList->FirstVisibleRow(), 2);
  // Inside the rows nothing moves; below the list down a row each tick.
  DragOver(mpList.Get(), RowX(), 80, content.Get());
  // The pointer at y 80 is over the rows, so a full interval passes without a step.
  Frame(120);
  EXPECT_EQ(mpList->FirstVisibleRow(), 2);
  // y 153 is past the list's bottom edge at 150 and still scrolls down, since the drag began in
  // this list.
  DragOver(mpList.Get(), RowX(), 10 + 140 + 3, content.Get());
  Frame(120);
  EXPECT_EQ(mpList->FirstVisibleRow(), 3);
  // The drop stops it.
  DropDragContent(mpList.Get(), RowX(), 80, content.Get(), 0);
  EXPECT_FALSE(mpList->IsTimerRunning());
  // A full interval after the drop confirms that no step was left pending.
  Frame(120);
  EXPECT_EQ(mpList->FirstVisibleRow(), 3);

  // A content that may not land on its list starts no timer; with drag
  // auto-scroll off, neither does one that may.
  const TPtr<TDragContent> other(new TRowsDragContent(mpList.Get(), false));
  SetDragContent(other.Get());
  DragOver(mpList.Get(), RowX(), 15, other.Get());
  EXPECT_FALSE(mpList->IsTimerRunning());
  mpList->DisableDragAutoScroll();
  SetDragContent(content.Get());
  DragOver(mpList.Get(), RowX(), 15, content.Get());
  EXPECT_FALSE(mpList->IsTimerRunning());
}

TEST_F(ListViewTest, ExternalDragsScrollWithinHalfARowOfTheEdges) {
  TPtr<TView> elsewhere(new TView());
  mpFrame->AddChild(elsewhere);
  mpList->EnableExternalDragScroll();
  // This content may not land on the list, so the scrolling seen below comes from the external
  // setting alone.
  const TPtr<TDragContent> content(new TRowsDragContent(mpList.Get(), false));
  SetDragContent(content.Get());
  mpList->SetFirstVisibleRow(5);
  // 3 pixels inside the top edge. Half a row of 13 is about 6, so this counts as the edge although
  // the pointer is over the list.
  DragOver(mpList.Get(), RowX(), 10 + 3, content.Get());
  ASSERT_TRUE(mpList->IsTimerRunning());
  Frame(120);
  EXPECT_EQ(mpList->FirstVisibleRow(), 4);
  DragOver(mpList.Get(), RowX(), 10 + 140 - 3, content.Get());
  Frame(120);
  EXPECT_EQ(mpList->FirstVisibleRow(), 5);
  // The middle of the list is far from both edges, so the position stays at 5 after another
  // interval.
  DragOver(mpList.Get(), RowX(), 10 + 70, content.Get());
  Frame(120);
  EXPECT_EQ(mpList->FirstVisibleRow(), 5);
}

TEST_F(ListViewTest, ADropLandsOnARowBetweenNoneAndTheItemCount) {
  mpList->ShowSearchField();
  mpList->SetItems(NumberedItems(5));
  const TPtr<TDragContent> content(new TRowsDragContent(mpList.Get(), true));
  // Rows start at 28 and are 13 high.
  const std::pair<int, const char*> cases[] = {
      {12, "dropped at 0"},  // on the search field, above the rows
      {28, "dropped at 0"},          {40, "dropped at 0"},
      {41, "dropped at 1"},          {28 + 13 * 4 + 2, "dropped at 4"},
      {28 + 13 * 5, "dropped at 5"}, {145, "dropped at 5"},  // below the last item
  };
  // The row is (y - 28) / 13 held between 0 and the item count: 40 gives 0, 41 gives 1, and 145
  // would give 9 but becomes 5, a drop after the last item.
  for (const auto& [y, note] : cases) {
    SetDragContent(content.Get());
    DropDragContent(mpList.Get(), RowX(), y, content.Get(), 0);
    EXPECT_EQ(mpList->TakeNotes(), std::vector<std::string>{note}) << y;
  }
}

TEST_F(ListViewTest, TheDropMarkerStaysBetweenTheRows) {
  mpList->ShowSearchField();
  mpList->SetItems(NumberedItems(5));
  const TPtr<TDragContent> content(new TRowsDragContent(mpList.Get(), true));
  SetDragContent(content.Get());
  content->SetTargetView(mpList.Get());
  const TColor marker = TBasicViewsRig::Main(TSkinColors::kSelectionBack);
  const int32_t x = RowX() + 30;
  // Rows start at 28; the marker is 4 high from 1 above a row's top.
  struct TCase {
    int32_t mMouseY;
    int32_t mMarkerTop;
  };
  // The marker's top is 27 plus 13 for each row before it, so the position after the fifth item is
  // 27 + 65 = 92. Points above the first row and below the last item are pulled to those two ends.
  const TCase cases[] = {
      {14, 27},                // over the search field: before the first row
      {28 + 13 + 2, 27 + 13},  // in the second row: before it
      {150, 27 + 13 * 5},      // below the items: after the last
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mMouseY);
    DragOver(mpList.Get(), x, c.mMouseY, content.Get());
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    // One pixel below the marker's top is inside its 4-pixel band; the check 4 pixels above the
    // top makes sure the colour does not come from a filled area.
    EXPECT_EQ(surface->Pixel(TPoint{x, c.mMarkerTop + 1}), marker);
    EXPECT_NE(surface->Pixel(TPoint{x, c.mMarkerTop - 4}), marker);
  }
}

TEST_F(ListViewTest, ACutRowShowsItsTextAsTooltip) {
  const std::string longText = "a row text far too wide for the hundred pixels of the list";
  // One text fits and one does not, so the tooltip has to depend on the row's width and not just
  // on there being a text.
  mpList->SetItems(Items({"short", longText}));
  Mouse(RowX(), RowY(1), kMouseMove);
  EXPECT_EQ(Utf8(mpList->ToolTip()), longText);
  Mouse(RowX(), RowY(0), kMouseMove);
  EXPECT_EQ(Utf8(mpList->ToolTip()), "");
  // Where row 4 would be there is no item; the tooltip must be empty there too.
  Mouse(RowX(), RowY(4), kMouseMove);
  EXPECT_EQ(Utf8(mpList->ToolTip()), "");
}

TEST_F(ListViewTest, AHandlerThatDropsTheListTouchesNothingFreed) {
  struct TClosingList : TNotingList {
    using TNotingList::TNotingList;
    // Lets go of the list in the middle of its own event handling: first the parent's reference,
    // then the fixture's through mpHolder.
    void OnRowActivated(int32_t, int32_t) override {
      Parent()->RemoveChild(this);
      *mpHolder = nullptr;
    }
    TPtr<TNotingList>* mpHolder = nullptr;
  };
  for (const bool byKey : {true, false}) {
    TPtr<TClosingList> list(new TClosingList(NumberedItems(4)));
    list->SetPosition(10, 10);
    list->SetSize(120, 140);
    mpFrame->AddChild(list);
    mpList = list;
    list->mpHolder = &mpList;
    list->SelectIndex(1);
    GrabKeyboardFocus(list.Get());
    const int32_t x = RowX();
    const int32_t y = RowY(1);
    // With the local reference gone, the frame and mpList are the holders left, and the handler
    // releases both. The coordinates were taken beforehand, while the list was certain to exist.
    list = nullptr;
    if (byKey) {
      Press(TKeyboardKey(kKeyCodeReturn, 0));
    } else {
      Mouse(x, y, kMouseLeftDoubleClick);
      // This release follows a press whose target has been freed, so capture or pending state must
      // not lead back to the list.
      Mouse(x, y, kMouseLeftUp);
    }
    EXPECT_EQ(mpList, nullptr);  // ASan reports any touch of the freed list
  }
}

TEST_F(ListViewTest, ASearchFieldThatOutlivesItsListCallsNoKeyHandler) {
  mpList->ShowSearchField();
  // This reference keeps the field alive when the list that created it goes away.
  const TPtr<TTextField> field(mpList->SearchField());
  mpFrame->RemoveChild(mpList.Get());
  // Drops the fixture's reference after the frame's, which frees the list and leaves the field
  // with no list behind it.
  mpList = nullptr;
  mpFrame->AddChild(field);
  field->BeginEditing();
  ASSERT_TRUE(field->IsEditing());
  // Without a handler the field takes Return itself; ASan reports any
  // call into the freed list.
  EXPECT_TRUE(field->OnKeyboardEvent(TKeyboardKey(kKeyCodeReturn, 0), 0, false));
  EXPECT_FALSE(field->IsEditing());
}

TEST_F(ListViewTest, TheSelectionIsDrawnInTheFocusedOrStandByColours) {
  mpList->SetMultiSelection(true);
  // Row 3 stays unselected between selected neighbours and serves to check the plain background.
  mpList->SelectIndexes(IndexList({1, 2, 4}));
  const TColor focused = TBasicViewsRig::Main(TSkinColors::kSelectionBack);
  const TColor standby = TBasicViewsRig::Main(TSkinColors::kStandBySelectionBack);
  GrabKeyboardFocus(mpList.Get());
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Pixel(TPoint{RowX() + 60, RowY(2)}), focused);
  EXPECT_EQ(surface->Pixel(TPoint{RowX() + 60, RowY(4)}), focused);
  EXPECT_EQ(surface->Pixel(TPoint{RowX() + 60, RowY(3)}), TBasicViewsRig::Main(0));
  const TPtr<TFocusRootView> other(new TFocusRootView());
  mpFrame->AddChild(other);
  // Moving the focus changes no selection; the same row 2 is then drawn in the other colour.
  GrabKeyboardFocus(other.Get());
  surface = mRig.Draw(mpWindow.Get());
  EXPECT_EQ(surface->Pixel(TPoint{RowX() + 60, RowY(2)}), standby);
  // Affects the background behind unselected rows, which is why row 3 is looked at here.
  mpList->UseValueBoxColors();
  surface = mRig.Draw(mpWindow.Get());
  EXPECT_EQ(surface->Pixel(TPoint{RowX() + 60, RowY(3)}),
            TBasicViewsRig::Main(TSkinColors::kValueBoxBack));
}

// The skin's generated images and default theme with the system's fonts:
// lists with a focused selection, with search text and a cut row, and a
// selection standing by, written below test-tmp to look at.
class ListViewGalleryTest : public GeneratedSkinFixture {
 protected:
  ListViewGalleryTest() {
    // The folder is set before the font engine is created, and the destructor undoes both in the
    // reverse order.
    SetFontSkinFolder(TDirectory(Text(mFolder + "Skin/")));
    TFontEngine::CreateInstance();
    Skin("Default");
  }
  ~ListViewGalleryTest() override {
    TFontEngine::DestroyInstance();
    SetFontSkinFolder(TDirectory());
  }

  TPtr<TNotingList> AddList(TView& frame, int32_t x, const TList<TString>& items) {
    TPtr<TNotingList> list(new TNotingList(items));
    list->SetPosition(x, 10);
    list->SetSize(170, 160);
    frame.AddChild(list);
    return list;
  }
};

TEST_F(ListViewGalleryTest, DrawsSelectionsSearchAndStandBy) {
  TPtr<TMainFrameView> frame(new TMainFrameView());
  frame->SetSize(560, 180);
  AddBackgroundView(frame.Get(), TPoint{0, 0}, TSurfaceSize{560, 180}, kBackgroundBackPanel);
  const TList<TString> files =
      Items({"Kick Hard.xvms", "Kick Soft.xvms", "Snare Rim.xvms", "Snare Brush.xvms",
             "Hat Closed.xvms", "Hat Open.xvms", "Crash.xvms", "Ride Bell.xvms",
             "A sample with a name far too long for its row.xvms", "Tom Low.xvms", "Tom High.xvms",
             "Clap.xvms", "Shaker.xvms", "Cowbell.xvms"});
  const TPtr<TNotingList> focused = AddList(*frame, 10, files);
  focused->SetMultiSelection(true);
  // Includes neighbouring rows as well as a separate one, so the picture shows both a joined block
  // and a single row.
  focused->SelectIndexes(IndexList({1, 2, 3, 6}));
  const TPtr<TNotingList> searching = AddList(*frame, 195, files);
  searching->ShowSearchField();
  searching->SetSearchText(Text("o"));
  // Counts the shown items: "o" keeps seven of the fourteen, and index 2 among them is "Hat
  // Open.xvms". The overlong name comes right after it.
  searching->SelectIndex(2);
  const TPtr<TNotingList> standby = AddList(*frame, 380, files);
  standby->ShowSearchField();
  standby->SelectIndex(4);
  // Just one view can have the focus, so the selections of the two other lists are drawn standing
  // by.
  GrabKeyboardFocus(focused.Get());

  TPtr<TMemorySurface> surface = Canvas(560, 180, TColor(0, 0, 0));
  // The frame belongs to no window here, so the refresh that precedes a normal paint is called by
  // hand.
  frame->RefreshRecursive();
  frame->Invalidate();
  ViewsTest::PaintInto(*frame, *surface);
  WriteScreenshot(*surface, "list-views");
  const TColor selection = MainThemeColor(TSkinColors::kSelectionBack);
  const TColor standbyBack = MainThemeColor(TSkinColors::kStandBySelectionBack);
  const auto middleOf = [](const TListView& list, int32_t index) {
    const TRect row = list.RowRect(index);
    // 30 pixels in from the row's right end at half its height, where the short file names of the
    // rows checked do not reach, so the background colour is read.
    return TPoint{row.mX + row.mWidth - 30, row.mY + row.mHeight / 2};
  };
  EXPECT_EQ(surface->Pixel(middleOf(*focused, 2)), selection);
  EXPECT_EQ(surface->Pixel(middleOf(*standby, 4)), standbyBack);
  EXPECT_EQ(searching->ItemCount(), 7);
  // Fourteen items exceed the rows beside the search field and need the bar, while the seven that
  // match "o" fit without it.
  EXPECT_FALSE(standby->ScrollBar()->IsInactive());
  EXPECT_TRUE(searching->ScrollBar()->IsInactive());
}

}  // namespace

}  // namespace velmora
