#include <gtest/gtest.h>

#include <string>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/PopupListView.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// What the menu chooses: one undoable index.
class TChoiceDocument : public TDocumentRoot {
 public:
  TChoiceDocument() {
    AddMember(&mChoice, u"Choice", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mChoice{1};
};

// A window of 240 x 80 in the theme with a popup menu of five waveforms on
// the document's choice, the screen's real work area deciding where its
// popup goes.
class PopUpMenuXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpDocument = new TChoiceDocument();
    OpenThemedWindow(TSurfaceSize{240, 80}, mpDocument.Get(), true);
    mpMenu = new TPopUpMenu(&mpDocument->mChoice);
    mpMenu->SetEntries(Texts());
    mpMenu->SetPosition(20, 20);
    mpMenu->SetSize(120, 18);
    mpMenu->SetSelectHandler([this](bool right) { mChoices += right ? "R" : "L"; });
    mpFrame->AddChild(mpMenu);
    mShotPrefix = "popup-";
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    MoveTo(230, 70);
    // The keyboard takes its target at the first poll, forgetting what
    // came before.
    Pump();
  }
  void TearDown() override {
    mpMenu.Reset();
    CloseThemedWindow();
  }

  static TStringList Texts() {
    TStringList names;
    for (const char* name : {"Sine", "Saw", "Square", "Triangle", "Noise"}) {
      names.Append(VelmoraTest::Text(name));
    }
    return names;
  }
  bool OpenByClick() { return OpenPopUp(*mpMenu); }
  bool WaitClosed() {
    return WaitUntil([&] { return Pump() || !mpMenu->IsPopupOpen(); });
  }
  TPoint RowPoint(int32_t row) const { return PopUpRowPoint(*mpMenu, row); }
  TPopupListView* List() const {
    auto* frame = dynamic_cast<TPopupMainFrameView*>(mpMenu->PopupWindow()->MainFrameView());
    return frame ? frame->List() : nullptr;
  }

  SkinRig::TImageFilePort mPort;
  TPtr<TChoiceDocument> mpDocument;
  TPtr<TPopUpMenu> mpMenu;
  std::string mChoices;
};

TEST_F(PopUpMenuXvfbTest, TheListIsAnOverrideRedirectPopupThatHoldsTheKeyboard) {
  Screenshot("closed");
  ASSERT_TRUE(OpenByClick());
  TViewWindow* popup = mpMenu->PopupWindow();
  EXPECT_EQ(popup->WindowKind(), kPopupWindowKind);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(XDisplay(), HandleOf(popup), &attributes));
  EXPECT_NE(attributes.override_redirect, 0);
  // Right below the control, one pixel in from its edges.
  EXPECT_EQ(ScreenOriginOf(popup), (TPoint{mOrigin.mX + 21, mOrigin.mY + 38}));
  EXPECT_EQ(popup->ClientSize(), (TSurfaceSize{118, 5 * 16}));
  EXPECT_TRUE(popup->HasSystemFocus());
  // Keys reach the list while it is open.
  ASSERT_EQ(List()->SelectedIndex(), 1);
  Stroke(XK_Down);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || List()->SelectedIndex() == 2; }));
  Stroke(XK_Return);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(mpDocument->mChoice.Value(), 2);
  EXPECT_EQ(mChoices, "L");
  // The choice is one undo step.
  ASSERT_TRUE(mpDocument->CanUndo());
  mpDocument->Undo();
  EXPECT_EQ(mpDocument->mChoice.Value(), 1);
  EXPECT_FALSE(mpDocument->CanUndo());
  // Back with the main window: its keys are its own again.
  EXPECT_TRUE(WaitUntil([&] { return Pump() || mpWindow->HasSystemFocus(); }));
}

TEST_F(PopUpMenuXvfbTest, AClickOnARowChoosesItAndTheHoveredRowShowsTheSelectionColours) {
  ASSERT_TRUE(OpenByClick());
  MoveTo(RowPoint(3));
  ASSERT_TRUE(WaitUntil([&] { return List()->SelectedIndex() == 3; }));
  TMemorySurface* shot = WindowScreenshot(*mpMenu->PopupWindow(), "popup-open-hover");
  ASSERT_TRUE(shot);
  // The hovered row in the selection colours, the current one on the
  // value-box background.
  const int32_t x = mpMenu->PopupWindow()->ClientSize().mWidth - 4;
  EXPECT_EQ(shot->Pixel(TPoint{x, 3 * 16 + 8}), MainThemeColor(TSkinColors::kSelectionBack));
  EXPECT_EQ(shot->Pixel(TPoint{x, 1 * 16 + 8}), MainThemeColor(TSkinColors::kValueBoxBack));
  bool selectionText = false;
  for (int32_t px = 0; px < 60 && !selectionText; ++px) {
    for (int32_t py = 3 * 16; py < 4 * 16 && !selectionText; ++py) {
      selectionText = shot->Pixel(TPoint{px, py}) == MainThemeColor(TSkinColors::kSelectionFont);
    }
  }
  EXPECT_TRUE(selectionText);
  Click(RowPoint(3));
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(mpDocument->mChoice.Value(), 3);
  EXPECT_EQ(mChoices, "L");
  Screenshot("closed-chosen");
}

TEST_F(PopUpMenuXvfbTest, AHundredEntriesScrollAndTypingFiltersThem) {
  TStringList names;
  for (int i = 0; i < 100; ++i) names.Append(VelmoraTest::Text("Preset " + std::to_string(i)));
  mpMenu->SetEntries(names);
  mpMenu->EnablePopupSearch();
  ASSERT_TRUE(OpenByClick());
  TViewWindow* popup = mpMenu->PopupWindow();
  // The rows that fit below the control on the screen, and the search row.
  const TRect area = MonitorWorkAreaAt(mOrigin);
  const int32_t top = mOrigin.mY + 20;
  const int32_t rows = (area.mY + area.mHeight - top - 18) / 16 - 1;
  EXPECT_EQ(popup->ClientSize().mHeight, rows * 16 + 18);
  EXPECT_FALSE(List()->ScrollBar()->IsInactive());
  EXPECT_TRUE(List()->IsSearchFieldShown());
  WindowScreenshot(*popup, "popup-open-search");
  // Typed into the search field: the rows filter, and the match chosen by
  // the keyboard is its entry.
  Stroke(XK_9);
  Stroke(XK_9);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || List()->ItemCount() == 1; }));
  EXPECT_EQ(List()->ItemText(0), VelmoraTest::Text("Preset 99"));
  WindowScreenshot(*popup, "popup-open-filtered");
  Stroke(XK_Return);  // leaves the field for the list
  Stroke(XK_Down);
  Stroke(XK_Return);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(mpDocument->mChoice.Value(), 99);
}

TEST_F(PopUpMenuXvfbTest, AnOutsideClickAndEscapeCloseWithoutAChoice) {
  ASSERT_TRUE(OpenByClick());
  Click(TPoint{220, 70});
  ASSERT_TRUE(WaitClosed());
  ASSERT_TRUE(OpenByClick());
  Stroke(XK_Down);
  Stroke(XK_Escape);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(mpDocument->mChoice.Value(), 1);
  EXPECT_EQ(mChoices, "");
  EXPECT_FALSE(mpDocument->CanUndo());
}

}  // namespace

}  // namespace velmora
