/*
 * Operates a preset chooser and a scale pop-up with X clicks and keys, and checks menus, the
 * browser window and the values that result. The fixture links the chooser to a test document's
 * kind and the pop-up to its own mScale, so a choice can be read from the model as well as from
 * the display. The kind's mUsesDialog decides whether a click on the chooser opens a menu or the
 * browser. Windows open and close with the event flow, so each step waits for its effect before
 * the next one relies on it.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/envelopes_presets/NoteScalePopUpMenu.h"
#include "editors/envelopes_presets/presets/PresetChooserTestSupport.h"
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"
#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora {

namespace {

using PresetChooserTest::TPresetFixture;
using ViewsXvfbTest::MenuEntryIndex;
using ViewsXvfbTest::TThemedWindowFixture;

// A style-0 chooser on a test kind document with the fixture's libraries,
// and a scale pop-up below it, in a 300 x 120 window.
class PresetChooserXvfbTest : public TThemedWindowFixture {
 protected:
  // Preferences and device model stand before the document and its window. The chooser is built on
  // the document's kind, so the document has to exist by then as well.
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    TBaseViewsPrefs::Create(false);
    mModel.emplace();
    mFiles.emplace(*mModel);
    mpDocument = new TTestKindDocument();
    OpenThemedWindow(TSurfaceSize{300, 120}, mpDocument.Get(), true);
    mpChooser = new TPresetChooserView(mpDocument->mpKind.Get(), 0);
    mpChooser->SetPosition(20, 20);
    mpFrame->AddChild(mpChooser);
    // The pop-up reads and writes through the two static functions below, which get this fixture
    // as their target, so a choice in the menu ends up in mScale.
    mpScale = new TNoteScalePopUpMenu(new TLinkedViewValue<int>(
        mpFrame.Get(), TLinkedGetter<int>(this, &GetScale), TLinkedSetter<int>(this, &SetScale)));
    mpScale->SetPosition(20, 60);
    mpFrame->AddChild(mpScale);
    mpFrame->RefreshRecursive();
    mShotPrefix = "preset-chooser-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  // Takes things down against the order of SetUp: the views' references, the window, the document
  // it was opened on, then the files built on the model, and the model. The checks on the window
  // and the preferences cover a skipped SetUp, which made neither.
  void TearDown() override {
    mpChooser.Reset();
    mpScale.Reset();
    if (mpWindow) CloseThemedWindow();
    mpDocument.Reset();
    mFiles.reset();
    mModel.reset();
    if (TBaseViewsPrefs::Instance()) TBaseViewsPrefs::Destroy();
  }
  // A dialog object without a window handle counts as closed. The waits for opening and closing
  // rely on this, as the instance alone does not tell whether a window is there.
  TPresetChooserDialog* Browser() const {
    TPresetChooserDialog* dialog = TPresetChooserDialog::Instance();
    return dialog && dialog->HasHandle() ? dialog : nullptr;
  }
  // A point of a list's row on the screen.
  TPoint RowOfList(TNodeListView& list, int32_t row) {
    // The row's rectangle is relative to the browser's window, so its screen origin is added. The
    // point is 20 pixels in from the row's left edge and at half its height: a row at y = 40 with
    // height 16 gives 48 below the origin. The browser must be open.
    const TRect rect = list.RowRect(row);
    const TPoint origin = ScreenOriginOf(Browser());
    return TPoint{origin.mX + rect.mX + 20, origin.mY + rect.mY + rect.mHeight / 2};
  }
  static int GetScale(PresetChooserXvfbTest* test) { return test->mScale; }
  static void SetScale(PresetChooserXvfbTest* test, const int& scale) { test->mScale = scale; }

  std::vector<TContextMenu*> Menus() const { return MeterTest::OpenMenusOf(*mpWindow); }

  SkinRig::TImageFilePort mPort;
  std::optional<TDeviceModelScope> mModel;
  std::optional<TPresetFixture> mFiles;
  TPtr<TTestKindDocument> mpDocument;
  TPtr<TPresetChooserView> mpChooser;
  TPtr<TNoteScalePopUpMenu> mpScale;
  int mScale = 0;
};

TEST_F(PresetChooserXvfbTest, AClickOpensTheMenuAndAnEntryLoadsAsOneStep) {
  Screenshot("init");
  // The chooser starts at y = 20 and is 18 high, so y = 29 hits its middle.
  Click(TPoint{100, 29});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Menus().size() == 1; }));
  // The reference holds only while the menu is open; the wait above makes sure that entry 0
  // exists.
  TContextMenu& menu = *Menus()[0];
  ASSERT_TRUE(WaitViewable(HandleOf(&menu)));
  TContextMenuMainFrameView& level = *menu.RootLevel();
  ViewsXvfbTest::WindowScreenshot(menu, "preset-chooser-x11-menu");

  // A click on "Bass" opens its sub-menu with "Sub 1" before "B".
  ASSERT_TRUE(ClickMenuEntry(level, u"Bass"));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || level.SubMenuWindow() != nullptr; }));
  ASSERT_TRUE(WaitViewable(HandleOf(level.SubMenuWindow())));
  ViewsXvfbTest::WindowScreenshot(*level.SubMenuWindow(), "preset-chooser-x11-sub-menu");
  EXPECT_EQ(MenuEntryIndex(*level.SubMenu(), u"Sub 1"), 0);
  EXPECT_EQ(MenuEntryIndex(*level.SubMenu(), u"B"), 1);

  // "Lead" stands in the root level, so it is clicked there while the sub-menu of "Bass" is still
  // open. The choice must close both levels, hence the wait for an empty list.
  ASSERT_TRUE(ClickMenuEntry(level, u"Lead"));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Menus().empty(); }));
  // The level goes from the document into the check directly, so this proves that the preset was
  // applied and not merely shown as chosen.
  EXPECT_EQ(mpDocument->mpKind->mLevel.Value(), 1);
  EXPECT_EQ(VelmoraTest::LastStepName(*mpDocument), "Apply Preset");
  // Loading the preset must be undone by one step, however many values it sets.
  EXPECT_EQ(mpDocument->UndoChain()->Count(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(mpChooser->DisplayText()), "Lead");
  Screenshot("lead");
}

TEST_F(PresetChooserXvfbTest, TheScaleMenuOpensBelowThePopUpAndChooses) {
  Click(TPoint{100, 69});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Menus().size() == 1; }));
  TContextMenu& menu = *Menus()[0];
  ASSERT_TRUE(WaitViewable(HandleOf(&menu)));
  TContextMenuMainFrameView& level = *menu.RootLevel();
  ViewsXvfbTest::WindowScreenshot(menu, "preset-chooser-x11-scale-menu");
  ASSERT_TRUE(ClickMenuEntry(level, u"Natural Minor"));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Menus().empty(); }));
  // mScale starts at 0, so the 2 can only come from the pop-up's setter.
  EXPECT_EQ(mScale, 2);
  Screenshot("scale");
}

// An instrument-like kind: the click opens the browser below the chooser;
// a double click loads, Auto-Close closes it, Escape closes it too.
TEST_F(PresetChooserXvfbTest, TheBrowserOpensBelowTheChooserAndADoubleClickLoads) {
  // Must be set before the click, which chooses between menu and browser.
  mpDocument->mpKind->mUsesDialog = true;
  Click(TPoint{100, 29});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Browser() != nullptr; }));
  TPresetChooserDialog& browser = *Browser();
  ASSERT_TRUE(WaitViewable(HandleOf(&browser)));
  TPresetChooserDialogMainFrameView& frame = browser.MainFrame();
  // The frame's size is awaited because the checks on the edges below reckon with the minimum
  // width.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || frame.Size() == frame.MinimumSize(); }));
  const TPoint at = ScreenOriginOf(&browser);
  TRect area;
  ASSERT_TRUE(KnownWorkAreaAt(at, area));
  // The chooser covers rows 20 to 37 of the window, and 20 + 18 - 1 = 37: the browser's top edge
  // lies on the chooser's last row.
  EXPECT_EQ(at.mY, mOrigin.mY + 20 + 18 - 1);
  // Only an upper bound, since the browser moves left when the screen lacks room on the right; the
  // next test checks exact positions.
  EXPECT_LE(at.mX, mOrigin.mX + 20 - 1);
  EXPECT_GE(at.mX, area.mX);
  EXPECT_LE(at.mX + frame.MinimumSize().mWidth, area.mX + area.mWidth);
  ViewsXvfbTest::WindowScreenshot(browser, "preset-chooser-x11-browser");

  // "Lead" is the bundled library's last row.
  TNodeListView& presets = frame.PresetList();
  const int32_t lead = presets.ItemCount() - 1;
  // Two clicks at the same point make the double click.
  ClickOnScreen(RowOfList(presets, lead));
  ClickOnScreen(RowOfList(presets, lead));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpDocument->mpKind->mLevel.Value() == 1; }));
  EXPECT_EQ(VelmoraTest::LastStepName(*mpDocument), "Apply Preset");
  EXPECT_EQ(VelmoraTest::Utf8(mpChooser->DisplayText()), "Lead");
  // With Auto-Close not yet switched on, loading leaves the browser open, so Escape has something
  // to close.
  ASSERT_NE(Browser(), nullptr);
  ViewsXvfbTest::WindowScreenshot(browser, "preset-chooser-x11-browser-loaded");
  Stroke(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Browser() == nullptr; }));

  TBaseViewsPrefs::Instance()->mPresetChooserDialogAutoClose = true;
  Click(TPoint{100, 29});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Browser() != nullptr; }));
  ASSERT_TRUE(WaitViewable(HandleOf(Browser())));
  // Fetched anew, as the list used before belonged to the browser that Escape closed.
  TNodeListView& again = Browser()->MainFrame().PresetList();
  ClickOnScreen(RowOfList(again, 0));
  ClickOnScreen(RowOfList(again, 0));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Browser() == nullptr; }));
  // Row 0 takes the level from 1 back to 0, so the second load shows in the value too.
  EXPECT_EQ(mpDocument->mpKind->mLevel.Value(), 0);
  EXPECT_EQ(VelmoraTest::Utf8(mpDocument->mpKind->SelectedPresetName()), "Init");
}

// With a work area the test sets on the root: the browser opens below the
// chooser, moved left so that its minimum width ends at the area's right
// edge, never left of the area, at the stored size.
TEST_F(PresetChooserXvfbTest, TheBrowserStaysInsideTheWorkAreaTheTestSets) {
  mpDocument->mpKind->mUsesDialog = true;
  const Atom workAreaAtom = AtomNamed("_NET_WORKAREA");
  // The property belongs to the root window and would outlast the test, so it is deleted on every
  // way out, a failed ASSERT included. The sync makes the server carry this out before the test
  // goes on.
  const TScopeExit forget([&] {
    XDeleteProperty(XDisplay(), Root(), workAreaAtom);
    XSync(XDisplay(), False);
  });
  // Where the browser's left edge goes when nothing limits it: one pixel left of the chooser.
  const int32_t anchor = mOrigin.mX + 20 - 1;
  // Keeps the expected positions on the screen: an anchor of 40 gives 10 and 30 in the cases
  // below.
  ASSERT_GE(anchor, 40);
  // The minimum width, from a first opening.
  Click(TPoint{100, 29});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Browser() != nullptr; }));
  // Copied by value, since Escape closes the browser it is read from.
  const TSurfaceSize minimum = Browser()->MainFrame().MinimumSize();
  Stroke(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Browser() == nullptr; }));

  struct TCase {
    long mAreaX;
    long mAreaWidth;
    int32_t mLeft;
  };
  // With an anchor of 100 and a minimum width of 300, the first area ends at 370, so the browser
  // moves to 370 - 300 = 70. The second runs from 90 to 340, narrower than the browser; the right
  // edge alone would ask for 40, but the left edge wins and gives 90.
  for (const TCase& test : {TCase{0, anchor + minimum.mWidth - 30, anchor - 30},
                            TCase{anchor - 10, minimum.mWidth - 50, anchor - 10}}) {
    SCOPED_TRACE(test.mAreaX);
    // Xlib takes the items of a property of format 32 as long, even where a long has 64 bits, so
    // the array must not be of a 32-bit type.
    const long area[4] = {test.mAreaX, 0, test.mAreaWidth, 768};
    XChangeProperty(XDisplay(), Root(), workAreaAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    // The new area must have reached the server before the click makes the browser look for it.
    XSync(XDisplay(), False);
    // Larger than the minimum on purpose: the window must open at this size while its place is
    // still reckoned from the minimum width, so the 40 extra pixels do not move it.
    TBaseViewsPrefs::Instance()->mPresetChooserDialogSize =
        TPoint{minimum.mWidth + 40, minimum.mHeight + 30};
    Click(TPoint{100, 29});
    ASSERT_TRUE(WaitUntil([&] { return Pump() || Browser() != nullptr; }));
    ASSERT_TRUE(WaitViewable(HandleOf(Browser())));
    const TPoint at = ScreenOriginOf(Browser());
    EXPECT_EQ(at.mX, test.mLeft);
    EXPECT_EQ(at.mY, mOrigin.mY + 20 + 18 - 1);
    EXPECT_EQ(Browser()->ClientSize(), (TSurfaceSize{minimum.mWidth + 40, minimum.mHeight + 30}));
    // Closed before the next round, so that the next click opens the browser again under the new
    // area.
    Stroke(XK_Escape);
    ASSERT_TRUE(WaitUntil([&] { return Pump() || Browser() == nullptr; }));
  }
}

}  // namespace

}  // namespace velmora
