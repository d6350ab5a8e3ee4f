#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/ContextMenuTestSupport.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using ContextMenuRig::Composite;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// What the entries edit: one undoable count.
class TMenuCountDocument : public TDocumentRoot {
 public:
  TMenuCountDocument() {
    AddMember(&mCount, u"Count", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mCount;
};

// A panel that opens its menu where the right button is released.
class TMenuSource : public TFocusRootView {
 public:
  using TEntriesMaker = std::function<TMenuEntry::TEntries()>;
  explicit TMenuSource(TEntriesMaker entries) : mEntries(std::move(entries)) {}
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t /*flags*/) override {
    const TPtr<TContextMenu> menu(
        new TContextMenu(this, TString(), mEntries(), TPoint{x, y}, false));
    return true;
  }

 private:
  TEntriesMaker mEntries;
};

// A window of 400 x 300 with the menu source over most of it, on the
// screen's real work areas; the menu has a plain entry that counts in the
// document, a disabled one and a sub-menu of two counting entries.
class ContextMenuXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpDocument = new TMenuCountDocument();
    OpenThemedWindow(TSurfaceSize{400, 300}, mpDocument.Get(), true);
    mpSource = new TMenuSource([this] { return MakeEntries(); });
    mpSource->SetPosition(10, 10);
    mpSource->SetSize(380, 280);
    mpFrame->AddChild(mpSource);
    mShotPrefix = "context-menu-x11-";
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    mpSource.Reset();
    CloseThemedWindow();
  }

  TMenuEntry::TEntries MakeEntries() {
    TMenuEntry::TEntries entries;
    const auto counting = [this](const char* caption, int step) {
      TPtr<TMenuEntry> entry(new TMenuEntry([this, step] {
        mpDocument->mCount = mpDocument->mCount.Value() + step;
        mpDocument->mCount = mpDocument->mCount.Value() + step;
      }));
      entry->SetCaption(VelmoraTest::Text(caption));
      return entry;
    };
    entries.Append(counting("Add Two", 1));
    TPtr<TMenuEntry> off = counting("Unavailable", 1000);
    off->SetEnabled(false);
    entries.Append(off);
    TMenuEntry::TEntries children;
    children.Append(counting("Add Twenty", 10));
    children.Append(counting("Add Two Hundred", 100));
    TPtr<TMenuEntry> more = TMenuEntry::ConstructSubMenu(children);
    more->SetCaption(VelmoraTest::Text("More"));
    more->SetSecondaryText(true, VelmoraTest::Text("Steps"));
    entries.Append(more);
    return entries;
  }

  // The open popup windows below the main window, the root first.
  std::vector<TViewWindow*> Levels() const {
    std::vector<TViewWindow*> levels;
    TWindow* parent = mpWindow.Get();
    for (;;) {
      TViewWindow* next = nullptr;
      for (const TPtr<TWindow>& child : parent->ChildWindows()) {
        if (child->HasHandle() && child->WindowKind() == kPopupWindowKind) {
          next = dynamic_cast<TViewWindow*>(child.Get());
        }
      }
      if (!next) return levels;
      levels.push_back(next);
      parent = next;
    }
  }
  size_t LevelCount() const { return Levels().size(); }
  TContextMenuMainFrameView* Level(size_t depth) const {
    return dynamic_cast<TContextMenuMainFrameView*>(Levels()[depth]->MainFrameView());
  }
  TContextMenuScrollableContentView* Content(size_t depth) const {
    TContextMenuMainFrameView* level = Level(depth);
    return level ? level->Content() : nullptr;
  }
  // Right click on the source; true when the menu's window is viewable.
  bool OpenMenu(const TPoint& at) {
    MoveTo(at);
    Pump();
    Button(3, true);
    Pump();
    Button(3, false);
    if (!WaitUntil([&] { return Pump() || LevelCount() == 1; })) return false;
    return WaitViewable(HandleOf(Levels()[0]));
  }
  TPoint RowOnScreen(size_t depth, int32_t index) const {
    return ViewsXvfbTest::MenuEntryOnScreen(*this, *Level(depth), index);
  }
  // Loads the skin's textures and icons.
  SkinRig::TImageFilePort mPort;
  TPtr<TMenuCountDocument> mpDocument;
  TPtr<TMenuSource> mpSource;
};

TEST_F(ContextMenuXvfbTest, ARightClickOpensAPopupThatHoldsTheKeyboardAndAClickChooses) {
  ASSERT_TRUE(OpenMenu(TPoint{60, 50}));
  TViewWindow* menu = Levels()[0];
  const unsigned long handle = HandleOf(menu);
  XWindowAttributes attributes{};
  XGetWindowAttributes(XDisplay(), handle, &attributes);
  EXPECT_NE(attributes.override_redirect, 0);
  EXPECT_EQ(menu->WindowKind(), kPopupWindowKind);
  // One pixel right and below the click.
  EXPECT_EQ(ScreenOriginOf(menu).mX, mOrigin.mX + 61);
  EXPECT_EQ(ScreenOriginOf(menu).mY, mOrigin.mY + 51);
  // Its keys come through the window it pops from, which keeps the focus.
  EXPECT_EQ(Impl(menu).KeyboardWindow(), HandleOf(mpWindow.Get()));
  EXPECT_TRUE(menu->HasSystemFocus());
  MovePointer(RowOnScreen(0, 0).mX, RowOnScreen(0, 0).mY);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Content(0)->HighlightedIndex() == 0; }));
  TMemorySurface* drawn = WindowScreenshot(*menu, mShotPrefix + "open");
  ASSERT_NE(drawn, nullptr);
  // The highlighted row shows the selection, the others the menu's body.
  const TRect lit = Content(0)->EntryRect(0);
  const TRect plain = Content(0)->EntryRect(2);
  EXPECT_NE(drawn->Pixel(TPoint{lit.mX + 8, lit.mY + 2}),
            drawn->Pixel(TPoint{plain.mX + 8, plain.mY + 2}));

  // The disabled entry does nothing; the plain one counts, one undo step.
  ClickOnScreen(RowOnScreen(0, 1));
  EXPECT_EQ(LevelCount(), 1u);
  ClickOnScreen(RowOnScreen(0, 0));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpDocument->mCount.Value() == 2; }));
  EXPECT_EQ(LevelCount(), 0u);
  ASSERT_TRUE(mpDocument->CanUndo());
  mpDocument->Undo();
  EXPECT_EQ(mpDocument->mCount.Value(), 0);
  EXPECT_FALSE(mpDocument->CanUndo());
}

TEST_F(ContextMenuXvfbTest, ASubMenuOpensBesideItsEntryAndTakesTheKeys) {
  ASSERT_TRUE(OpenMenu(TPoint{60, 50}));
  ClickOnScreen(RowOnScreen(0, 2));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || LevelCount() == 2; }));
  TViewWindow* root = Levels()[0];
  TViewWindow* sub = Levels()[1];
  ASSERT_TRUE(WaitViewable(HandleOf(sub)));
  const TPoint rootAt = ScreenOriginOf(root);
  const TPoint subAt = ScreenOriginOf(sub);
  EXPECT_EQ(subAt.mX, rootAt.mX + root->ClientSize().mWidth - 1);
  EXPECT_EQ(subAt.mY + Content(1)->EntryTop(0), rootAt.mY + Content(0)->EntryTop(2));
  EXPECT_EQ(Impl(sub).KeyboardWindow(), HandleOf(mpWindow.Get()));
  // Down twice in the sub-menu, then Return: the second child.
  Stroke(XK_Down);
  Stroke(XK_Down);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Content(1)->HighlightedIndex() == 1; }));
  EXPECT_EQ(Content(0)->HighlightedIndex(), 2);  // the parent's row stays lit
  root->Redraw();
  sub->Redraw();
  auto* rootSurface = dynamic_cast<TMemorySurface*>(root->Surface());
  auto* subSurface = dynamic_cast<TMemorySurface*>(sub->Surface());
  if (rootSurface && subSurface) {
    const std::string path =
        VelmoraTest::TempRoot() + "/views-screenshots/" + mShotPrefix + "sub-menu.png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const TSurfaceSize rootSize = root->ClientSize();
    const TSurfaceSize subSize = sub->ClientSize();
    ViewTest::WritePng(
        path,
        Composite(*rootSurface, TRect{rootAt.mX, rootAt.mY, rootSize.mWidth, rootSize.mHeight},
                  *subSurface, TRect{subAt.mX, subAt.mY, subSize.mWidth, subSize.mHeight}));
  }
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpDocument->mCount.Value() == 200; }));
  EXPECT_EQ(LevelCount(), 0u);
}

TEST_F(ContextMenuXvfbTest, AnOutsideClickAndEscapeCloseTheMenuWithoutAChoice) {
  ASSERT_TRUE(OpenMenu(TPoint{60, 50}));
  ClickOnScreen(RowOnScreen(0, 2));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || LevelCount() == 2; }));
  // A click on the window below closes the whole chain.
  ClickOnScreen(TPoint{mOrigin.mX + 350, mOrigin.mY + 260});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || LevelCount() == 0; }));

  ASSERT_TRUE(OpenMenu(TPoint{200, 120}));
  Stroke(XK_Down);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Content(0)->HighlightedIndex() == 0; }));
  Stroke(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || LevelCount() == 0; }));
  EXPECT_EQ(mpDocument->mCount.Value(), 0);
  EXPECT_FALSE(mpDocument->CanUndo());
}

}  // namespace

}  // namespace velmora
