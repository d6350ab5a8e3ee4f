/*
 * Checks two menu controls by sending them input and comparing values, handler calls, geometry and
 * drawn pixels. Each fixture places one control at (10, 10) and collects its handler calls as
 * strings, so a test can check the value and the order of events together. The first tests call
 * the closed menu directly, the next ones compute popup geometry from a made-up screen, and the
 * later ones open a real popup window and drive it through queued events. Most tests walk a table
 * of cases on one control, so state has to be reset between cases. The last group covers a variant
 * that shows an observable text and only calls back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/PopupListView.h"
#include "gui/views/ViewWindow.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using SkinRig::TTextSurface;
using VelmoraTest::Text;

// Each name is the decimal text of its own index, so a drawn or listed text tells which entry it
// came from. A count of 0 gives an empty list, which the menu treats as having no entries.
TStringList NumberedNames(int32_t count) {
  TStringList names;
  for (int32_t i = 0; i < count; ++i) names.Append(Text(std::to_string(i)));
  return names;
}

TStringList Texts(const std::vector<std::string>& texts) {
  TStringList list;
  for (const std::string& text : texts) list.Append(Text(text));
  return list;
}

// The pointers are null, yet each one counts as an entry, so the counting rules can be checked
// without loading images.
TList<TPtr<TBitmap>> NullBitmaps(int32_t count) {
  TList<TPtr<TBitmap>> bitmaps;
  for (int32_t i = 0; i < count; ++i) bitmaps.Append(TPtr<TBitmap>());
  return bitmaps;
}

// The texts drawn, without their places.
std::vector<std::string> DrawnTexts(const TTextSurface& surface) {
  // A recorded line has the form "x,y:text". Cutting after the first colon keeps any later colon
  // in the text; for example "14,12:None" becomes "None".
  std::vector<std::string> texts;
  for (const std::string& line : surface.mTexts) texts.push_back(line.substr(line.find(':') + 1));
  return texts;
}

// A menu of 60 x 18 at (10, 10) on an int value, with a select handler
// that notes its flag and the value it saw.
class PopUpMenuTest : public ControlsFixture {
 protected:
  // The handler records the value at the moment it runs, not afterwards. That is how the tests
  // tell a handler called before the value changes from one called after it: "left at 0" with a
  // final value of 1 means the handler came first.
  PopUpMenuTest() {
    mpMenu = Place(TPtr<TPopUpMenu>(new TPopUpMenu(&mValue)), TRect{10, 10, 60, 18});
    mpMenu->SetSelectHandler([this](bool right) {
      mCalls.push_back(std::string(right ? "right" : "left") + " at " +
                       std::to_string(mValue.Value()));
    });
  }
  // Entries and value, with the calls so far forgotten.
  void Setup(int32_t count, int32_t value) {
    // Table-driven tests call this once per case on the same menu. Clearing the calls last keeps
    // those of an earlier case out of the next comparison.
    mpMenu->SetEntries(NumberedNames(count));
    mValue.SetValue(value);
    mCalls.clear();
  }

  // Starts at -1, which selects no entry, so a test that sets only entries begins without a
  // selection.
  TObservableBaseType<int> mValue{-1};
  TPtr<TPopUpMenu> mpMenu;
  std::vector<std::string> mCalls;
};

// The arrow button is a square as high as the control and sits at its right end: 60 - 18 = 42.
// Both child controls exist from the start and are merely hidden.
TEST_F(PopUpMenuTest, IsBuiltAs60By18WithHiddenArrowAndStepButtons) {
  EXPECT_EQ(mpMenu->Size(), (TSurfaceSize{60, 18}));
  ASSERT_TRUE(mpMenu->ArrowButton());
  ASSERT_TRUE(mpMenu->StepButtons());
  EXPECT_FALSE(mpMenu->ArrowButton()->IsVisible());
  EXPECT_FALSE(mpMenu->StepButtons()->IsVisible());
  EXPECT_EQ(mpMenu->ArrowButton()->Size(), (TSurfaceSize{18, 18}));
  EXPECT_EQ(mpMenu->ArrowButton()->Position(), (TPoint{42, 0}));
  EXPECT_EQ(mpMenu->StepButtons()->Position(), (TPoint{1, 0}));
  // Without a value nothing is built.
  const TPtr<TPopUpMenu> bare(new TPopUpMenu());
  EXPECT_FALSE(bare->ArrowButton());
  EXPECT_EQ(bare->SelectedIndex(), -1);
}

// An empty list still yields one entry, the placeholder "None", so EntryCount() is 1 while
// HasEntries() is false. The arrow needs at least two entries, since one entry leaves nothing to
// choose. The final case goes back from five entries to none to show that the placeholder and the
// hidden arrow return.
TEST_F(PopUpMenuTest, EntriesDecideThePlaceholderAndTheArrowButton) {
  struct TCase {
    int32_t mCount;
    int32_t mEntryCount;
    bool mHasEntries;
    bool mArrow;
    const char* mFirst;
  };
  const TCase cases[] = {
      {0, 1, false, false, "None"}, {1, 1, true, false, "0"},     {2, 2, true, true, "0"},
      {5, 5, true, true, "0"},      {0, 1, false, false, "None"},
  };
  for (const TCase& c : cases) {
    mpMenu->SetEntries(NumberedNames(c.mCount));
    EXPECT_EQ(mpMenu->EntryCount(), c.mEntryCount) << c.mCount;
    EXPECT_EQ(mpMenu->HasEntries(), c.mHasEntries) << c.mCount;
    EXPECT_EQ(mpMenu->ArrowButton()->IsVisible(), c.mArrow) << c.mCount;
    EXPECT_EQ(mpMenu->Names()[0], Text(c.mFirst)) << c.mCount;
    EXPECT_EQ(mpMenu->DisplayNames()[0], Text(c.mFirst)) << c.mCount;
  }
  // Display names of their own; a single entry that reads like the
  // placeholder is a real entry.
  mpMenu->SetEntries(NumberedNames(2), Texts({"a", "b"}));
  EXPECT_EQ(mpMenu->DisplayNames()[1], Text("b"));
  mpMenu->SetEntries(Texts({"None"}));
  EXPECT_TRUE(mpMenu->HasEntries());
  // Hidden for good.
  mpMenu->HideArrowButton();
  mpMenu->SetEntries(NumberedNames(4));
  EXPECT_FALSE(mpMenu->ArrowButton()->IsVisible());
}

// With bitmaps alone the name list stays empty and the popup texts are blank, one per bitmap.
// Clearing the bitmaps brings the "None" placeholder back.
TEST_F(PopUpMenuTest, BitmapEntriesCountWhenThereAreNoNames) {
  mpMenu->SetEntryBitmaps(NullBitmaps(3));
  EXPECT_EQ(mpMenu->EntryCount(), 3);
  EXPECT_TRUE(mpMenu->HasEntries());
  EXPECT_TRUE(mpMenu->Names().IsEmpty());
  EXPECT_TRUE(mpMenu->ArrowButton()->IsVisible());
  EXPECT_EQ(mpMenu->PopupEntryTexts(), Texts({"", "", ""}));
  mpMenu->SetEntryBitmaps(NullBitmaps(0));
  EXPECT_FALSE(mpMenu->HasEntries());
  EXPECT_EQ(mpMenu->Names(), Texts({"None"}));
  // All three: the arrow follows the bitmaps, has-entries the names.
  mpMenu->SetBitmapEntries(NullBitmaps(1), NumberedNames(3));
  EXPECT_FALSE(mpMenu->ArrowButton()->IsVisible());
  EXPECT_TRUE(mpMenu->HasEntries());
  EXPECT_EQ(mpMenu->EntryCount(), 3);
}

// Without entries the placeholder at index 0 can't be selected, so the value stays -1.
// SelectIndex() changes the value without calling the select handler, unlike a step or a choice in
// the popup.
TEST_F(PopUpMenuTest, OnlyAMenuWithEntriesChangesItsValue) {
  Setup(0, -1);
  mpMenu->SelectIndex(0);
  EXPECT_EQ(mValue.Value(), -1);
  Setup(3, -1);
  mpMenu->SelectIndex(2);
  EXPECT_EQ(mValue.Value(), 2);
  EXPECT_EQ(mpMenu->SelectedIndex(), 2);
  EXPECT_TRUE(mCalls.empty());
}

constexpr int32_t kMaxIndex = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinIndex = std::numeric_limits<int32_t>::min();

// The wheel clamps where the step methods wrap: with three entries, 2 stays 2 going towards and 0
// stays 0 going away. From -1 both directions land on 0. An event at an end still counts as
// handled, but with fewer than two entries it is not. No case calls the select handler.
TEST_F(PopUpMenuTest, TheWheelStopsAtTheEnds) {
  struct TCase {
    int32_t mCount;
    int32_t mStart;
    TMouseAction mWheel;
    bool mHandled;
    int32_t mExpected;
  };
  const TCase cases[] = {
      {3, 1, kMouseWheelTowards, true, 2},  {3, 2, kMouseWheelTowards, true, 2},
      {3, 1, kMouseWheelAway, true, 0},     {3, 0, kMouseWheelAway, true, 0},
      {3, -1, kMouseWheelTowards, true, 0}, {3, -1, kMouseWheelAway, true, 0},
      {1, 0, kMouseWheelTowards, false, 0}, {0, -1, kMouseWheelAway, false, -1},
      // Stored indexes at the type's limits step without wrapping.
      {3, kMaxIndex, kMouseWheelTowards, true, 2}, {3, kMinIndex, kMouseWheelAway, true, 0},
  };
  for (const TCase& c : cases) {
    // The point (30, 15) used below lies inside the control, which covers x from 10 to 69 and y
    // from 10 to 27.
    Setup(c.mCount, c.mStart);
    EXPECT_EQ(Mouse(30, 15, c.mWheel), c.mHandled) << c.mCount << " from " << c.mStart;
    EXPECT_EQ(mValue.Value(), c.mExpected) << c.mCount << " from " << c.mStart;
    EXPECT_TRUE(mCalls.empty());
  }
  // Disabled: the wheel travels on.
  Setup(3, 1);
  mpMenu->SetEnabled(false);
  EXPECT_FALSE(Mouse(30, 15, kMouseWheelTowards));
  EXPECT_EQ(mValue.Value(), 1);
}

// Steps wrap around the entry count: with three entries, 9 + 1 = 10 leaves 1. At the largest
// int32_t, 2147483647 leaves 1 when divided by 3, so next gives 2 and previous gives 0, provided
// the sum doesn't overflow. A start of -1 steps to the first entry or, backwards, to the last.
TEST_F(PopUpMenuTest, StepsWrapAndCallTheSelectHandlerFirst) {
  struct TCase {
    int32_t mCount;
    int32_t mStart;
    bool mNext;
    int32_t mExpected;
  };
  const TCase cases[] = {
      {3, 0, true, 1},   {3, 2, true, 0}, {3, 0, false, 2}, {3, 2, false, 1},  {3, -1, true, 0},
      {3, -1, false, 2}, {3, 9, true, 1}, {1, 0, true, 0},  {0, -1, true, -1},
      {3, kMaxIndex, true, 2}, {3, kMaxIndex, false, 0},
  };
  for (const TCase& c : cases) {
    Setup(c.mCount, c.mStart);
    if (c.mNext) {
      mpMenu->StepNext(false);
    } else {
      mpMenu->StepPrevious(false);
    }
    EXPECT_EQ(mValue.Value(), c.mExpected) << c.mCount << " from " << c.mStart;
    // The noted value is the start value, which shows that the handler runs before the step is
    // stored. It is called even when nothing can change, as with one entry or none.
    EXPECT_EQ(mCalls, (std::vector<std::string>{"left at " + std::to_string(c.mStart)}));
  }
}

// The button used decides the flag passed to the handler, not the direction: left and right clicks
// on the right arrow both step forward. The handler notes 0 and then 1, the values before each
// step.
TEST_F(PopUpMenuTest, TheArrowPairStepsWithEitherButton) {
  Setup(3, 0);
  // The step buttons start hidden, so they have to be shown before a click can reach them. The
  // click point is taken from the arrow's absolute origin, at half its width and half the
  // control's height of 18.
  mpMenu->SetStepButtonsVisible(true);
  const TRecolorableBitmapView& right = mpMenu->StepButtons()->RightArrow();
  const TPoint at{right.AbsoluteOrigin().mX + right.Width() / 2, right.AbsoluteOrigin().mY + 9};
  Mouse(at.mX, at.mY, kMouseLeftDown);
  Mouse(at.mX, at.mY, kMouseLeftUp);
  EXPECT_EQ(mValue.Value(), 1);
  Mouse(at.mX, at.mY, kMouseRightDown);
  Mouse(at.mX, at.mY, kMouseRightUp);
  EXPECT_EQ(mValue.Value(), 2);
  EXPECT_EQ(mCalls, (std::vector<std::string>{"left at 0", "right at 1"}));
  // Disabled, the pair is too.
  mpMenu->SetEnabled(false);
  EXPECT_FALSE(mpMenu->StepButtons()->IsEnabled());
  EXPECT_FALSE(mpMenu->ArrowButton()->IsEnabled());
}

// Values below 0 and values at or past the count show the same text, so with two entries both 2
// and -5 give "None". The stored value is left as it is; only the drawing replaces it.
TEST_F(PopUpMenuTest, AValueOutsideTheEntriesShowsTheNoEntryText) {
  struct TCase {
    int32_t mCount;
    int32_t mValue;
    const char* mShown;
  };
  const TCase cases[] = {
      {2, 1, "1"},     {2, -1, "None"}, {2, 2, "None"},
      {2, 77, "None"}, {2, -5, "None"}, {0, -1, "None"},
  };
  for (const TCase& c : cases) {
    Setup(c.mCount, c.mValue);
    const TPtr<TTextSurface> surface = SkinRig::MakeTextSurface(100, 40);
    mpMenu->Draw(*surface);
    EXPECT_EQ(DrawnTexts(*surface), std::vector<std::string>{c.mShown}) << c.mValue;
  }
  // Another no-entry text shows at once for a value outside.
  Setup(2, 5);
  mpMenu->SetNoEntryText(Text("Nothing"));
  const TPtr<TTextSurface> surface = SkinRig::MakeTextSurface(100, 40);
  mpMenu->Draw(*surface);
  EXPECT_EQ(DrawnTexts(*surface), std::vector<std::string>{"Nothing"});
}

// The text starts 4 pixels inside the control, at 10 + 4 = 14, and visible step buttons move it 24
// further, to 38. The closed control draws display names, which is why the first entry can be
// blank here.
TEST_F(PopUpMenuTest, TheTextStartsAfterTheStepButtonsAndDisabledTextIsDimmed) {
  const ControlsTest::TScopedFonts fonts;
  mpMenu->SetEntries(Texts({"a", "b"}), Texts({"", "HH"}));
  const TColor font = MainThemeColor(TSkinColors::kValueBoxFont);
  // Pixels of the colour where the text goes.
  const auto colored = [this](const TColor& color) {
    const TPtr<TTextSurface> surface = SkinRig::MakeTextSurface(100, 40);
    mpMenu->Draw(*surface);
    int count = 0;
    // The loops cover the control's rectangle, 60 x 18 at (10, 10), and leave out the rest of the
    // surface.
    for (int y = 10; y < 28; ++y) {
      for (int x = 10; x < 70; ++x) count += surface->Pixel(TPoint{x, y}) == color ? 1 : 0;
    }
    return std::make_pair(count, surface->mTexts);
  };
  struct TCase {
    bool mSteps;
    bool mEnabled;
    int32_t mX;
    TColor mColor;
  };
  const TCase cases[] = {
      {false, true, 14, font},
      {true, true, 14 + 24, font},
      {false, false, 14, DisabledMix(font, MainThemeColor(TSkinColors::kButtonBack))},
  };
  for (const TCase& c : cases) {
    mpMenu->SetStepButtonsVisible(c.mSteps);
    mpMenu->SetEnabled(c.mEnabled);
    mValue.SetValue(0);
    // The blank entry gives the count of pixels that already have this colour without any text,
    // such as parts of the frame or arrow. Only a rise above that count shows that "HH" was drawn
    // in the expected colour.
    const int before = colored(c.mColor).first;
    mValue.SetValue(1);
    const auto [after, texts] = colored(c.mColor);
    EXPECT_GT(after, before) << c.mSteps << c.mEnabled;
    ASSERT_EQ(texts.size(), 1u);
    // The x position is the part of the recorded line before the comma, so "38,12:HH" gives 38.
    EXPECT_EQ(std::stoi(texts[0].substr(0, texts[0].find(','))), c.mX) << c.mSteps;
  }
}

// One entry has an image and the other a null bitmap. The null one takes no room, so "Plain"
// starts at the same 2 pixels as a row of a menu without images.
TEST_F(PopUpMenuTest, BitmapEntriesPushTheirTextsRight) {
  const TPtr<TBitmap> icon = LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/ArrowDown.bmp"));
  ASSERT_TRUE(icon);
  const int32_t iconWidth = icon->Size().mWidth;
  TList<TPtr<TBitmap>> bitmaps;
  bitmaps.Append(icon);
  bitmaps.Append(TPtr<TBitmap>());
  mpMenu->SetBitmapEntries(bitmaps, Texts({"Pic", "Plain"}));
  mValue.SetValue(0);
  // The closed control: the text after the bitmap.
  const TPtr<TTextSurface> closed = SkinRig::MakeTextSurface(100, 40);
  mpMenu->Draw(*closed);
  EXPECT_EQ(closed->mTexts, std::vector<std::string>{std::to_string(16 + iconWidth) + ",12:Pic"});
  // Popup rows: 2 pixels in and down, after a bitmap and 2 more.
  const TPtr<TTextSurface> rows = SkinRig::MakeTextSurface(100, 40);
  // The two flags are the current entry and the selected row. Row 0 is drawn as current and row 1
  // as selected, and the selected one gets the selection background checked at the end.
  mpMenu->DrawPopupEntry(*rows, TRect{0, 0, 80, 16}, 0, true, false);
  mpMenu->DrawPopupEntry(*rows, TRect{0, 16, 80, 16}, 1, false, true);
  EXPECT_EQ(rows->mTexts,
            (std::vector<std::string>{std::to_string(4 + iconWidth) + ",2:Pic", "2,18:Plain"}));
  // The bitmap is keyed on black and drawn in the row's colours.
  const TColor back = MainThemeColor(TSkinColors::kValueBoxBack);
  bool drawn = false;
  // The scan stops before x = 2 + iconWidth, and the text starts 2 pixels later, so a pixel that
  // differs from the background must come from the icon.
  for (int32_t x = 2; x < 2 + iconWidth && !drawn; ++x) {
    for (int32_t y = 0; y < 16 && !drawn; ++y) drawn = rows->Pixel(TPoint{x, y}) != back;
  }
  EXPECT_TRUE(drawn);
  EXPECT_EQ(rows->Pixel(TPoint{70, 24}), MainThemeColor(TSkinColors::kSelectionBack));
}

// The tip is the full name, not the display name "Long". It is empty for "A", whose name is shown
// whole, and for 9, which is outside the two entries.
TEST_F(PopUpMenuTest, TheToolTipShowsACutName) {
  const ControlsTest::TScopedFonts fonts;
  mpMenu->SetEntries(Texts({"A", "A rather long entry name"}), Texts({"A", "Long"}));
  mValue.SetValue(0);
  EXPECT_EQ(mpMenu->ToolTip(), TString());
  mValue.SetValue(1);
  EXPECT_EQ(mpMenu->ToolTip(), Text("A rather long entry name"));
  mValue.SetValue(9);
  EXPECT_EQ(mpMenu->ToolTip(), TString());
  // The visible arrow button narrows the text.
  EXPECT_EQ(mpMenu->TextWidth(), 60 - 18 - 4);
}

// ---- where the popup goes

TEST_F(PopUpMenuTest, ThePopupOpensBelowOrAboveAndStaysOnTheWorkArea) {
  // The control lies at (10, 10) of its window's client area.
  struct TCase {
    const char* mWhat;
    TPoint mClient;
    TRect mArea;
    int32_t mCount;
    TRect mClientRect;
  };
  const TCase cases[] = {
      {"upper half: below", {100, 100}, {0, 0, 1920, 1080}, 3, {111, 128, 58, 48}},
      {"lower half: above", {100, 900}, {0, 0, 1920, 1080}, 3, {111, 862, 58, 48}},
      {"right edge: aligned", {1880, 100}, {0, 0, 1920, 1080}, 3, {1861, 128, 58, 48}},
      {"left of the area", {-40, 100}, {0, 0, 1920, 1080}, 3, {1, 128, 58, 48}},
      {"second monitor", {1990, 300}, {1920, 0, 1280, 1024}, 2, {2001, 328, 58, 32}},
      {"no entries: one row", {100, 100}, {0, 0, 1920, 1080}, 0, {111, 128, 58, 16}},
  };
  for (const TCase& c : cases) {
    mpMenu->SetEntries(NumberedNames(c.mCount));
    EXPECT_EQ(mpMenu->PopupClientRect(TPopupScreen{c.mClient, c.mArea}), c.mClientRect) << c.mWhat;
  }
}

// The room below is counted from the control's top, less one row. For client y 0 that is (1080 -
// 10) / 16 - 1 = 65 rows, and for 529 it is (1080 - 539) / 16 - 1 = 32. A control top of 539 is
// just inside the upper half of the area, so the popup still opens downwards.
TEST_F(PopUpMenuTest, AHundredEntriesAtTheTopScrollInTheRowsThatFit) {
  mpMenu->SetEntries(NumberedNames(100));
  // The popup is at least as wide as the control, so a very narrow control keeps that minimum from
  // hiding the extra width of the scroll bar.
  mpMenu->SetSize(4, 18);
  const TRect area{0, 0, 1920, 1080};
  const TRect tall{0, 0, 1920, 4000};
  for (const int32_t clientY : {0, 30, 200, 529}) {
    const TPopupScreen screen{TPoint{100, clientY}, area};
    const int32_t top = clientY + 10;
    const int32_t height = mpMenu->PopupHeight(screen);
    const int32_t rows = TPopUpMenu::PopupVisibleRows(height);
    EXPECT_EQ(rows, (1080 - top) / 16 - 1) << top;
    EXPECT_EQ(height, rows * 16);
    // The scroll bar widens it by 16.
    const TPopupScreen room{TPoint{100, clientY}, tall};
    const int32_t allRows = TPopUpMenu::PopupVisibleRows(mpMenu->PopupHeight(room));
    EXPECT_EQ(allRows, 100);
    EXPECT_EQ(mpMenu->PopupWidth(screen, rows) - mpMenu->PopupWidth(room, allRows), 16);
  }
  // A search row takes the control's height from the room.
  mpMenu->EnablePopupSearch();
  const TPopupScreen screen{TPoint{100, 30}, area};
  // The search row is taken off before the rows are counted and added back after: (1080 - 40 - 18)
  // / 16 - 1 = 62 rows, then 62 * 16 + 18 = 1010.
  EXPECT_EQ(mpMenu->PopupHeight(screen), ((1080 - 40 - 18) / 16 - 1) * 16 + 18);
}

// Short names leave the width at the control's 60. Four hundred wide letters are cut off at three
// quarters of the area, 800 * 3 / 4 = 600.
TEST_F(PopUpMenuTest, ThePopupIsAtLeastAsWideAsTheControlAndAtMostThreeQuartersOfTheArea) {
  const ControlsTest::TScopedFonts fonts;
  mpMenu->SetEntries(Texts({"A", "B"}));
  const TPopupScreen screen{TPoint{0, 0}, TRect{0, 0, 1920, 1080}};
  EXPECT_EQ(mpMenu->PopupWidth(screen, 2), 60);
  mpMenu->SetEntries(Texts({std::string(400, 'W')}));
  EXPECT_EQ(mpMenu->PopupWidth(TPopupScreen{TPoint{0, 0}, TRect{0, 0, 800, 600}}, 1), 600);
}

// ---- the open popup

TRect FullHdWorkArea(const TPoint&) { return TRect{0, 0, 1920, 1080}; }

// The menu on a screen of one 1920 x 1080 monitor, its window's client area
// at (0, 0); input reaches the windows through the instance's queue.
class PopUpMenuPopupTest : public PopUpMenuTest {
 protected:
  // The previous geometry is copied in the initializer list, before the body replaces it. The
  // setting is shared outside the fixture, so the destructor has to put it back or later tests
  // would run on this screen.
  PopUpMenuPopupTest() : mPreviousScreen(ScreenGeometry()) {
    SetScreenGeometry(TScreenGeometry{nullptr, &FullHdWorkArea});
  }
  ~PopUpMenuPopupTest() override { SetScreenGeometry(mPreviousScreen); }

  // A click on the menu's text.
  void ClickMenu(TMouseAction press = kMouseLeftDown, TMouseAction release = kMouseLeftUp) {
    // (20, 15) is on the menu but left of the arrow button, which starts at x = 10 + 42 = 52.
    ViewTest::TViewRig::Mouse(press, mpWindow.Get(), false, TPoint{20, 15});
    ViewTest::TViewRig::Mouse(release, mpWindow.Get(), false, TPoint{20, 15});
  }
  // Null while no popup is open, so List(), which reads through this pointer, may be called only
  // after the popup has opened.
  TViewWindow* Popup() const { return mpMenu->PopupWindow(); }
  TPopupListView* List() const {
    auto* frame = dynamic_cast<TPopupMainFrameView*>(Popup()->MainFrameView());
    return frame ? frame->List() : nullptr;
  }
  // Input to the popup at a point of its client area.
  void PopupMouse(TMouseAction action, const TPoint& point) {
    ViewTest::TViewRig::Mouse(action, Popup(), false, point);
  }
  // The middle of a 16 pixel row, for example y = 40 for row 2. It assumes an unscrolled list
  // without a search row; the filter test adds RowsTop() instead.
  static TPoint RowPoint(int32_t row) { return TPoint{20, row * 16 + 8}; }
  void PopupKey(int32_t code) {
    // The first event may close the popup. Holding a reference keeps the object alive so that its
    // handle can be checked, and the second event is sent only if the window still exists.
    const TPtr<TWindow> popup(Popup());
    ViewTest::TViewRig::Send(
        new TKeyboardEvent(TKeyboardKey(code, kKeyModifierNone), 0, false, popup.Get()));
    if (popup->HasHandle()) {
      ViewTest::TViewRig::Send(
          new TKeyboardEvent(TKeyboardKey(code, kKeyModifierNone), 1, false, popup.Get()));
    }
  }

  const TScreenGeometry mPreviousScreen;
};

// Opening leaves the mouse uncaptured and gives the keyboard focus to the list, so the popup can
// take arrow keys and Return at once. The position (11, 28) is the control's origin plus 1 across
// and 18 down.
TEST_F(PopUpMenuPopupTest, AClickOpensAKind5PopupBelowTheControlWithTheCurrentEntrySelected) {
  Setup(3, 1);
  ClickMenu();
  ASSERT_TRUE(mpMenu->IsPopupOpen());
  EXPECT_FALSE(HasMouseCapture());
  TViewWindow* popup = Popup();
  EXPECT_EQ(popup->WindowKind(), kPopupWindowKind);
  EXPECT_EQ(popup->ParentWindow(), mpWindow.Get());
  EXPECT_TRUE(popup->IsVisible());
  EXPECT_EQ(popup->ClientPosition(), (TPoint{11, 28}));
  EXPECT_EQ(popup->ClientSize(), (TSurfaceSize{58, 48}));
  ASSERT_TRUE(List());
  EXPECT_EQ(List()->Size(), (TSurfaceSize{58, 48}));
  EXPECT_EQ(List()->AllItems(), NumberedNames(3));
  EXPECT_EQ(List()->RowHeight(), 16);
  EXPECT_EQ(List()->SelectedIndex(), 1);
  EXPECT_TRUE(HasKeyboardFocus(List()));
  EXPECT_EQ(List()->BackgroundColor(), MainThemeColor(TSkinColors::kValueBoxBack));
  // Open: the wheel travels on, a second open changes nothing.
  EXPECT_FALSE(Mouse(30, 15, kMouseWheelTowards));
  mpMenu->OpenPopup();
  EXPECT_EQ(Popup(), popup);
  Mouse(30, 15, kMouseLeftDown);
  Mouse(30, 15, kMouseLeftUp, kMouseFlagRepeated);
  EXPECT_EQ(Popup(), popup);
  // The press above went to the menu while its popup was open. Dropping the capture lets the next
  // click start without anything held over from it.
  ReleaseMouseCapture(0, 0, 0);
  // The arrow button's click opens it too; disabled, nothing opens.
  popup->Destroy();
  EXPECT_FALSE(mpMenu->IsPopupOpen());
  // (60, 18) lies on the arrow button, which covers x from 52 to 69.
  ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{60, 18});
  ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{60, 18});
  EXPECT_TRUE(mpMenu->IsPopupOpen());
  Popup()->Destroy();
  // Any button's release opens it.
  ClickMenu(kMouseRightDown, kMouseRightUp);
  EXPECT_TRUE(mpMenu->IsPopupOpen());
  Popup()->Destroy();
  mpMenu->SetEnabled(false);
  ClickMenu();
  EXPECT_FALSE(mpMenu->IsPopupOpen());
}

// A choice needs the release to be over a row; the selected row alone isn't enough. A drag to y =
// -30 selects row 0, yet releasing there keeps the value at 1 and calls nothing. The middle button
// reports the same flag as the left one.
TEST_F(PopUpMenuPopupTest, ReleasesChooseOverARowAndCloseAnywhere) {
  struct TCase {
    const char* mWhat;
    TMouseAction mPress;
    TMouseAction mRelease;
    TPoint mAt;
    int32_t mValue;
    std::vector<std::string> mCalls;
  };
  const TCase cases[] = {
      {"left on row 2", kMouseLeftDown, kMouseLeftUp, RowPoint(2), 2, {"left at 2"}},
      {"right on row 0", kMouseRightDown, kMouseRightUp, RowPoint(0), 0, {"right at 0"}},
      {"middle on row 2", kMouseMiddleDown, kMouseMiddleUp, RowPoint(2), 2, {"left at 2"}},
      {"left above the rows", kMouseLeftDown, kMouseLeftUp, TPoint{20, -30}, 1, {}},
      {"left right of the rows", kMouseLeftDown, kMouseLeftUp, TPoint{300, 8}, 1, {}},
  };
  for (const TCase& c : cases) {
    Setup(3, 1);
    ClickMenu();
    ASSERT_TRUE(mpMenu->IsPopupOpen()) << c.mWhat;
    // Pressed on row 1, dragged to the point: the selection follows.
    PopupMouse(kMouseMove, RowPoint(1));
    PopupMouse(c.mPress, RowPoint(1));
    PopupMouse(kMouseMove, c.mAt);
    PopupMouse(c.mRelease, c.mAt);
    EXPECT_EQ(mValue.Value(), c.mValue) << c.mWhat;
    // Here the handler sees the new value, "left at 2", because a popup choice is stored before
    // the handler runs. The step methods do it the other way round.
    EXPECT_EQ(mCalls, c.mCalls) << c.mWhat;
    EXPECT_FALSE(mpMenu->IsPopupOpen()) << c.mWhat;
    EXPECT_EQ(mpMenu->PopupWindow(), nullptr) << c.mWhat;
  }
  // A click on the window below closes it without a choice.
  Setup(3, 1);
  ClickMenu();
  // (150, 80) is outside both the menu and its popup, which covers x from 11 to 68 and y from 28
  // to 75.
  ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{150, 80});
  ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{150, 80});
  EXPECT_FALSE(mpMenu->IsPopupOpen());
  EXPECT_EQ(mValue.Value(), 1);
  EXPECT_TRUE(mCalls.empty());
}

// Before a press the row under the pointer is selected: y = 40 gives 40 / 16 = row 2. While the
// button is held, points beyond the list stick to the nearest end, so -40 gives row 0 and 200
// gives row 2. The value doesn't change along the way, since only a release or a key chooses.
TEST_F(PopUpMenuPopupTest, TheSelectionFollowsTheMouseAndADragBeyondTheRows) {
  Setup(3, 0);
  ClickMenu();
  const struct {
    TMouseAction mAction;
    int32_t mY;
    int32_t mSelected;
  } moves[] = {{kMouseMove, 8, 0},      {kMouseMove, 40, 2},  {kMouseMove, 24, 1},
               {kMouseLeftDown, 24, 1}, {kMouseMove, -40, 0}, {kMouseMove, 200, 2},
               {kMouseMove, 10, 0}};
  for (const auto& move : moves) {
    PopupMouse(move.mAction, TPoint{20, move.mY});
    EXPECT_EQ(List()->SelectedIndex(), move.mSelected) << move.mY;
  }
  EXPECT_EQ(mValue.Value(), 0);
}

// Down moves the selection from row 1 to row 2. Escape then drops that move and leaves 1. Return
// on the unmoved row still calls the handler, although the value stays the same.
TEST_F(PopUpMenuPopupTest, EscapeClosesAndReturnChoosesTheSelectedRow) {
  struct TCase {
    int32_t mKey;
    bool mMoveFirst;
    int32_t mValue;
    std::vector<std::string> mCalls;
  };
  const TCase cases[] = {
      {kKeyCodeEscape, true, 1, {}},
      {kKeyCodeReturn, true, 2, {"left at 2"}},
      {kKeyCodeNumpadEnter, true, 2, {"left at 2"}},
      {kKeyCodeReturn, false, 1, {"left at 1"}},
  };
  for (const TCase& c : cases) {
    Setup(3, 1);
    ClickMenu();
    if (c.mMoveFirst) PopupKey(kKeyCodeDown);
    ASSERT_TRUE(mpMenu->IsPopupOpen());
    PopupKey(c.mKey);
    EXPECT_FALSE(mpMenu->IsPopupOpen()) << c.mKey;
    EXPECT_EQ(mValue.Value(), c.mValue) << c.mKey;
    EXPECT_EQ(mCalls, c.mCalls) << c.mKey;
  }
  // Nothing selected: Return chooses nothing and closes.
  Setup(3, -1);
  ClickMenu();
  EXPECT_FALSE(List()->HasSelection());
  PopupKey(kKeyCodeReturn);
  EXPECT_FALSE(mpMenu->IsPopupOpen());
  EXPECT_TRUE(mCalls.empty());
}

// The placeholder can be clicked like a row, and the handler runs, but it still sees -1 because
// there is no real entry to store.
TEST_F(PopUpMenuPopupTest, AMenuWithoutEntriesOpensOneNoneRowThatChangesNothing) {
  Setup(0, -1);
  ClickMenu();
  ASSERT_TRUE(mpMenu->IsPopupOpen());
  EXPECT_EQ(Popup()->ClientSize().mHeight, 16);
  EXPECT_EQ(List()->AllItems(), Texts({"None"}));
  PopupMouse(kMouseMove, RowPoint(0));
  PopupMouse(kMouseLeftDown, RowPoint(0));
  PopupMouse(kMouseLeftUp, RowPoint(0));
  EXPECT_EQ(mCalls, std::vector<std::string>{"left at -1"});
  EXPECT_EQ(mValue.Value(), -1);
}

// A value past the end is clamped to the last row, so 7 in a list of three preselects 2, while a
// negative value selects nothing. The closed control treats both alike and shows the no-entry
// text.
TEST_F(PopUpMenuPopupTest, AValueOutsideTheEntriesPreselectsTheLastRowOrNone) {
  for (const auto& [value, selected] : {std::pair{7, 2}, {-5, -1}, {-1, -1}}) {
    Setup(3, value);
    ClickMenu();
    EXPECT_EQ(List()->SelectedIndex(), selected) << value;
    Popup()->Destroy();
  }
}

// The list scrolls just far enough for the current entry to be the bottom row: 90 - 65 + 1 = 26.
// Up to index 64 it doesn't scroll at all, and index 99 gives 35, the furthest a list of 100 can
// go.
TEST_F(PopUpMenuPopupTest, ALongListOpensScrolledToTheCurrentEntry) {
  // 65 rows fit below the control.
  for (const auto& [value, first] : {std::pair{1, 0}, {64, 0}, {65, 1}, {90, 26}, {99, 35}}) {
    Setup(100, value);
    ClickMenu();
    EXPECT_EQ(List()->VisibleRowCount(), 65);
    EXPECT_EQ(List()->FirstVisibleRow(), first) << value;
    EXPECT_EQ(List()->SelectedIndex(), value);
    Popup()->Destroy();
  }
}

// Without any screen information the height isn't limited and all 100 rows give 100 * 16 = 1600.
// With only the desktop area, 600 high, the usual rule applies: (600 - 10) / 16 - 1 = 35 rows, or
// 560 pixels.
TEST_F(PopUpMenuPopupTest, WithoutAKnownScreenThePopupOpensBelowAtFullHeight) {
  // Unknown, then only the desktop's work area.
  for (const TScreenGeometry& screen :
       {TScreenGeometry{}, TScreenGeometry{[] {
                                             return TRect{0, 0, 800, 600};
                                           },
                                           nullptr}}) {
    SetScreenGeometry(screen);
    Setup(100, 0);
    ClickMenu();
    const bool known = screen.mpDesktopWorkArea != nullptr;
    EXPECT_EQ(Popup()->ClientPosition(), (TPoint{11, 28}));
    EXPECT_EQ(Popup()->ClientSize().mHeight, known ? ((600 - 10) / 16 - 1) * 16 : 1600);
    Popup()->Destroy();
  }
}

// Typing "ta" leaves "Beta" and "Delta", so the second visible row is entry 3 of the full list.
// The value must receive that entry index and not the row number 1. A row past the filtered ones
// maps to -1.
TEST_F(PopUpMenuPopupTest, AFilteredRowMapsBackToItsEntry) {
  mpMenu->SetEntries(Texts({"Alpha", "Beta", "Gamma", "Delta"}));
  mpMenu->EnablePopupSearch();
  mValue.SetValue(0);
  ClickMenu();
  ASSERT_TRUE(mpMenu->IsPopupOpen());
  // The search row is as high as the control.
  EXPECT_EQ(Popup()->ClientSize().mHeight, 4 * 16 + 18);
  EXPECT_TRUE(List()->IsSearchFieldShown());
  // Each character goes to the popup as its own key event, and the filter is checked after both.
  for (const char16_t character : std::u16string(u"ta")) {
    ViewTest::TViewRig::Send(
        new TKeyboardEvent(TKeyboardKey::ForCharacter(character), 0, false, Popup()));
  }
  ASSERT_EQ(List()->ShownItems(), Texts({"Beta", "Delta"}));
  EXPECT_EQ(List()->ItemIndexOfRow(1), 3);
  EXPECT_EQ(List()->ItemIndexOfRow(2), -1);
  // The rows begin below the search field, so RowPoint() would miss. RowsTop() plus one row of 16
  // plus 8 is the middle of row 1.
  const TPoint row1{20, List()->RowsTop() + 16 + 8};
  PopupMouse(kMouseMove, row1);
  PopupMouse(kMouseLeftDown, row1);
  PopupMouse(kMouseLeftUp, row1);
  EXPECT_EQ(mValue.Value(), 3);
  EXPECT_FALSE(mpMenu->IsPopupOpen());
}

TEST_F(PopUpMenuPopupTest, EntriesSetWhileOpenReachThePopup) {
  Setup(3, 0);
  bool ran = false;
  // This handler runs before the popup is measured, so the five names it sets decide the height, 5
  // * 16 = 80. It holds a reference to a local variable, so the menu must not be opened after this
  // test ends.
  mpMenu->SetBeforeOpenHandler([&] {
    ran = true;
    mpMenu->SetEntries(NumberedNames(5));
  });
  ClickMenu();
  EXPECT_TRUE(ran);
  EXPECT_EQ(List()->ItemCount(), 5);
  EXPECT_EQ(Popup()->ClientSize().mHeight, 5 * 16);
  mpMenu->SetEntries(NumberedNames(2));
  EXPECT_EQ(List()->AllItems(), NumberedNames(2));
  // Emptied while open: the placeholder row chooses nothing.
  mpMenu->SetEntries(TStringList());
  EXPECT_EQ(List()->AllItems(), Texts({"None"}));
  PopupMouse(kMouseMove, RowPoint(0));
  PopupMouse(kMouseLeftDown, RowPoint(0));
  PopupMouse(kMouseLeftUp, RowPoint(0));
  EXPECT_EQ(mValue.Value(), 0);
}

// Both ways of choosing, key and mouse release, go through a handler that destroys the popup,
// removes the menu from its parent and clears the fixture's pointer. The code that called the
// handler must therefore not touch the menu or window afterwards without holding its own
// reference.
TEST_F(PopUpMenuPopupTest, APopupClosedFromItsOwnHandlerTouchesNothingFreed) {
  // The handler closes the popup and drops the menu with it.
  const auto dropEverything = [this](bool) {
    if (TViewWindow* popup = mpMenu->PopupWindow()) popup->Destroy();
    mpFrame->RemoveChild(mpMenu.Get());
    mpMenu = nullptr;
  };
  for (const bool byKey : {false, true}) {
    // The handler drops the menu, so each round needs a new one.
    mpMenu = Place(TPtr<TPopUpMenu>(new TPopUpMenu(&mValue)), TRect{10, 10, 60, 18});
    mpMenu->SetEntries(NumberedNames(3));
    mpMenu->SetSelectHandler(dropEverything);
    ClickMenu();
    // This reference outlives the menu, so the test can still ask whether the window's handle is
    // gone.
    const TPtr<TViewWindow> popup(Popup());
    ASSERT_TRUE(popup);
    PopupMouse(kMouseMove, RowPoint(2));
    if (byKey) {
      PopupKey(kKeyCodeReturn);
    } else {
      PopupMouse(kMouseLeftDown, RowPoint(2));
      PopupMouse(kMouseLeftUp, RowPoint(2));
    }
    EXPECT_FALSE(mpMenu);
    EXPECT_FALSE(popup->HasHandle());
    // The choice reached the value even though the menu is gone, because it was stored before the
    // handler ran.
    EXPECT_EQ(mValue.Value(), 2);
  }
  // A menu taken out of its window with its popup open closes it.
  mpMenu = Place(TPtr<TPopUpMenu>(new TPopUpMenu(&mValue)), TRect{10, 10, 60, 18});
  ClickMenu();
  const TPtr<TViewWindow> popup(Popup());
  // Removing the menu from its parent is enough to close the popup; no choice or key is involved.
  mpFrame->RemoveChild(mpMenu.Get());
  mpMenu = nullptr;
  EXPECT_FALSE(popup->HasHandle());
}

// Four entries put the separators under row 0 and under row 2, the one before the last. The
// pointer rests on row 2, so one row shows both the hover colour and a separator.
TEST_F(PopUpMenuPopupTest, RowsShowHoverCurrentEntryAndSeparatorsInTheirColours) {
  Setup(4, 1);
  mpMenu->SetSeparatorAfterFirst(true);
  mpMenu->SetSeparatorBeforeLast();
  ClickMenu();
  PopupMouse(kMouseMove, RowPoint(2));
  TMemorySurface* surface = mRig.Draw(Popup());
  ASSERT_TRUE(surface);
  const TColor back = MainThemeColor(TSkinColors::kValueBoxBack);
  const TColor font = MainThemeColor(TSkinColors::kValueBoxFont);
  // The separator is an even mix of the list's background and font colours, and stays the same
  // over the hovered row.
  const TColor line = BlendColors(back, font, 128);
  // Each row right of its text, and its bottom line.
  const int32_t x = 35;
  EXPECT_EQ(surface->Pixel(TPoint{x, 0 * 16 + 8}), back);
  EXPECT_EQ(surface->Pixel(TPoint{x, 2 * 16 + 8}), MainThemeColor(TSkinColors::kSelectionBack));
  EXPECT_EQ(surface->Pixel(TPoint{x, 0 * 16 + 15}), line);
  // The separator doesn't reach the left edge of the row: x = 0 still has the background colour.
  EXPECT_EQ(surface->Pixel(TPoint{0, 0 * 16 + 15}), back);
  EXPECT_EQ(surface->Pixel(TPoint{x, 1 * 16 + 15}), back);
  // Under the entry before the last, over the hovered row's colour.
  EXPECT_EQ(surface->Pixel(TPoint{x, 2 * 16 + 15}), line);
  EXPECT_EQ(surface->Pixel(TPoint{x, 3 * 16 + 15}), back);
}

// Current and selected are separate flags: the value marks row 1 as current while the pointer
// selects row 0. The menu, not the list, draws each row, so a derived menu can replace how its
// rows look.
TEST_F(PopUpMenuPopupTest, TheMenuDrawsEachRowWithItsCurrentAndHoverState) {
  struct TRecorded {
    int32_t mIndex;
    bool mCurrent;
    bool mSelected;
  };
  // A menu that notes what it is asked to draw.
  class TNotingMenu : public TPopUpMenu {
   public:
    using TPopUpMenu::TPopUpMenu;
    void DrawPopupEntry(TSurface& surface, const TRect& rect, int32_t index, bool isCurrent,
                        bool isSelected) override {
      mRows.push_back({index, isCurrent, isSelected});
      mRects.push_back(rect);
      TPopUpMenu::DrawPopupEntry(surface, rect, index, isCurrent, isSelected);
    }
    std::vector<TRecorded> mRows;
    std::vector<TRect> mRects;
  };
  // The derived menu takes the place of the fixture's own, and mpMenu is pointed at it so that
  // Setup() and ClickMenu() work on the new one.
  mpFrame->RemoveChild(mpMenu.Get());
  const TPtr<TNotingMenu> menu =
      Place(TPtr<TNotingMenu>(new TNotingMenu(&mValue)), TRect{10, 10, 60, 18});
  mpMenu = menu;
  Setup(3, 1);
  ClickMenu();
  PopupMouse(kMouseMove, RowPoint(0));
  // Opening and hovering may already have drawn rows. Forgetting those records makes the three
  // below come from the single draw that follows.
  menu->mRows.clear();
  mRig.Draw(Popup());
  ASSERT_EQ(menu->mRows.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(menu->mRows[i].mIndex, i);
    EXPECT_EQ(menu->mRows[i].mCurrent, i == 1);
    EXPECT_EQ(menu->mRows[i].mSelected, i == 0);
    EXPECT_EQ(menu->mRects[i], (TRect{0, i * 16, 58, 16}));
  }
}

// ---- TPopUpMenuDummy

class PopUpMenuDummyTest : public ControlsFixture {
 protected:
  // The control has no entries or index of its own. It shows the text and reports clicks and steps
  // through callbacks, which only note their names here.
  PopUpMenuDummyTest() {
    mpDummy = Place(TPtr<TPopUpMenuDummy>(new TPopUpMenuDummy(
                        &mText, [this] { mCalls.push_back("click"); }, 0)),
                    TRect{10, 10, 60, 18});
    mpDummy->SetStepHandlers([this] { mCalls.push_back("next"); },
                             [this] { mCalls.push_back("previous"); });
  }
  std::vector<std::string> TakeCalls() {
    // The swap returns the calls noted so far and leaves the list empty, so each check sees only
    // what happened since the previous one.
    std::vector<std::string> calls;
    calls.swap(mCalls);
    return calls;
  }

  TObservableBaseType<TString> mText{Text("Preset")};
  TPtr<TPopUpMenuDummy> mpDummy;
  std::vector<std::string> mCalls;
};

// The wheel away calls the previous handler and towards calls the next one. Both the control and
// its stepping must be enabled for that, while a click depends on the control alone.
TEST_F(PopUpMenuDummyTest, ClicksAndWheelStepsCallTheHandlers) {
  struct TCase {
    TMouseAction mPress;
    TMouseAction mRelease;
    bool mEnabled;
    bool mStepping;
    std::vector<std::string> mCalls;
  };
  const TCase cases[] = {
      {kMouseLeftDown, kMouseLeftUp, true, true, {"click"}},
      {kMouseRightDown, kMouseRightUp, true, true, {"click"}},
      {kMouseMove, kMouseWheelAway, true, true, {"previous"}},
      {kMouseMove, kMouseWheelTowards, true, true, {"next"}},
      {kMouseMove, kMouseWheelTowards, true, false, {}},
      {kMouseLeftDown, kMouseLeftUp, false, true, {}},
      {kMouseMove, kMouseWheelAway, false, true, {}},
  };
  for (const TCase& c : cases) {
    mpDummy->SetEnabled(c.mEnabled);
    mpDummy->SetStepButtonsEnabled(c.mStepping);
    // kMouseMove in the press column means that no press is sent, because a wheel event stands
    // alone.
    if (c.mPress != kMouseMove) Mouse(20, 15, c.mPress);
    Mouse(20, 15, c.mRelease);
    EXPECT_EQ(TakeCalls(), c.mCalls) << c.mRelease << " " << c.mEnabled << c.mStepping;
  }
  // The arrow button clicks too.
  mpDummy->SetEnabled(true);
  Mouse(60, 18, kMouseLeftDown);
  Mouse(60, 18, kMouseLeftUp);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"click"});
  EXPECT_TRUE(mpDummy->IsArrowVisible());
  mpDummy->HideArrow();
  EXPECT_FALSE(mpDummy->IsArrowVisible());
}

// Unlike the menu above, this control has no step buttons until they are toggled on, and toggling
// again removes them instead of hiding them.
TEST_F(PopUpMenuDummyTest, StepButtonsComeAndGoAndStep) {
  EXPECT_FALSE(mpDummy->StepButtons());
  mpDummy->ToggleStepButtons();
  ASSERT_TRUE(mpDummy->StepButtons());
  EXPECT_EQ(mpDummy->StepButtons()->Parent(), mpDummy.Get());
  EXPECT_EQ(mpDummy->StepButtons()->Position(), (TPoint{1, 0}));
  const TRecolorableBitmapView& left = mpDummy->StepButtons()->LeftArrow();
  // y = 19 is the middle of the control's height: 10 + 18 / 2.
  const TPoint at{left.AbsoluteOrigin().mX + left.Width() / 2, 19};
  Mouse(at.mX, at.mY, kMouseLeftDown);
  Mouse(at.mX, at.mY, kMouseLeftUp);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"previous"});
  mpDummy->SetStepButtonsEnabled(false);
  EXPECT_FALSE(mpDummy->StepButtons()->IsEnabled());
  mpDummy->SetStepButtonsEnabled(true);
  // Stepping is enabled again first, so the disabled pair below can only come from the control
  // itself being disabled.
  mpDummy->SetEnabled(false);
  EXPECT_FALSE(mpDummy->StepButtons()->IsEnabled());
  mpDummy->ToggleStepButtons();
  EXPECT_FALSE(mpDummy->StepButtons());
}

// The second control isn't placed in a window, so it lies at (0, 0) and needs its size set by
// hand. The text changed between the two, and the second one draws the new text.
TEST_F(PopUpMenuDummyTest, DrawsItsTextInEitherMode) {
  const TPtr<TTextSurface> boxed = SkinRig::MakeTextSurface(100, 40);
  mpDummy->Draw(*boxed);
  EXPECT_EQ(DrawnTexts(*boxed), std::vector<std::string>{"Preset"});
  mText.SetValue(Text("Other"));
  const TPtr<TPopUpMenuDummy> plain(new TPopUpMenuDummy(&mText, {}, 1));
  plain->SetSize(60, 18);
  const TPtr<TTextSurface> bare = SkinRig::MakeTextSurface(100, 40);
  plain->Draw(*bare);
  EXPECT_EQ(DrawnTexts(*bare), std::vector<std::string>{"Other"});
  // Mode 1 draws no box: only text pixels differ from the empty surface.
  EXPECT_EQ(bare->Pixel(TPoint{30, 1}), SkinRig::MakeTextSurface(100, 40)->Pixel(TPoint{30, 1}));
  EXPECT_NE(boxed->Pixel(TPoint{30, 11}), bare->Pixel(TPoint{30, 11}));
}

}  // namespace

}  // namespace velmora
