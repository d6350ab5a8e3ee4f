/*
 * Drags, double-clicks and types into value boxes in a window on an X display and checks the
 * values, undo steps, cursor and pointer that result; two further tests work on screenshots of
 * boxes and switches. The fixture creates the preferences, then the document, then the window.
 * Each test adds its widgets to the frame and then calls Show. The drag and typing tests clear the
 * undo history before they act, so a step found afterwards comes from the widget. Events are sent
 * one at a time with a frame after each, because the drags count steps per event.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/TextField.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/HandlersTestSupport.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "gui/widgets/Widgets.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using WidgetsXvfbTest::TWidgetsWindowFixture;

// A key code as Key takes it, not a keysym: the left Control key in the evdev numbering.
constexpr int kXKeyControlLeft = 37;

// A number and a level that record undo steps.
class TBoxDocument : public TDocumentRoot {
 public:
  TBoxDocument() {
    // The undoable flag is what lets the tests take a widget's edit back through the document.
    AddMember(&mNumber, u"Number", kMemberWritten | kMemberUndoable);
    AddMember(&mLevel, u"Level", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mNumber;
  TObservableBaseType<float> mLevel;
};

// A main window of 420 x 160 at (100, 100) on the widgets' handlers with
// the real pointer and keyboard, the base views' preferences (pointer
// warping off unless a test turns it on) and a document.
class ValueBoxXvfbTest : public TWidgetsWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    TBaseViewsPrefs::Create(false);
    // With warping on, the pointer would jump back during a drag, and the moves that add up from
    // the last point would no longer hold.
    TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = false;
    mpDocument = new TBoxDocument();
    StartWindow(TSurfaceSize{420, 160}, mpDocument.Get(), "valuebox-");
  }
  void TearDown() override {
    // gtest calls TearDown after a skipped SetUp too, when there is neither a window nor
    // preferences to take down.
    if (!HasDisplay()) return;
    ReleaseMouseCapture(0, 0, 0);
    // A failed assertion can end a test with Control or a button still held. The X server would
    // keep them down for the next test, so they are released here in any case.
    Key(kXKeyControlLeft, false);
    for (const int button : {1, 3}) Button(button, false);
    StopWindow();
    TBaseViewsPrefs::Destroy();
  }
  // Parks the pointer near the lower right corner, away from the widgets, so that none of them is
  // drawn or handled as being under it.
  void Show() { ShowWithPointerAt(TPoint{410, 150}); }
  template <typename T>
  TPtr<TValueBox<T>> AddBox(TValue<T>& value, const TRange<T>& range, const TPoint& at,
                            bool decimal = true) {
    const TPtr<TValueBox<T>> box(new TValueBox<T>(value, range, decimal));
    box->SetPosition(at.mX, at.mY);
    // The frame keeps the box as its child, so a caller that has no more to do with it may drop
    // the returned pointer.
    mpFrame->AddChild(box);
    return box;
  }
  // The middle of the box's text area, in window coordinates.
  template <typename T>
  static TPoint TextPoint(const TValueBox<T>& box) {
    // Measured on the dragger, the part that takes drags and double-clicks, not on the whole box.
    const TRect rect = box.Dragger().AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  void Press(int button, const TPoint& at) {
    MoveTo(at);
    // The frame between the move and the button lets the widgets find the pointer over the box
    // before the press arrives.
    Frame(0);
    Button(button, true);
    Frame(0);
  }
  // Lets go wherever the pointer is at that time; a release does not move it.
  void Release(int button) {
    Button(button, false);
    Frame(0);
  }
  // The pointer on the screen as the server has it, once our warps reached it.
  TPoint SettledPointerOnScreen() {
    Settle();
    return PointerOnScreen();
  }
  // Clears the history with the value set.
  void StartHistoryAt(int number, float level = 0.0f) {
    mpDocument->mNumber = number;
    mpDocument->mLevel = level;
    // Setting undoable members may itself be recorded; clearing afterwards makes the given values
    // the state that a later Undo returns to.
    mpDocument->ClearUndoHistory();
  }

  TPtr<TBoxDocument> mpDocument;
};

TEST_F(ValueBoxXvfbTest, RealDragsStepOncePerEventPastTwoPixelsAndAreOneUndoStep) {
  struct TCase {
    const char* mName;
    int mButton;
    int mStart;
    std::vector<int> mMoves;  // upwards, from the last point
    std::vector<int> mAfter;
  };
  // Button 1 steps by 1 and button 3 by 10. From 50, two pixels do nothing, the third gives 51,
  // five at once give 52, and four down give 51. With button 3, 43 goes to 53, which is 3 from the
  // middle and becomes 50, while the next step to 60 is too far away to snap. From 57 down, 47
  // becomes 50 as well.
  const TCase cases[] = {
      // Two pixels keep the reference point: the next pixel makes three.
      {"left", 1, 50, {2, 1, 5, -4}, {50, 51, 52, 51}},
      // Large steps snap to the middle within half a step.
      {"right up from 43", 3, 43, {4, 4}, {50, 60}},
      {"right down from 57", 3, 57, {-4}, {50}},
  };
  const TPtr<TValueBox<int>> box = AddBox(mpDocument->mNumber, TRange<int>{0, 100}, TPoint{20, 20});
  Show();
  const TPoint start = TextPoint(*box);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    StartHistoryAt(c.mStart);
    Press(c.mButton, start);
    // The press alone starts the drag, before the pointer has moved.
    ASSERT_TRUE(box->Dragger().IsDragging());
    // Without warping the cursor stays the value chooser's.
    EXPECT_EQ(ShownCursorId(), 11);
    TPoint at = start;
    std::vector<int> seen;
    for (const int up : c.mMoves) {
      // Window y grows downwards, so a move up is subtracted. The point adds up over the moves,
      // and a negative entry goes back down.
      at.mY -= up;
      MoveTo(at);
      Frame(0);
      seen.push_back(mpDocument->mNumber.Value());
    }
    // Comparing the value after each event, not just the last one, shows that a five-pixel move
    // counts as one step.
    EXPECT_EQ(seen, c.mAfter);
    Release(c.mButton);
    EXPECT_FALSE(box->Dragger().IsDragging());
    ASSERT_TRUE(mpDocument->CanUndo());
    mpDocument->Undo();
    EXPECT_EQ(mpDocument->mNumber.Value(), c.mStart);
    // One Undo has brought back the start value and nothing is left, so all the moves of the drag
    // were recorded together.
    EXPECT_FALSE(mpDocument->CanUndo());
  }
}

// Without Control three pixels add 0.01, with it 0.001: 0.5 becomes 0.501 and then, with the key
// released in mid-drag, 0.511. The modifier therefore counts per step, not once at the press.
TEST_F(ValueBoxXvfbTest, ControlHeldDragsAFloatByATenthOfItsSmallStep) {
  StartHistoryAt(0, 0.5f);
  const TPtr<TValueBox<float>> box =
      AddBox(mpDocument->mLevel, TRange<float>{0.0f, 1.0f}, TPoint{20, 20});
  Show();
  const TPoint start = TextPoint(*box);
  Key(kXKeyControlLeft, true);
  Frame(10);
  Press(1, start);
  MoveTo(start.mX, start.mY - 3);
  Frame(0);
  EXPECT_NEAR(mpDocument->mLevel.Value(), 0.501f, 1e-6f);
  Key(kXKeyControlLeft, false);
  Frame(10);
  // Six pixels from the press but three from the last step, which moved the reference point: just
  // enough for one more step.
  MoveTo(start.mX, start.mY - 6);
  Frame(0);
  EXPECT_NEAR(mpDocument->mLevel.Value(), 0.511f, 1e-6f);
  Release(1);
}

TEST_F(ValueBoxXvfbTest, WarpingHidesThePointerAndPutsItBackAtThePressPointAfterEachStep) {
  TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = true;
  StartHistoryAt(20);
  const TPtr<TValueBox<int>> box = AddBox(mpDocument->mNumber, TRange<int>{0, 100}, TPoint{20, 60});
  Show();
  const TPoint start = TextPoint(*box);
  // The server reports the pointer in screen coordinates, so the press point is shifted by the
  // window's origin before the two are compared.
  const TPoint pressOnScreen{mOrigin.mX + start.mX, mOrigin.mY + start.mY};
  Press(1, start);
  ASSERT_TRUE(box->Dragger().IsDragging());
  EXPECT_EQ(ShownCursorId(), TCursor::kEmptyCursor);
  // Each far move is one step, and the pointer is back where it was pressed.
  for (const int expected : {21, 22, 23}) {
    // The target is the same each time, yet it is a fresh move of 30 pixels, because the pointer
    // was put back after the step before.
    MoveTo(start.mX, start.mY - 30);
    Frame(0);
    EXPECT_EQ(mpDocument->mNumber.Value(), expected);
    EXPECT_EQ(SettledPointerOnScreen(), pressOnScreen);
    EXPECT_EQ(ShownCursorId(), TCursor::kEmptyCursor);
  }
  MoveTo(start.mX, start.mY + 40);
  Frame(0);
  EXPECT_EQ(mpDocument->mNumber.Value(), 22);
  Release(1);
  EXPECT_EQ(SettledPointerOnScreen(), pressOnScreen);
  // Releasing the button brings back the cursor that an unwarped drag shows throughout.
  EXPECT_EQ(ShownCursorId(), 11);
  // The whole drag is one step.
  mpDocument->Undo();
  // Four steps, three up and one down, had left 22; a single Undo goes back to 20.
  EXPECT_EQ(mpDocument->mNumber.Value(), 20);
  EXPECT_FALSE(mpDocument->CanUndo());
}

TEST_F(ValueBoxXvfbTest, ADoubleClickOpensTheTextFieldAndATypedValueIsOneClampedUndoStep) {
  struct TCase {
    std::string mTyped;
    int mExpected;
    bool mStep;
  };
  // "37" is taken as it is, "250" is limited to the upper end of the range, and "abc" is no
  // number, so 42 stays and no step is recorded.
  const TCase cases[] = {{"37", 37, true}, {"250", 100, true}, {"abc", 42, false}};
  const TPtr<TValueBox<int>> box = AddBox(mpDocument->mNumber, TRange<int>{0, 100}, TPoint{20, 20});
  Show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mTyped);
    StartHistoryAt(42);
    DoubleClick(TextPoint(*box));
    // The editor opens in response to events, so the test waits for it before it reads the text
    // field, which exists just while the text is being edited.
    ASSERT_TRUE(WaitUntil([&] { return box->Dragger().IsEditingText(); }));
    EXPECT_EQ(box->Dragger().TextField()->Text(), TString(u"42"));
    // The whole text is selected: typing replaces it.
    TypeText(c.mTyped);
    Stroke(XK_Return);
    Frame(0);
    EXPECT_FALSE(box->Dragger().IsEditingText());
    EXPECT_EQ(box->Dragger().TextField(), nullptr);
    EXPECT_EQ(mpDocument->mNumber.Value(), c.mExpected);
    EXPECT_EQ(mpDocument->CanUndo(), c.mStep);
    // Rejected input has left nothing to undo.
    if (!c.mStep) continue;
    mpDocument->Undo();
    EXPECT_EQ(mpDocument->mNumber.Value(), 42);
    EXPECT_FALSE(mpDocument->CanUndo());
  }
}

TEST_F(ValueBoxXvfbTest, ScreenshotsOfBoxesAndSwitches) {
  mpDocument->mNumber = 42;
  mpDocument->mLevel = 0.75f;
  TObservableBaseType<bool> on(true);
  TObservableBaseType<bool> off(false);
  TObservableBaseType<int> choice(2);
  TObservableBaseType<int> hexValue(171);
  AddBox(mpDocument->mNumber, TRange<int>{0, 100}, TPoint{10, 10});
  const TPtr<TValueBox<int>> disabled =
      AddBox(mpDocument->mNumber, TRange<int>{0, 100}, TPoint{80, 10});
  disabled->SetEnabled(false);
  // The last argument turns decimal display off; 171 is AB in base 16.
  AddBox(hexValue, TRange<int>{0, 255}, TPoint{150, 10}, false);
  const TPtr<TValueBox<float>> narrow =
      AddBox(mpDocument->mLevel, TRange<float>{0.0f, 100.0f}, TPoint{220, 6});
  narrow->SetSize(36, 34);
  // Shares the number with the first two boxes, and is the one opened for typing further down.
  const TPtr<TValueBox<int>> typing =
      AddBox(mpDocument->mNumber, TRange<int>{0, 100}, TPoint{10, 40});
  int x = 10;
  for (const TSwitchButtonStyle style :
       {kSwitchSideBySide, kSwitchStacked, kSwitchIconPlain, kSwitchIconNearlySquare,
        kSwitchIconRound, kSwitchIconRounded}) {
    for (TObservableBaseType<bool>* value : {&on, &off}) {
      const TPtr<TSwitchButton<bool>> sw(new TSwitchButton<bool>(*value, style));
      sw->SetPosition(x, 70);
      mpFrame->AddChild(sw);
      // Styles differ in width, so the next position follows from the switch just placed plus a
      // gap of 6 pixels.
      x += sw->Width() + 6;
    }
  }
  const TPtr<TSwitchButtonField<int>> field(new TSwitchButtonField<int>(choice, 4, false));
  field->SetPosition(10, 136);
  mpFrame->AddChild(field);
  Show();
  ASSERT_NE(Screenshot("boxes-and-switches"), nullptr);
  DoubleClick(TextPoint(*typing));
  ASSERT_TRUE(WaitUntil([&] { return typing->Dragger().IsEditingText(); }));
  TypeText("7");
  ASSERT_NE(Screenshot("typing"), nullptr);
  // Escape drops the typed "7"; the number is still the 42 from the start.
  Stroke(XK_Escape);
  Frame(0);
  EXPECT_EQ(mpDocument->mNumber.Value(), 42);
}

// Finds the pixels of each caption by comparing a screenshot with captions to one without. The
// captions must lie inside their buttons, and a stacked one must be as long as the same caption
// side by side.
TEST_F(ValueBoxXvfbTest, StackedSwitchCaptionsShowWholeInsideTheirButtons) {
  TObservableBaseType<bool> on(true);
  TObservableBaseType<bool> off(false);
  // Filled in the order side by side on and off, then stacked on and off. Index 0 thus serves as
  // the reference for the caption lengths.
  std::vector<TPtr<TSwitchButton<bool>>> switches;
  int x = 10;
  for (const TSwitchButtonStyle style : {kSwitchSideBySide, kSwitchStacked}) {
    for (TObservableBaseType<bool>* value : {&on, &off}) {
      switches.emplace_back(new TSwitchButton<bool>(*value, style));
      switches.back()->SetPosition(x, 10);
      mpFrame->AddChild(switches.back());
      x += switches.back()->Width() + 6;
    }
  }
  Show();
  const TSurfaceSize size = mClientSize;
  std::vector<TColor> captioned;
  const TMemorySurface* surface = Screenshot("switch-captions");
  ASSERT_NE(surface, nullptr);
  for (int y = 0; y < size.mHeight; ++y) {
    // Copied row by row because both images are needed at once later: pixel (x, y) is at y * width
    // + x.
    for (int px = 0; px < size.mWidth; ++px) captioned.push_back(surface->Pixel(TPoint{px, y}));
  }
  for (const TPtr<TSwitchButton<bool>>& sw : switches) sw->SetTexts(TString(), TString());
  surface = Screenshot("switch-captions-cleared");
  ASSERT_NE(surface, nullptr);
  // The caption's ink: what clearing the captions changed.
  const auto inkBox = [&](const TButton& button) {
    const TRect rect = button.AbsoluteRect();
    // The bounds start inverted, beyond the far edges and at -1, so the first differing pixel sets
    // all four.
    int left = rect.mX + rect.mWidth, right = -1, top = rect.mY + rect.mHeight, bottom = -1;
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int px = rect.mX; px < rect.mX + rect.mWidth; ++px) {
        if (captioned[y * size.mWidth + px] == surface->Pixel(TPoint{px, y})) continue;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // Both ends belong to the ink, hence the + 1: pixels 12 to 20 are 9 wide.
    return TRect{left, top, right - left + 1, bottom - top + 1};
  };
  for (size_t i = 0; i < switches.size(); ++i) {
    for (const bool onButton : {true, false}) {
      const TButton& button = onButton ? switches[i]->OnButton() : switches[i]->OffButton();
      const TRect ink = inkBox(button);
      // Inside the frame, with a pixel to spare.
      const TRect room = ShrunkRect(button.AbsoluteRect(), 3);
      // The ink must keep 3 pixels from the button's edge on all four sides.
      EXPECT_GE(ink.mX, room.mX) << i << onButton;
      EXPECT_GE(ink.mY, room.mY) << i << onButton;
      EXPECT_LE(ink.mX + ink.mWidth, room.mX + room.mWidth) << i << onButton;
      EXPECT_LE(ink.mY + ink.mHeight, room.mY + room.mHeight) << i << onButton;
      // As long as the side-by-side caption: nothing cut off.
      const TButton& wide = onButton ? switches[0]->OnButton() : switches[0]->OffButton();
      // Stacked captions run vertically, so their length is the height of the ink, compared with
      // the width of the horizontal one.
      const int32_t length = switches[i]->Style() == kSwitchStacked ? ink.mHeight : ink.mWidth;
      EXPECT_EQ(length, inkBox(wide).mWidth) << i << onButton;
    }
  }
}

}  // namespace

}  // namespace velmora
