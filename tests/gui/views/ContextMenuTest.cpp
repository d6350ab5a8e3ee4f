/*
 * Opens context menus over a test window and drives them with synthetic mouse, key and frame
 * events. A menu level is a popup window that is a child of the level before it, so the fixture
 * finds the open levels by walking the child windows, and the tests address rows by depth and
 * index. Time comes from a clock that the tests move by hand, which lets hover delays pass without
 * waiting. The fixture replaces the screen geometry and creates the timer dispatcher and view
 * preferences, then undoes this on destruction. Tests that install a hook of their own take it out
 * again themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "document/undo/UndoChain.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/ContextMenuTestSupport.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ScrollerView.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ContextMenuRig::Composite;
using ContextMenuRig::MenuTestWorkArea;
using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using SkinRig::MakeTextSurface;
using SkinRig::TTextSurface;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using ViewTest::TViewRig;

TMenuEntry::TEntries MenuOf(std::initializer_list<TPtr<TMenuEntry>> entries) {
  TMenuEntry::TEntries list;
  for (const TPtr<TMenuEntry>& entry : entries) list.Append(entry);
  return list;
}

// Moved on by Tick() alone and not reset between tests, so time does not run backwards from one
// test to the next.
uint64_t gMenuClock = 10000;
uint64_t MenuClock() { return gMenuClock; }

std::vector<std::string> gMenuBoxes;
// Takes the place of the message box in the test of a failing sub-menu and notes the text instead
// of showing it.
TString RecordMenuBox(TMessageKind /*kind*/, const TString& text, const TString& /*caption*/,
                      const TStringList& /*buttons*/, const TString& /*icon*/) {
  gMenuBoxes.push_back(Utf8(text));
  return TString();
}

// What the menu's entries edit: every change an undoable step's record.
class TMenuDocument : public TDocumentRoot {
 public:
  TMenuDocument() {
    // The undoable flag ties assignments to mCount to the document's undo chain, whose length the
    // undo test compares.
    AddMember(&mCount, u"Count", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mCount{0};
};

// Sets up what a menu needs around it: timers on the test clock, view preferences, a known screen
// and a target view. The helpers read the state of the menu from the windows afresh on each call,
// because levels come and go while a test runs.
class ContextMenuFixture : public ControlsFixture {
 protected:
  ContextMenuFixture() {
    TTimerDispatcher::Create(false);
    // The clock is set before a menu can start a timer, so hover times are measured on the test
    // clock from the beginning.
    TTimerDispatcher::Instance()->SetClock(&MenuClock);
    TBaseViewsPrefs::Create(false);
    mPreviousScreen = ScreenGeometry();
    SetScreenGeometry(TScreenGeometry{nullptr, &MenuTestWorkArea});
    // With the client area at (100, 100), a point of the window is 100 less in x and y than the
    // same point on the screen.
    mpWindow->Impl()->SetClientRect(TRect{100, 100, 600, 400});
    mpFrame->SetSize(600, 400);
    mpTarget = Place(TPtr<TFocusRootView>(new TFocusRootView()), TRect{20, 20, 200, 150});
  }
  // Open menus go first, while their target view, the preferences and the timers they use still
  // exist; the dispatcher goes last.
  ~ContextMenuFixture() override {
    CloseMenus();
    mpTarget.Reset();
    TBaseViewsPrefs::Destroy();
    SetScreenGeometry(mPreviousScreen);
    TTimerDispatcher::Destroy();
  }

  // An entry whose action notes its caption.
  TPtr<TMenuEntry> Entry(const std::string& caption) {
    // The action keeps a pointer to the fixture, so an entry must not be run after its test has
    // ended.
    TPtr<TMenuEntry> entry(new TMenuEntry([this, caption] { mChosen.push_back(caption); }));
    entry->SetCaption(Text(caption));
    return entry;
  }
  TMenuEntry::TEntries Entries(const std::vector<std::string>& captions) {
    TMenuEntry::TEntries entries;
    for (const std::string& caption : captions) entries.Append(Entry(caption));
    return entries;
  }
  TPtr<TMenuEntry> SubMenu(const std::string& caption, const std::vector<std::string>& children) {
    TPtr<TMenuEntry> entry = TMenuEntry::ConstructSubMenu(Entries(children));
    entry->SetCaption(Text(caption));
    return entry;
  }
  // The menu of the target view at the point of the test window; its
  // parent window holds it.
  TContextMenu* Open(const TMenuEntry::TEntries& entries, const TPoint& at = TPoint{30, 40},
                     const std::string& name = std::string(), bool focusEntry = false) {
    TPtr<TContextMenu> menu(new TContextMenu(mpTarget.Get(), Text(name), entries, at, focusEntry));
    // The local reference ends here, so what the caller gets is a plain pointer without ownership.
    return menu.Get();
  }
  // The open levels, the root first.
  std::vector<TViewWindow*> Levels() const {
    std::vector<TViewWindow*> levels;
    TWindow* parent = mpWindow.Get();
    for (;;) {
      TViewWindow* next = nullptr;
      for (const TPtr<TWindow>& child : parent->ChildWindows()) {
        // A closed level can still be in the list of children for a while; having a handle is what
        // marks a level as open.
        if (child->HasHandle() && child->WindowKind() == kPopupWindowKind) {
          next = dynamic_cast<TViewWindow*>(child.Get());
        }
      }
      // A window without an open popup below it ends the walk. With no menu open at all the list
      // is empty.
      if (!next) return levels;
      levels.push_back(next);
      parent = next;
    }
  }
  TContextMenuMainFrameView* Level(size_t depth) const {
    const std::vector<TViewWindow*> levels = Levels();
    // A depth beyond the last open level gives null, and Content() passes that on, so a test can
    // check for it before use.
    if (depth >= levels.size()) return nullptr;
    return dynamic_cast<TContextMenuMainFrameView*>(levels[depth]->MainFrameView());
  }
  TContextMenuScrollableContentView* Content(size_t depth) const {
    TContextMenuMainFrameView* level = Level(depth);
    return level ? level->Content() : nullptr;
  }
  void CloseMenus() {
    // Just the windows directly below the test window are destroyed here; sub-menu levels hang
    // from those.
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (child->HasHandle()) child->Destroy();
    }
  }
  // The GUI timers run after the clock moved on.
  void Tick(int32_t ms) {
    // The clock has to move before the event goes out, since the timers compare against it when
    // the frame begins.
    gMenuClock += static_cast<uint64_t>(ms);
    TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  // Events as the platform sends them to a level's window.
  static TPoint RowCentre(TContextMenuScrollableContentView* content, int32_t index) {
    const TRect row = content->EntryRect(index);
    return TPoint{row.mX + row.mWidth / 2, row.mY + row.mHeight / 2};
  }
  void MoveOnto(size_t depth, int32_t index) {
    TViewRig::Mouse(kMouseMove, Levels()[depth], false, RowCentre(Content(depth), index));
  }
  void ClickOn(size_t depth, int32_t index, TMouseAction press = kMouseLeftDown,
               TMouseAction release = kMouseLeftUp) {
    // Choosing an entry closes the menu in the middle of this sequence. The reference keeps the
    // window for the events that follow, and the point is worked out beforehand because the
    // content may be gone after the press or release.
    const TPtr<TViewWindow> window(Levels()[depth]);
    const TPoint point = RowCentre(Content(depth), index);
    TViewRig::Mouse(kMouseMove, window.Get(), false, point);
    TViewRig::Mouse(press, window.Get(), false, point);
    TViewRig::Mouse(release, window.Get(), false, point);
  }
  // The press may close the window: the release still reaches it.
  void Press(TWindow* window, int32_t code, bool repeat = false) {
    const TPtr<TWindow> keep(window);
    // The 0 marks the press and the 1 in the next event the release.
    TViewRig::Send(new TKeyboardEvent(TKeyboardKey(code, 0), 0, repeat, window));
    TViewRig::Send(new TKeyboardEvent(TKeyboardKey(code, 0), 1, repeat, window));
  }
  // The screen rectangle of a level's window.
  static TRect ScreenRect(TWindow* window) {
    const TPoint at = window->ClientPosition();
    const TSurfaceSize size = window->ClientSize();
    return TRect{at.mX, at.mY, size.mWidth, size.mHeight};
  }

  // What was set before this fixture, handed back by the destructor.
  TScreenGeometry mPreviousScreen;
  TPtr<TFocusRootView> mpTarget;
  // Captions in the order they were chosen. Nothing clears it within a test, so a later check
  // lists the earlier choices as well: first "Y", then "Y" and "Other".
  std::vector<std::string> mChosen;
};

class ContextMenuTest : public ContextMenuFixture {};

TEST_F(ContextMenuTest, RowsSeparatorsAndMarginsGiveEachEntryItsTop) {
  const TScopedFonts fonts;
  TMenuEntry::TEntries entries = Entries({"Cut", "Copy", "Paste", "Delete"});
  // An empty title gives a separator line alone, a text gives a line with a title. The two take
  // different heights, 8 and 19.
  entries[1]->SetSecondaryText(true, TString());
  entries[2]->SetSecondaryText(true, Text("Clipboard"));
  Open(entries);
  TContextMenuScrollableContentView* content = Content(0);
  ASSERT_NE(content, nullptr);
  const int32_t origin = content->AbsoluteOrigin().mY;
  EXPECT_EQ(origin, 4);  // the margin above the rows
  // A row is 18 high. Adding 8 for the plain separator and 19 for the titled one gives the tops 0,
  // 26, 63 and 81.
  const int32_t tops[] = {0, 18 + 8, 36 + 8 + 19, 54 + 8 + 19};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(content->EntryTop(i) - origin, tops[i]) << i;
  EXPECT_EQ(content->Height(), tops[3] + 18);
  // The level has the same margin of 4 on both sides: 81 + 18 = 99 for the content and 107 in all.
  EXPECT_EQ(Level(0)->Height(), content->Height() + 8);  // and below
  EXPECT_EQ(Levels()[0]->ClientSize(), Level(0)->Size());

  // A row still answers one pixel beyond its 18, so offset 18 belongs to row 0 and 19 to none.
  // Where rows touch, the earlier one wins: 81 is the top of row 3 but gives row 2. The space of a
  // separator or title belongs to no entry.
  const struct {
    int32_t mY;
    int32_t mIndex;
  } hits[] = {{0, 0},  {18, 0}, {19, -1}, {25, -1}, {26, 1},   {44, 1}, {50, -1},
              {63, 2}, {81, 2}, {82, 3},  {99, 3},  {100, -1}, {-1, -1}};
  for (const auto& hit : hits) EXPECT_EQ(content->EntryAt(origin + hit.mY), hit.mIndex) << hit.mY;

  // Icon column 22, margins 22 beside the widest text (the title in italic
  // counts too).
  int32_t text = 20;
  // The text column starts from a minimum of 20 and grows to the widest caption or title, each
  // measured in the font it is drawn with.
  for (const char* caption : {"Cut", "Copy", "Paste", "Delete"}) {
    text = std::max(text, TextWidthInRole(Text(caption), TFontRole::kStandard));
  }
  text = std::max(text, TextWidthInRole(Text("Clipboard"), TFontRole::kItalic));
  EXPECT_EQ(content->Width(), 22 + text + 22);
  // Rows use the full width because no scroll bar is shown; the test of a tall level has the other
  // case.
  EXPECT_EQ(content->RowWidth(), content->Width());
  EXPECT_EQ(Level(0)->Width(), content->Width());
}

TEST_F(ContextMenuTest, ATitleStands16AboveItsRowAndItsLine4Above) {
  TMenuEntry::TEntries entries = Entries({"Undo", "Redo"});
  entries[0]->SetSecondaryText(true, Text("Edit"));
  // 25 codes after A is Z, so this is Ctrl+Z.
  entries[1]->SetShortcut(TKeyboardKey(kKeyCodeA + 25, kKeyModifierControl));
  Open(entries);
  TContextMenuScrollableContentView* content = Content(0);
  const int32_t top = content->EntryTop(0);
  // The first entry gets the space for its title too, although no row stands above it.
  EXPECT_EQ(top - content->AbsoluteOrigin().mY, 19);  // the content grew by 19
  const TPtr<TTextSurface> drawn = MakeTextSurface(Level(0)->Width(), Level(0)->Height());
  content->Draw(*drawn);
  const int32_t x = content->AbsoluteOrigin().mX;
  // The room for title and line: the row without the icon column of 22 and without another 8.
  const int32_t width = content->RowWidth() - 22 - 8;
  // The surface notes a text as "x,y:text"; this builds such a note and looks it up, so position
  // and wording are checked together.
  const auto noted = [&](int32_t px, int32_t py, const std::string& text) {
    const std::string note = std::to_string(px) + "," + std::to_string(py) + ":" + text;
    return std::find(drawn->mTexts.begin(), drawn->mTexts.end(), note) != drawn->mTexts.end();
  };
  const TString title = Text("Edit");
  // The title has a box 11 high that starts 16 above the row. With the row 19 below the content's
  // origin, the box starts at 3 and the line at 15.
  EXPECT_TRUE(noted(x + 22 + 2 + TextLeftOffset(*drawn, title, 0, width, TFontRole::kItalic),
                    top - 16 + TextTopOffset(title, 11, TFontRole::kItalic), "Edit"));
  const TString caption = Text("Undo");
  // The caption starts 4 to the right of the icon column and is placed within the 18 pixels of the
  // row.
  EXPECT_TRUE(
      noted(x + 22 + 4 +
                TextLeftOffset(*drawn, caption, 0, content->RowWidth() - 8, TFontRole::kStandard),
            top + TextTopOffset(caption, 18, TFontRole::kStandard), "Undo"))
      << ::testing::PrintToString(drawn->mTexts);
  // The key name starts at the key column, 2 below the row's top.
  const std::string keyAt = std::to_string(x + content->KeyColumnOffset()) + "," +
                            std::to_string(content->EntryTop(1) + 2) + ":";
  // Just the start of the note is compared: some text must stand at that point, but the key's name
  // itself is left open.
  EXPECT_TRUE(std::any_of(drawn->mTexts.begin(), drawn->mTexts.end(), [&](const std::string& t) {
    return t.rfind(keyAt, 0) == 0;
  })) << ::testing::PrintToString(drawn->mTexts);

  // The line: what the skin draws there alone, on rows top - 4 and below.
  const TPtr<TTextSurface> line = MakeTextSurface(Level(0)->Width(), Level(0)->Height());
  TSkin::Instance()->DrawShadeHLine(*line, TPoint{x + 22 + 4, top - 4}, width);
  // Two pixel rows are compared over the level's full width, so stray drawing beside the line
  // would show as well.
  for (int32_t y = top - 4; y < top - 2; ++y) {
    for (int32_t px = 0; px < Level(0)->Width(); ++px) {
      ASSERT_EQ(drawn->Pixel(TPoint{px, y}), line->Pixel(TPoint{px, y})) << px << "," << y;
    }
  }
  // Proves that the skin drew something on the reference surface. If it stayed blank, the
  // comparison above would also pass for a menu that draws no line.
  EXPECT_NE(line->Pixel(TPoint{x + 22 + 4 + 1, top - 4}), TColor());
}

TEST_F(ContextMenuTest, UpAndDownWrapAndSkipDisabledEntries) {
  TMenuEntry::TEntries entries = Entries({"A", "B", "C", "D"});
  entries[1]->SetEnabled(false);
  entries[3]->SetEnabled(false);
  Open(entries);
  TContextMenuScrollableContentView* content = Content(0);
  // B and D are disabled. Down from 0 skips 1 and lands on 2; down from 2 skips 3 and wraps to 0.
  // Without a highlight, -1, Down begins at the first entry and Up at the last, so Up passes 3 and
  // stops at 2. Starting on a disabled entry works the same way.
  const struct {
    int32_t mFrom;
    int32_t mKey;
    int32_t mTo;
  } cases[] = {
      {-1, kKeyCodeDown, 0}, {0, kKeyCodeDown, 2}, {2, kKeyCodeDown, 0},
      {-1, kKeyCodeUp, 2},   {2, kKeyCodeUp, 0},   {0, kKeyCodeUp, 2},
      {1, kKeyCodeDown, 2},  {3, kKeyCodeUp, 2},   {3, kKeyCodeDown, 0},
  };
  for (const auto& c : cases) {
    // Clearing the highlight first lets each case start from the same state, whatever the case
    // before it left behind.
    content->Highlight(-1, false);
    content->Highlight(c.mFrom, false);
    EXPECT_TRUE(content->HandleMenuKey(TKeyboardKey(c.mKey, 0), 0, false));
    EXPECT_EQ(content->HighlightedIndex(), c.mTo) << c.mFrom << " key " << c.mKey;
  }
  // The keys count as handled even when nothing changes; releases never.
  const struct {
    int32_t mKey;
    int32_t mReleased;
    bool mHandled;
  } handled[] = {{kKeyCodeLeft, 0, true}, {kKeyCodeRight, 0, true}, {kKeyCodeUp, 1, false},
                 {kKeyCodeA, 0, false},   {kKeyCodeTab, 0, false},  {kKeyCodeEscape, 1, false}};
  for (const auto& h : handled) {
    // The keys carry Shift here, so a modifier does not keep the arrow keys from being handled.
    EXPECT_EQ(content->HandleMenuKey(TKeyboardKey(h.mKey, kKeyModifierShift), h.mReleased, false),
              h.mHandled)
        << h.mKey;
  }
  // Right was among the keys, but on a plain entry it must not open anything.
  EXPECT_EQ(Levels().size(), 1u);

  // The only enabled entry is found again after as many steps as entries.
  entries[0]->SetEnabled(false);
  content->Highlight(2, false);
  // Up goes from 2 over 1, 0 and 3 back to 2, four steps for four entries. A search that gave up
  // one step earlier would miss it.
  content->HandleMenuKey(TKeyboardKey(kKeyCodeUp, 0), 0, false);
  EXPECT_EQ(content->HighlightedIndex(), 2);
}

TEST_F(ContextMenuTest, AMenuOfDisabledEntriesChoosesNothing) {
  TMenuEntry::TEntries entries = Entries({"A", "B", "C"});
  TPtr<TMenuEntry> sub = SubMenu("More", {"X"});
  entries.Append(sub);
  // The entry with the sub-menu is disabled like the others, so the keys, clicks and hovering
  // below must not open it either.
  for (const TPtr<TMenuEntry>& entry : entries) entry->SetEnabled(false);
  Open(entries);
  TViewWindow* window = Levels()[0];
  Press(window, kKeyCodeDown);
  EXPECT_NE(Content(0)->HighlightedIndex(), -1);  // the highlight moves
  Press(window, kKeyCodeReturn);
  Press(window, kKeyCodeRight);
  for (int32_t i = 0; i < 4; ++i) ClickOn(0, i);
  MoveOnto(0, 3);
  // 400 ms is more than the 300 after which an enabled entry has opened its sub-menu.
  for (int i = 0; i < 4; ++i) Tick(100);
  EXPECT_TRUE(mChosen.empty());
  EXPECT_EQ(Levels().size(), 1u);  // still open, no sub-menu
}

TEST_F(ContextMenuTest, HoverOpensTheSubMenuBetween200And300MsAndAPlainEntryClosesIt) {
  Open(MenuOf({Entry("Plain"), SubMenu("More", {"X", "Y"}), Entry("Other")}));
  // Still closed after two ticks and open after the third, which puts the delay above 200 and at
  // no more than 300 ms.
  const struct {
    int32_t mRest;
    bool mOpen;
  } cases[] = {{100, false}, {200, false}, {300, true}};
  for (const auto& c : cases) {
    // Takes away highlight and hover, so that the move onto entry 1 starts a new rest instead of
    // continuing the previous one.
    Content(0)->Highlight(-1, true);
    MoveOnto(0, 1);
    for (int32_t rested = 0; rested < c.mRest; rested += 100) Tick(100);
    EXPECT_EQ(Levels().size(), c.mOpen ? 2u : 1u) << c.mRest;
    // Runs for the cases without a sub-menu too, where there is nothing to close.
    Level(0)->CloseSubMenu();
  }
  Content(0)->Highlight(-1, true);
  MoveOnto(0, 1);
  for (int i = 0; i < 3; ++i) Tick(100);
  ASSERT_EQ(Levels().size(), 2u);
  EXPECT_EQ(Level(1)->ParentMenu(), Level(0));
  // The child level remembers which entry opened it; its frame points back to the parent level.
  EXPECT_EQ(Level(1)->IndexInParent(), 1);
  // Onto a plain entry: 100 ms keep the sub-menu, 300 close it.
  MoveOnto(0, 2);
  Tick(100);
  EXPECT_EQ(Levels().size(), 2u);
  Tick(100);
  Tick(100);
  EXPECT_EQ(Levels().size(), 1u);
  // Once its timer has done its work, the parent forgets the entry it was resting on.
  EXPECT_EQ(Content(0)->HoverIndex(), -1);

  // In the sub-menu the opening entry stays highlighted and the parent's
  // hover is forgotten.
  MoveOnto(0, 1);
  for (int i = 0; i < 3; ++i) Tick(100);
  // This starts a hover on a plain entry, which would close the sub-menu when its time is up.
  // Arriving in the sub-menu has to cancel it.
  MoveOnto(0, 0);  // crossing the parent on the way
  MoveOnto(1, 1);
  EXPECT_EQ(Content(0)->HighlightedIndex(), 1);
  EXPECT_EQ(Content(0)->HoverIndex(), -1);
  // 500 ms is well past the closing delay, so a hover left over in the parent would show up here.
  for (int i = 0; i < 5; ++i) Tick(100);
  EXPECT_EQ(Levels().size(), 2u);
  ClickOn(1, 1);
  EXPECT_EQ(mChosen, (std::vector<std::string>{"Y"}));
  EXPECT_TRUE(Levels().empty());

  // A quick click on another entry of the parent chooses it at once.
  Open(MenuOf({Entry("Plain"), SubMenu("More", {"X", "Y"}), Entry("Other")}));
  MoveOnto(0, 1);
  for (int i = 0; i < 3; ++i) Tick(100);
  ASSERT_EQ(Levels().size(), 2u);
  // No tick comes before the click, so the sub-menu is still open when the parent's entry is
  // chosen, and both levels must close.
  ClickOn(0, 2);
  EXPECT_EQ(mChosen, (std::vector<std::string>{"Y", "Other"}));
  EXPECT_TRUE(Levels().empty());
}

TEST_F(ContextMenuTest, TheRootLevelStaysTwoPixelsInsideTheWorkArea) {
  // The test window's client area starts at (100, 100); a second monitor
  // stands right of the first (see MenuTestWorkArea).
  TMenuEntry::TEntries entries = Entries({"One", "Two", "Three"});
  // The menu starts one pixel right of and below its point: 100 + 30 + 1 = 131 and 100 + 40 + 1 =
  // 141. A point beyond the top-left corner is moved in to (2, 2). The edges are judged
  // separately, so (1800, 10) is moved in x but keeps 10 + 101 = 111 in y.
  const struct {
    TPoint mAt;
    bool mRight;     // its right edge ends 2 inside the work area
    bool mBottom;    // its bottom does
    TPoint mOrigin;  // else: where it starts (x, y; -1 where the edge rule holds)
  } cases[] = {
      {TPoint{30, 40}, false, false, TPoint{131, 141}},
      {TPoint{1810, 970}, true, true, TPoint{-1, -1}},
      {TPoint{1800, 10}, true, false, TPoint{-1, 111}},
      {TPoint{-300, -300}, false, false, TPoint{2, 2}},
      // On the second monitor (the point 8 pixels below and right of the
      // click picks it): its left edge, then its bottom-right corner.
      {TPoint{1813, 500}, false, false, TPoint{1922, 601}},
      {TPoint{3150, 900}, true, true, TPoint{-1, -1}},
  };
  for (const auto& c : cases) {
    Open(entries, c.mAt);
    const TRect rect = ScreenRect(Levels()[0]);
    // For x 1813 the point asked about is 100 + 1813 + 8 = 1921, already on the second monitor,
    // though the click itself at 1913 is on the first. The menu then starts at 1922, 2 inside that
    // monitor's left edge.
    const TRect area = MenuTestWorkArea(TPoint{100 + c.mAt.mX + 8, 100 + c.mAt.mY + 8});
    if (c.mRight) {
      EXPECT_EQ(rect.mX + rect.mWidth, area.mX + area.mWidth - 2) << c.mAt.mX;
    } else {
      EXPECT_EQ(rect.mX, c.mOrigin.mX) << c.mAt.mX;
    }
    if (c.mBottom) {
      EXPECT_EQ(rect.mY + rect.mHeight, area.mY + area.mHeight - 2) << c.mAt.mY;
    } else {
      EXPECT_EQ(rect.mY, c.mOrigin.mY) << c.mAt.mY;
    }
    // Closing before the next case makes sure that Levels()[0] is the menu of that case.
    CloseMenus();
  }
}

TEST_F(ContextMenuTest, ASubMenuOpensRightOfItsEntryOrLeftWithoutRoom) {
  const TMenuEntry::TEntries entries = MenuOf({Entry("Plain"), SubMenu("More", {"X", "Y", "Z"})});
  for (const bool nearEdge : {false, true}) {
    // At x 1790 the root is already close to the right edge of the work area, which leaves no room
    // for a sub-menu beside it.
    Open(entries, nearEdge ? TPoint{1790, 200} : TPoint{30, 40});
    // By key the sub-menu opens at once, so no ticks are needed here.
    Content(0)->Highlight(1, false);
    Press(Levels()[0], kKeyCodeRight);
    ASSERT_EQ(Levels().size(), 2u);
    const TRect parent = ScreenRect(Levels()[0]);
    const TRect child = ScreenRect(Levels()[1]);
    if (nearEdge) {
      // In both directions the two windows overlap by one pixel column, so no gap shows between
      // them.
      EXPECT_EQ(child.mX, parent.mX - child.mWidth + 1);
    } else {
      EXPECT_EQ(child.mX, parent.mX + parent.mWidth - 1);
    }
    // The child's first row lines up with the opening entry.
    EXPECT_EQ(child.mY + Content(1)->EntryTop(0), parent.mY + Content(0)->EntryTop(1));
    // Left closes the sub-menu, not the root.
    Press(Levels()[1], kKeyCodeLeft);
    EXPECT_EQ(Levels().size(), 1u);
    CloseMenus();
  }
  // Near the bottom the sub-menu moves up to end 2 inside.
  Open(entries, TPoint{30, 955});
  Content(0)->Highlight(1, false);
  Press(Levels()[0], kKeyCodeRight);
  ASSERT_EQ(Levels().size(), 2u);
  const TRect child = ScreenRect(Levels()[1]);
  EXPECT_EQ(child.mY + child.mHeight, 1080 - 2);
}

TEST_F(ContextMenuTest, ALevelTallerThanTheWorkAreaScrolls) {
  std::vector<std::string> captions;
  // 100 rows of 18 need 1800 pixels, more than the work area's 1080.
  for (int i = 0; i < 100; ++i) captions.push_back("Entry " + std::to_string(i));
  Open(Entries(captions), TPoint{30, 40});
  TContextMenuMainFrameView* level = Level(0);
  TContextMenuScrollableContentView* content = Content(0);
  EXPECT_TRUE(content->ShowsScrollBar());
  // 2 stay free above and below the level, which leaves 1076; without the margins of 4 at top and
  // bottom the scroller gets 1068.
  EXPECT_EQ(level->Height(), 1080 - 4);
  EXPECT_EQ(level->Scroller()->Height(), 1080 - 12);
  EXPECT_EQ(level->Width(), level->Scroller()->Width() + 2);
  // The scroll bar takes 18 from the rows, so a highlight ends before it.
  EXPECT_EQ(content->RowWidth(), content->Width() - 18);
  EXPECT_TRUE(level->Scroller()->IsVerticalBarActive());
  const TRect rect = ScreenRect(Levels()[0]);
  EXPECT_EQ(rect.mY, 2);
  EXPECT_EQ(rect.mY + rect.mHeight, 1080 - 2);

  // The wheel moves by a row; it stops at the top.
  TViewWindow* window = Levels()[0];
  const TPoint inside = RowCentre(content, 2);
  TViewRig::Mouse(kMouseWheelTowards, window, false, inside);
  EXPECT_EQ(level->Scroller()->VerticalOffset(), 18);
  TViewRig::Mouse(kMouseWheelAway, window, false, inside);
  EXPECT_EQ(level->Scroller()->VerticalOffset(), 0);
  // Returns false since there is nothing left to scroll at the top.
  EXPECT_FALSE(content->OnMouseWheelUp(inside.mX, inside.mY, 0));
  // Up from none wraps to the last entry, which scrolls into view.
  Press(window, kKeyCodeUp);
  EXPECT_EQ(content->HighlightedIndex(), 99);
  // The last row must be visible as a whole, not just in part.
  const TRect visible = content->VisibleAreaRect();
  const TRect row = content->EntryRect(99);
  EXPECT_GE(row.mY, visible.mY);
  EXPECT_LE(row.mY + row.mHeight, visible.mY + visible.mHeight);
  // Return takes the highlighted entry, so this also shows that index 99 and the caption "Entry
  // 99" belong together.
  Press(window, kKeyCodeReturn);
  EXPECT_EQ(mChosen, (std::vector<std::string>{"Entry 99"}));
}

TEST_F(ContextMenuTest, TheFocusEntryComesOnlyWithTheLockOnAndTheFocusElsewhere) {
  const TPtr<TView> plain = Place(TPtr<TView>(new TView()), TRect{300, 20, 50, 50});
  // The first row meets the conditions for the extra entry. The other rows break one condition
  // each: lock off, target already focused, entry not asked for, and a view that is no focus root.
  const struct {
    bool mLock;
    bool mFocused;
    bool mAsked;
    bool mPlainView;
    bool mAdded;
  } cases[] = {
      {true, false, true, false, true}, {false, false, true, false, false},
      {true, true, true, false, false}, {true, false, false, false, false},
      {true, false, true, true, false},
  };
  for (const auto& c : cases) {
    // Not put back afterwards; the fixture creates the preferences for each test and destroys
    // them.
    TBaseViewsPrefs::Instance()->mLockFocusToMiddleFrame = c.mLock;
    if (c.mFocused) {
      GrabKeyboardFocus(mpTarget.Get());
    } else {
      ReleaseKeyboardFocus(mpTarget.Get());
    }
    // New entries in each case, because the menu may set a separator on the caller's first entry
    // and that would carry over.
    const TMenuEntry::TEntries entries = Entries({"First", "Second"});
    TView* view = c.mPlainView ? plain.Get() : mpTarget.Get();
    TPtr<TContextMenu> menu(new TContextMenu(view, TString(), entries, TPoint{10, 10}, c.mAsked));
    const TMenuEntry::TEntries& shown = Content(0)->Entries();
    // Has to stop the test on failure, since the next line reads from the list.
    ASSERT_EQ(shown.Count(), c.mAdded ? 3 : 2);
    EXPECT_EQ(Utf8(shown[0]->mCaption), c.mAdded ? "(Set Keyboard Focus Here)" : "First");
    EXPECT_EQ(entries[0]->mSeparatorAbove, c.mAdded);
    CloseMenus();
  }
  // Choosing it gives the view's focus root the focus.
  TBaseViewsPrefs::Instance()->mLockFocusToMiddleFrame = true;
  ReleaseKeyboardFocus(mpTarget.Get());
  Open(Entries({"First"}), TPoint{10, 10}, std::string(), true);
  // Index 0 is now the added entry, which pushes "First" down to index 1; so nothing may land in
  // mChosen.
  ClickOn(0, 0);
  EXPECT_TRUE(HasKeyboardFocus(mpTarget.Get()));
  EXPECT_TRUE(mChosen.empty());
  EXPECT_TRUE(Levels().empty());
}

TEST_F(ContextMenuTest, AChoiceThatEditsTheDocumentIsExactlyOneUndoStep) {
  const TPtr<TMenuDocument> document(new TMenuDocument());
  mpWindow->SetDocumentRoot(document.Get());
  // Two assignments on purpose: with one, a menu that recorded each change as a step of its own
  // would look the same. A run adds 11.
  const auto edit = [&] {
    document->mCount = document->mCount.Value() + 1;
    document->mCount = document->mCount.Value() + 10;
  };
  const TPtr<TMenuEntry> entry(new TMenuEntry(edit));
  entry->SetCaption(Text("Edit twice"));
  const TPtr<TMenuEntry> nested(new TMenuEntry(edit));
  nested->SetCaption(Text("Nested"));
  TPtr<TMenuEntry> sub = TMenuEntry::ConstructSubMenu(MenuOf({nested}));
  sub->SetCaption(Text("More"));
  const TMenuEntry::TEntries entries = MenuOf({entry, sub});
  // Starts from an empty history, so the counts below show just what the choices add.
  document->ClearUndoHistory();
  const int before = document->UndoChain()->Count();
  // By a click, by Return, by a click in a sub-menu; right releases choose too.
  Open(entries);
  ClickOn(0, 0);
  EXPECT_EQ(document->UndoChain()->Count(), before + 1);
  Open(entries);
  Content(0)->Highlight(0, false);
  Press(Levels()[0], kKeyCodeReturn);
  EXPECT_EQ(document->UndoChain()->Count(), before + 2);
  Open(entries);
  // A click on the entry opens its sub-menu without waiting for the hover delay, and adds no undo
  // step of its own.
  ClickOn(0, 1);
  ASSERT_EQ(Levels().size(), 2u);
  ClickOn(1, 0, kMouseRightDown, kMouseRightUp);
  EXPECT_EQ(document->UndoChain()->Count(), before + 3);
  EXPECT_EQ(document->mCount.Value(), 33);
  EXPECT_TRUE(Levels().empty());
  // Three choices make 33. One undo takes back both assignments of the last one, 10 and 1, and
  // leaves 22.
  document->Undo();
  EXPECT_EQ(document->mCount.Value(), 22);
  // The document is local to the test while the window belongs to the fixture, so the window must
  // let go of it before it ends.
  mpWindow->SetDocumentRoot(nullptr);
}

TEST_F(ContextMenuTest, AFailingSubMenuIsReportedAndTheMenuStaysAsItWas) {
  // The message has to get through to the hook, so the suppression is lifted for as long as the
  // failure lasts.
  EndSuppressDialogs();
  SetMessageBoxHook(&RecordMenuBox);
  gMenuBoxes.clear();
  Open(MenuOf({Entry("Plain"), SubMenu("More", {"X"})}));
  Content(0)->Highlight(1, false);
  // Set after the root is open, so the failure hits the window of the sub-menu and not the root's.
  ViewTest::TTestWindowPlatform::FailNextPlatformWindow();
  Press(Levels()[0], kKeyCodeRight);
  // Hook and suppression are put back before the checks, because an ASSERT that fails leaves the
  // test at once.
  SetMessageBoxHook(nullptr);
  BeginSuppressDialogs();
  EXPECT_EQ(gMenuBoxes, (std::vector<std::string>{
                            "Failed to create a context menu window: 'CreateWindow failed (Error: "
                            "no native window)!'."}));
  ASSERT_EQ(Levels().size(), 1u);
  // The failed level must leave no trace in its parent: no half-made window is noted and the
  // highlight stays, so the same key can try again.
  EXPECT_EQ(Level(0)->SubMenuWindow(), nullptr);
  EXPECT_EQ(Content(0)->HighlightedIndex(), 1);
  // The next try works.
  Press(Levels()[0], kKeyCodeRight);
  EXPECT_EQ(Levels().size(), 2u);
}

void RecordingToolMenu(const TString& menuPath, TMenuEntry::TEntries& entries);
std::vector<std::string> gToolMenuRuns;
std::vector<std::string> gToolMenuPaths;

void RecordingToolMenu(const TString& menuPath, TMenuEntry::TEntries& entries) {
  // Noted before the name is looked at, so a call for another menu would show up in the list as
  // well.
  gToolMenuPaths.push_back(Utf8(menuPath));
  if (menuPath != Text("Sample Editor")) return;
  TPtr<TMenuEntry> tool(new TMenuEntry([] { gToolMenuRuns.push_back("tool"); }));
  tool->SetCaption(Text("Normalize With Tool"));
  entries.Append(tool);
}

TEST_F(ContextMenuTest, AToolsEntryInANamedMenuShowsAndRuns) {
  // Both lists are global and have to be emptied before use.
  gToolMenuRuns.clear();
  gToolMenuPaths.clear();
  SetMenuEntriesExtender(&RecordingToolMenu);
  Open(Entries({"Reverse"}), TPoint{30, 40}, "Sample Editor");
  // The tool's entry comes after the caller's own, hence index 1 below.
  ASSERT_EQ(Content(0)->Entries().Count(), 2);
  EXPECT_EQ(Utf8(Content(0)->Entries()[1]->mCaption), "Normalize With Tool");
  ClickOn(0, 1);
  EXPECT_EQ(gToolMenuRuns, (std::vector<std::string>{"tool"}));
  // A menu without a name is nobody's to extend.
  Open(Entries({"Reverse"}));
  EXPECT_EQ(Content(0)->Entries().Count(), 1);
  SetMenuEntriesExtender(nullptr);
  // One path for two menus: for the one without a name the extender was not even called.
  EXPECT_EQ(gToolMenuPaths, (std::vector<std::string>{"Sample Editor"}));
}

TEST_F(ContextMenuTest, EscapeClosesALevelAndOutsideClicksTheWholeChain) {
  const TMenuEntry::TEntries entries = MenuOf({Entry("Plain"), SubMenu("More", {"X", "Y"})});
  Open(entries);
  Content(0)->Highlight(1, false);
  Press(Levels()[0], kKeyCodeRight);
  ASSERT_EQ(Levels().size(), 2u);
  // Keys go to the open sub-menu only.
  EXPECT_FALSE(Level(0)->OnKeyboardEvent(TKeyboardKey(kKeyCodeDown, 0), 0, false));
  // Escape closes one level at a time: first the sub-menu, then, with another press, the root.
  Press(Levels()[1], kKeyCodeEscape);
  EXPECT_EQ(Levels().size(), 1u);
  Press(Levels()[0], kKeyCodeEscape, true);  // not on auto-repeat
  EXPECT_EQ(Levels().size(), 1u);
  Press(Levels()[0], kKeyCodeEscape);
  EXPECT_TRUE(Levels().empty());

  // A release on the window below closes the root with its sub-menus.
  Open(entries);
  Content(0)->Highlight(1, false);
  Press(Levels()[0], kKeyCodeRight);
  Content(1)->Highlight(0, false);
  ASSERT_EQ(Levels().size(), 2u);
  // Keeps the window object beyond its closing, so that its handle can still be asked for
  // afterwards.
  const TPtr<TViewWindow> child(Levels()[1]);
  // The events go to the test window itself, at a point well away from where the menu was opened.
  TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{500, 300});
  TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{500, 300});
  EXPECT_TRUE(Levels().empty());
  EXPECT_FALSE(child->HasHandle());
  EXPECT_TRUE(mChosen.empty());
}

TEST_F(ContextMenuTest, AMenuClosedFromItsOwnHandlersTouchesNothingFreed) {
  // The handlers run with the chain closed: one closes it again, drops the
  // clicked view and its window's frame child; another opens the next menu.
  TWeakPtr<TContextMenuMainFrameView> root;
  // The level is held weakly because the chain is closed when the handler runs; the pointer may be
  // null by then, hence the test before CloseAll().
  TPtr<TMenuEntry> closer(new TMenuEntry([&] {
    if (TContextMenuMainFrameView* level = root.Get()) level->CloseAll();
    mpFrame->RemoveChild(mpTarget.Get());
    mpTarget.Reset();
    mChosen.push_back("closer");
  }));
  closer->SetCaption(Text("Close"));
  TPtr<TMenuEntry> again(new TMenuEntry([&] {
    // The closer has dropped the target view, so the next menu needs a new one to open on.
    mpTarget = Place(TPtr<TFocusRootView>(new TFocusRootView()), TRect{20, 20, 200, 150});
    Open(Entries({"Next"}));
  }));
  again->SetCaption(Text("Again"));
  TPtr<TMenuEntry> sub = TMenuEntry::ConstructSubMenu(MenuOf({closer, again}));
  sub->SetCaption(Text("More"));
  Open(MenuOf({sub}));
  // Set after the handler was made; the handler refers to the variable and reads it when it runs.
  root = Level(0);
  ClickOn(0, 0);
  ASSERT_EQ(Levels().size(), 2u);
  ClickOn(1, 0);
  EXPECT_EQ(mChosen, (std::vector<std::string>{"closer"}));
  EXPECT_TRUE(Levels().empty());
  EXPECT_EQ(mpTarget, nullptr);

  // A sub-menu closed by its own Left key, then by its parent's hover timer.
  mpTarget = Place(TPtr<TFocusRootView>(new TFocusRootView()), TRect{20, 20, 200, 150});
  // The same entries serve for a second menu, so closing the first must not have used them up.
  Open(MenuOf({sub, Entry("Plain")}));
  ClickOn(0, 0);
  ASSERT_EQ(Levels().size(), 2u);
  Press(Levels()[1], kKeyCodeLeft);
  EXPECT_EQ(Levels().size(), 1u);
  ClickOn(0, 0);
  ASSERT_EQ(Levels().size(), 2u);
  // Resting on the plain entry lets the parent's timer close the sub-menu, the second way of
  // closing it.
  MoveOnto(0, 1);
  for (int i = 0; i < 3; ++i) Tick(100);
  EXPECT_EQ(Levels().size(), 1u);
  // The next menu opened from a handler takes the events after it.
  ClickOn(0, 0);
  // Chooses "Again", whose handler opens a new menu while the events of the old one are still
  // being handled.
  ClickOn(1, 1);
  ASSERT_EQ(Levels().size(), 1u);
  EXPECT_EQ(Utf8(Content(0)->Entries()[0]->mCaption), "Next");
  // Gives leftover timers of the closed menu 400 ms to run; they must not disturb the new one.
  for (int i = 0; i < 4; ++i) Tick(100);
  ClickOn(0, 0);
  EXPECT_TRUE(Levels().empty());
}

// Used as an extender that fails while a menu is still being built.
void ThrowingToolMenu(const TString& /*menuPath*/, TMenuEntry::TEntries& /*entries*/) {
  throw TReadableException(Text("a broken tool"));
}

TEST_F(ContextMenuTest, AThrowingEntryHandlerLeavesNoMenuWindowOpen) {
  TPtr<TMenuEntry> thrower(new TMenuEntry([] { throw TReadableException(Text("broken")); }));
  thrower->SetCaption(Text("Throw"));
  TPtr<TMenuEntry> sub = TMenuEntry::ConstructSubMenu(MenuOf({thrower}));
  sub->SetCaption(Text("More"));
  Open(MenuOf({sub, thrower}));
  Content(0)->Highlight(1, false);
  // The content is called directly instead of through Press(), so the exception comes straight to
  // the check.
  EXPECT_THROW(Content(0)->HandleMenuKey(TKeyboardKey(kKeyCodeReturn, 0), 0, false),
               TReadableException);
  EXPECT_TRUE(Levels().empty());
  Open(MenuOf({sub, thrower}));
  Content(0)->Highlight(0, false);
  Content(0)->HandleMenuKey(TKeyboardKey(kKeyCodeRight, 0), 0, false);
  ASSERT_EQ(Levels().size(), 2u);
  Content(1)->Highlight(0, false);
  // The same from one level deeper: here the sub-menu and the root both have to be closed before
  // the exception leaves.
  EXPECT_THROW(Content(1)->HandleMenuKey(TKeyboardKey(kKeyCodeReturn, 0), 0, false),
               TReadableException);
  EXPECT_TRUE(Levels().empty());
  // Stricter than the check on Levels(), which passes over windows without a handle: here no child
  // may be left in the list at all.
  EXPECT_TRUE(mpWindow->ChildWindows().IsEmpty());
  // Nor does a tools' hook that throws while the menu is built.
  const int windows = TWindow::Windows().Count();
  SetMenuEntriesExtender(&ThrowingToolMenu);
  // The menu needs a name, or the extender would not be called and nothing would throw.
  EXPECT_THROW(Open(MenuOf({thrower}), TPoint{30, 40}, "Sample Editor"), TReadableException);
  SetMenuEntriesExtender(nullptr);
  EXPECT_TRUE(mpWindow->ChildWindows().IsEmpty());
  // Compares the list of all windows, so one that was made but not yet attached to its parent
  // would be found too.
  EXPECT_EQ(TWindow::Windows().Count(), windows);
}

// The menus of the screenshots, drawn with the skin's own images,
// the default theme and the system's fonts.
TEST_F(ContextMenuTest, ScreenshotsOfChecksIconsKeysTitlesAndASubMenu) {
  const TScopedFonts fonts;
  // Key names as the keyboard layout gives them.
  TKeyboardTranslator::Create(false);
  // Destroys the translator on the way out even when an ASSERT ends the test early.
  const TScopeExit translator([] { TKeyboardTranslator::Destroy(); });
  const TPtr<TMemorySurface> icon = MakeLockedSurface(12, 12, TPixelFormatId::kBgra32);
  // A stand-alone icon drawn here: a 12 x 12 square with a lighter 6 x 6 square in its middle.
  icon->Fill(TColor(200, 120, 40));
  icon->FillRect(TRect{3, 3, 6, 6}, TColor(250, 230, 120), 1.0f);
  TPtr<TMenuEntry> copy = Entry("Copy");
  // 2 codes after A is C; the 21 below gives V.
  copy->SetShortcut(TKeyboardKey(kKeyCodeA + 2, kKeyModifierControl));
  TPtr<TMenuEntry> paste = Entry("Paste");
  paste->SetShortcut(TKeyboardKey(kKeyCodeA + 21, kKeyModifierControl | kKeyModifierShift));
  paste->SetIcon(icon);
  TPtr<TMenuEntry> loop = Entry("Loop Selection");
  loop->SetChecked(true);
  loop->SetSecondaryText(true, Text("Playback"));
  TPtr<TMenuEntry> follow = Entry("Follow Player");
  follow->SetChecked(true);
  TPtr<TMenuEntry> disabled = Entry("Crop to Selection");
  disabled->SetEnabled(false);
  TPtr<TMenuEntry> more = SubMenu("Process", {"Normalize", "Reverse", "Fade In", "Fade Out"});
  more->SetSecondaryText(true, TString());
  Open(MenuOf({copy, paste, disabled, loop, follow, more}), TPoint{30, 40}, std::string(), false);
  // Puts the highlight on "Paste", so the picture shows an icon on a highlighted row.
  MoveOnto(0, 1);
  TMemorySurface* menu = mRig.Draw(Levels()[0]);
  ASSERT_NE(menu, nullptr);
  const std::string folder = VelmoraTest::TempRoot() + "/views-screenshots/";
  std::filesystem::create_directories(folder);
  // The pictures are written for people to look at and are not compared with stored ones; the
  // pixel check at the end is what can fail.
  ViewTest::WritePng(folder + "context-menu.png", ViewTest::ImageOf(*menu));
  MoveOnto(0, 5);
  for (int i = 0; i < 3; ++i) Tick(100);
  ASSERT_EQ(Levels().size(), 2u);
  MoveOnto(1, 2);
  TMemorySurface* sub = mRig.Draw(Levels()[1]);
  // The root is drawn again because its highlight has moved to "Process" since the first picture.
  menu = mRig.Draw(Levels()[0]);
  ASSERT_NE(sub, nullptr);
  ViewTest::WritePng(folder + "context-menu-sub-menu.png",
                     Composite(*menu, ScreenRect(Levels()[0]), *sub, ScreenRect(Levels()[1])));
  // The highlighted row of the sub-menu shows the selection, the others the body.
  const TPoint highlighted = RowCentre(Content(1), 2);
  const TPoint plain = RowCentre(Content(1), 0);
  // Both points have the same offset from their row's centre, so the difference comes from the
  // row: the pointer is on row 2 and not on row 0.
  EXPECT_NE(sub->Pixel(TPoint{highlighted.mX + 30, highlighted.mY}),
            sub->Pixel(TPoint{plain.mX + 30, plain.mY}));
}

}  // namespace

}  // namespace velmora
