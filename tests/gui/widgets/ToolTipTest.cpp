/*
 * Checks when tooltips appear and close, how they are sized and placed, and how one is drawn. Most
 * tests run on a clock, a monitor and a "window under the mouse" that live in static variables,
 * reached through plain functions the widgets call back. A test moves the pointer, then sends
 * new-frame events that advance the clock, and reads the text of the tooltip shown. Others build
 * the tooltip window directly, without pointer or delay, and must destroy it themselves. The
 * gallery test at the end paints a tooltip into a memory surface and inspects its pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/widgets/MouseEventHandler.h"
#include "gui/widgets/MultilineTextView.h"
#include "gui/widgets/ToolTip.h"
#include "gui/widgets/Widgets.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DialogTest::TDialogRig;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Returns a reference so that tests can advance the time, while the hook given to the event target
// stays a plain function without state. The value outlives a test, so the fixture's constructor
// sets it back to 10000.
uint64_t& ToolTipNow() {
  static uint64_t now = 0;
  return now;
}
uint64_t ToolTipClock() { return ToolTipNow(); }

// Holds a raw pointer to whatever window a test declares to be under the mouse. Null stands for
// none of the program's windows.
TWindow*& ToolTipWindowUnder() {
  static TWindow* window = nullptr;
  return window;
}
TWindow* FindToolTipWindowUnder() { return ToolTipWindowUnder(); }

TRect& MonitorOfTest() {
  static TRect monitor{0, 0, 1920, 1080};
  return monitor;
}
TRect MonitorRectOfTest(const TPoint&) { return MonitorOfTest(); }
// The work area is the monitor less 40 pixels at the bottom: 1920 x 1080 becomes 1920 x 1040. It
// follows a test's change of the monitor because it is worked out on each call.
TRect WorkAreaOfTest(const TPoint&) {
  TRect area = MonitorOfTest();
  area.mHeight -= 40;
  return area;
}

// Does nothing when called; its presence alone gives a control a key binding while its key stays
// empty.
void NoKeyBound(bool, bool) {}

// A control with a tooltip that takes the capture on a press.
class TTipControl : public ViewsTest::TProbe<TControl> {
 public:
  using TProbe::TProbe;
};

// The dialogs' rig (DejaVu Sans for every role) with the widgets started,
// the test's clock and monitor, and a focused 300 x 200 main window at
// (100, 100) on the screen, which is the window under the mouse; "a" and
// "b" are controls with tooltips.
class ToolTipTest : public testing::Test {
 protected:
  // The preferences exist before the widgets start, and the destructor takes them down only after
  // the widgets have stopped. The statics are set again here because an earlier test may have left
  // another time, monitor or window in them.
  ToolTipTest() {
    ToolTipNow() = 10000;
    TGuiEventTarget::SetClock(&ToolTipClock);
    TBaseViewsPrefs::Create(false);
    StartWidgets();
    TScreenGeometry geometry;
    geometry.mpMonitorWorkAreaAt = &WorkAreaOfTest;
    geometry.mpMonitorRectAt = &MonitorRectOfTest;
    SetScreenGeometry(geometry);
    MonitorOfTest() = TRect{0, 0, 1920, 1080};
    mpWindow = mRig.Window(kMainWindowKind);
    Platform().SetClientSize(TSurfaceSize{300, 200});
    Platform().SetClientPosition(TPoint{100, 100});
    Platform().mFocus = true;
    mpFrame = mRig.FrameIn(*mpWindow);
    mpA = mRig.Add<TTipControl>(mpFrame.Get(), "a", TRect{10, 10, 50, 30});
    mpA->SetToolTip(Text("Cutoff frequency"));
    mpA->mSetup.mWantsCapture = true;
    mpB = mRig.Add<TTipControl>(mpFrame.Get(), "b", TRect{100, 10, 50, 30});
    mpB->SetToolTip(Text("Resonance"));
    ToolTipWindowUnder() = mpWindow.Get();
    SetWindowUnderMouseFinder(&FindToolTipWindowUnder);
  }
  ~ToolTipTest() override {
    // The tooltip is closed first, while its parent window and the views it points to still live.
    // The finder is taken out before the main window goes, since it would hand out a raw pointer
    // to it.
    CloseShownToolTip();
    ReleaseMouseCapture(0, 0, 0);
    SetWindowUnderMouseFinder(nullptr);
    mpWindow->SetMainFrameView(nullptr);
    StopWidgets();
    TBaseViewsPrefs::Destroy();
    TGuiEventTarget::SetClock(nullptr);
  }

  // The window's own test implementation, with its focus and client area. It is not the same as
  // mRig.Platform(), which holds the pointer position and the buttons held down.
  WindowTest::TTestWindowImpl& Platform() const {
    return *static_cast<WindowTest::TTestWindowImpl*>(mpWindow->Impl());
  }
  // A mouse event at the window point; the pointer on the screen follows.
  void Mouse(TMouseAction action, const TPoint& at) {
    // The client area starts at (100, 100) on the screen, so the window point (20, 20) puts the
    // pointer at (120, 120). Both have to agree, since an event carries the window point while a
    // tooltip is placed by the screen position.
    mRig.Platform().mMousePosition = TPoint{100 + at.mX, 100 + at.mY};
    TDialogRig::Mouse(action, mpWindow.Get(), false, at);
  }
  // The clock moves before the event goes out, so whoever handles the frame already sees the new
  // time.
  void Frame(uint64_t afterMs = 16) {
    ToolTipNow() += afterMs;
    TDialogRig::Send(new TBeginOfNewFrameEvent());
  }
  // Frames until the milliseconds passed.
  void Frames(uint64_t ms) {
    // Time passes in whole frames of 16 ms and is rounded up: 700 ms takes 44 frames and really
    // lasts 704 ms, while 800 ms is exactly 50 frames.
    for (uint64_t passed = 0; passed < ms; passed += 16) Frame();
  }
  // Gives "none" when no tooltip is shown, so a single text comparison covers both whether one is
  // shown and which one.
  static std::string ShownText() {
    const TToolTipWindow* shown = TToolTipWindow::Shown();
    return shown ? Utf8(shown->Text()) : std::string("none");
  }
  // The cast is to a reference, so a handler of another type throws std::bad_cast instead of
  // yielding null.
  TMouseEventHandler& MouseHandler() const {
    return *dynamic_cast<TMouseEventHandler*>(mpWindow->MouseEventHandler());
  }

  TDialogRig mRig;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TTipControl> mpA;
  TPtr<TTipControl> mpB;
};

TEST_F(ToolTipTest, ShowsAfterRestAtOnceWithinTheNextSpanAndClosesOnAPress) {
  Mouse(kMouseMove, {20, 20});
  // After 704 ms there is still no tooltip, and after four more frames, at 768 ms, there is one;
  // the rest time lies between the two.
  Frames(700);
  EXPECT_EQ(ShownText(), "none");
  Frames(64);
  EXPECT_EQ(ShownText(), "Cutoff frequency");
  // Onto b: the move closes a's, the next frame shows b's at once.
  Mouse(kMouseMove, {110, 20});
  EXPECT_EQ(ShownText(), "none");
  Frame();
  EXPECT_EQ(ShownText(), "Resonance");
  // Off the views the tooltip goes; back on a later than 250 ms it waits.
  Mouse(kMouseMove, {250, 150});
  EXPECT_EQ(ShownText(), "none");
  // Lasts 304 ms, just beyond the span in which the next tooltip comes at once.
  Frames(300);
  Mouse(kMouseMove, {20, 20});
  Frame();
  EXPECT_EQ(ShownText(), "none");
  Frames(800);
  EXPECT_EQ(ShownText(), "Cutoff frequency");
  // Pressing the view closes its tooltip, and none comes while pressed.
  mRig.Platform().mButtonsDown = 1 << kMouseButtonLeft;
  // Mouse() sends only the event, so the held button is set separately in mButtonsDown and has to
  // be cleared again at the end.
  Mouse(kMouseLeftDown, {20, 20});
  // Closing the tooltip's window left the press its capture.
  EXPECT_TRUE(HoldsMouseCapture(mpA.Get()));
  EXPECT_EQ(ShownText(), "none");
  // Longer than the rest time that brought the tooltip up before, so its absence here is due to
  // the press.
  Frames(1000);
  EXPECT_EQ(ShownText(), "none");
  mRig.Platform().mButtonsDown = 0;
}

// A host's window around an editor sends the editor no move when the
// pointer goes over to it: the next frame closes the tooltip all the same.
TEST_F(ToolTipTest, ThePointerLeavingForAnotherWindowClosesTheTooltipWithoutAMove) {
  Mouse(kMouseMove, {20, 20});
  Frames(800);
  ASSERT_EQ(ShownText(), "Cutoff frequency");
  // Over the tooltip itself it stays.
  ToolTipWindowUnder() = TToolTipWindow::Shown();
  Frames(100);
  EXPECT_EQ(ShownText(), "Cutoff frequency");
  const TPtr<TViewWindow> other = mRig.Window(kMainWindowKind);
  for (TWindow* elsewhere : {static_cast<TWindow*>(nullptr), static_cast<TWindow*>(other.Get())}) {
    // Each round brings the pointer back and waits for the tooltip again, so the close that
    // follows starts from a tooltip that is really shown.
    ToolTipWindowUnder() = mpWindow.Get();
    Mouse(kMouseMove, {20, 20});
    Frames(800);
    ASSERT_EQ(ShownText(), "Cutoff frequency");
    ToolTipWindowUnder() = elsewhere;
    Frame();
    EXPECT_EQ(ShownText(), "none") << (elsewhere ? "another window" : "no window of ours");
    // The last move the window received was still over the control, yet resting there must not
    // bring the tooltip back while the pointer is elsewhere.
    Frames(1000);
    EXPECT_EQ(ShownText(), "none");
  }
}

TEST_F(ToolTipTest, NoneShowsWhenTheyAreSwitchedOffOrTheWindowLacksTheFocus) {
  struct TCase {
    const char* mName;
    bool mShowTooltips;
    bool mFocus;
    bool mUnderMouse;
    std::string mShown;
  };
  // The first row shows that the setup does produce a tooltip; each later row changes a single
  // condition, which alone must keep it away.
  const TCase cases[] = {
      {"shown", true, true, true, "Cutoff frequency"},
      {"switched off", false, true, true, "none"},
      {"no focus", true, false, true, "none"},
      {"another window under the mouse", true, true, false, "none"},
  };
  for (const TCase& c : cases) {
    TBaseViewsPrefs::Instance()->mShowTooltips = c.mShowTooltips;
    Platform().mFocus = c.mFocus;
    ToolTipWindowUnder() = c.mUnderMouse ? mpWindow.Get() : nullptr;
    Mouse(kMouseMove, {20, 20});
    Frames(800);
    EXPECT_EQ(ShownText(), c.mShown) << c.mName;
    // Only the first row leaves a tooltip to close. The move to a point off both controls makes
    // the next row enter the control afresh.
    CloseShownToolTip();
    Mouse(kMouseMove, {250, 150});
  }
}

TEST_F(ToolTipTest, TheTextWrapsAtAThirdOfTheMonitorAndAt420Pixels) {
  struct TCase {
    int32_t mMonitorWidth;
    int32_t mWrap;
  };
  // The smaller of 420 and a third of the monitor's width, rounded down: 1920 / 3 = 640 gives 420,
  // 1024 / 3 gives 341 and 900 / 3 gives 300.
  const TCase cases[] = {{1920, 420}, {1024, 341}, {900, 300}};
  std::string text;
  // Forty words are enough to need more than three lines at the widest wrap, which the height
  // check below relies on.
  for (int word = 0; word < 40; ++word) text += "word" + std::to_string(word) + " ";
  mpA->SetToolTip(Text(text));
  for (const TCase& c : cases) {
    MonitorOfTest() = TRect{0, 0, c.mMonitorWidth, 800};
    EXPECT_EQ(TToolTipMainFrameView::WrapWidthAt(TPoint{10, 10}), c.mWrap);
    const TPtr<TToolTipWindow> window(new TToolTipWindow(mpA.Get()));
    auto* content = dynamic_cast<TToolTipMainFrameView*>(window->MainFrameView());
    ASSERT_NE(content, nullptr);
    // As the text view fits the text at the wrap width by itself.
    const TPtr<TMultilineTextView> fitted(new TMultilineTextView());
    fitted->SetTextAndFit(Text(text), c.mWrap);
    EXPECT_EQ(content->TextView()->Size(), fitted->Size()) << c.mMonitorWidth;
    EXPECT_LE(content->Width(), c.mWrap + 26) << c.mMonitorWidth;
    EXPECT_GT(content->Height(), 3 * 14) << c.mMonitorWidth;
    EXPECT_EQ(window->ClientSize(), content->Size());
    // The local pointer keeps only the object; the window itself has to be closed by hand, or it
    // would remain the shown tooltip when the row ends.
    window->Destroy();
  }
}

TEST_F(ToolTipTest, AKeyBoundControlAddsItsKeyLine) {
  // The key line of a control bound to no key reads "[noKey]". Its width is the text plus 8, the
  // same extra as for a real key below.
  const int32_t noKeyWidth = TextWidthInRole(Text("[noKey]"), TFontRole::kStandard) + 8;
  struct TCase {
    const char* mName;
    bool mHandler;
    TKeyboardKey mKey;
  };
  // A handler without a key and a key without a handler are both covered, as either one brings the
  // key line.
  const TCase cases[] = {
      {"no binding", false, TKeyboardKey(kKeyCodeNone, kKeyModifierNone)},
      {"bound to no key", true, TKeyboardKey(kKeyCodeNone, kKeyModifierNone)},
      {"own key", false, TKeyboardKey(kKeyCodeA, kKeyModifierControl | kKeyModifierShift)},
  };
  mpA->SetToolTip(Text("Go"));
  for (const TCase& c : cases) {
    mpA->SetKeyBindingHandler(c.mHandler ? TKeyBindingHandler(&NoKeyBound) : TKeyBindingHandler());
    mpA->SetKey(c.mKey);
    const TPtr<TToolTipWindow> window(new TToolTipWindow(mpA.Get()));
    auto* content = dynamic_cast<TToolTipMainFrameView*>(window->MainFrameView());
    const TSurfaceSize text = content->TextView()->Size();
    // The expected size follows the control's own answers about its binding. Without a binding the
    // content is exactly the text; with one it grows by 14 in height and is as wide as the wider
    // of text and key line.
    if (!mpA->HasKeyBinding()) {
      EXPECT_EQ(content->Size(), text) << c.mName;
    } else if (mpA->BoundKey().KeyCode() == kKeyCodeNone) {
      EXPECT_EQ(content->Size(),
                (TSurfaceSize{std::max(text.mWidth, noKeyWidth), text.mHeight + 14}))
          << c.mName;
    } else {
      const int32_t keyLine = mpA->KeyNameWidth() + mpA->ModifierIconsWidth() + 8;
      // Makes sure that the modifiers really contribute to the width, so the sum above is tested
      // with icons in it.
      EXPECT_GT(mpA->ModifierIconsWidth(), 0);
      EXPECT_EQ(content->Size(), (TSurfaceSize{std::max(text.mWidth, keyLine), text.mHeight + 14}))
          << c.mName;
    }
    window->Destroy();
  }
}

TEST_F(ToolTipTest, NearTheBottomRightItGoesAboveThePointerAgainstTheWorkAreasEdge) {
  struct TCase {
    const char* mName;
    TPoint mPointer;
    bool mAbove;
    bool mAgainstRight;
  };
  // The work area is 1920 x 1040.
  const TCase cases[] = {
      {"free", {400, 300}, false, false},
      {"bottom right", {1910, 1030}, true, true},
      {"right", {1910, 300}, false, true},
      {"bottom", {400, 1030}, true, false},
  };
  for (const TCase& c : cases) {
    // No event is sent: the tooltip takes the pointer's screen position while it is being
    // constructed.
    mRig.Platform().mMousePosition = c.mPointer;
    const TPtr<TToolTipWindow> window(new TToolTipWindow(mpB.Get()));
    const TSurfaceSize size = window->MainFrameView()->Size();
    const TPoint at = window->ClientPosition();
    // The normal place is 6 right of and 18 below the pointer: (400, 300) gives (406, 318). From x
    // 1910 only 4 pixels would remain, so the right edge is put at 1920. From y 1030 the top would
    // be at 1048, past the work area's 1040, so the tooltip's bottom sits at the pointer instead.
    // The two directions are decided separately.
    EXPECT_EQ(at.mX, c.mAgainstRight ? 1920 - size.mWidth : c.mPointer.mX + 6) << c.mName;
    EXPECT_EQ(at.mY, c.mAbove ? c.mPointer.mY - size.mHeight : c.mPointer.mY + 18) << c.mName;
    window->Destroy();
  }
}

TEST_F(ToolTipTest, ASecondTooltipDestroysTheFirstAndNeitherTakesTheKeyboard) {
  const TPtr<TToolTipWindow> first(new TToolTipWindow(mpA.Get()));
  EXPECT_TRUE(first->ForwardsKeysToParent());
  EXPECT_EQ(first->WindowKind(), kTooltipWindowKind);
  EXPECT_EQ(first->ParentWindow(), mpWindow.Get());
  EXPECT_TRUE(first->IsVisible());
  EXPECT_EQ(TToolTipWindow::Shown(), first.Get());
  const TPtr<TToolTipWindow> second(new TToolTipWindow(mpB.Get()));
  // Only the window behind the first tooltip is gone; the object lives on through the test's
  // pointer and can still be asked.
  EXPECT_FALSE(first->HasHandle());
  EXPECT_EQ(TToolTipWindow::Instance(), second.Get());
  EXPECT_EQ(TToolTipWindow::Shown(), second.Get());
  EXPECT_TRUE(Platform().HasSystemFocus());
}

TEST_F(ToolTipTest, ATooltipWhoseViewDiedStaysEmptyUntilTheHandlerClosesIt) {
  Mouse(kMouseMove, {110, 20});
  Frames(800);
  ASSERT_EQ(ShownText(), "Resonance");
  // A raw pointer, good only while the tooltip is open. It is not used after the frame below,
  // which closes it.
  TToolTipWindow* shown = TToolTipWindow::Shown();
  // The frame and the fixture both hold the control, so both have to let go before it dies.
  mpFrame->RemoveChild(mpB.Get());
  mpB = nullptr;
  EXPECT_EQ(shown->View(), nullptr);
  EXPECT_EQ(TToolTipWindow::Shown(), shown);
  // Retargeted to nothing, it shows no text.
  shown->Retarget(nullptr);
  EXPECT_TRUE(dynamic_cast<TToolTipMainFrameView*>(shown->MainFrameView())->Text().IsEmpty());
  Frame();
  EXPECT_EQ(ShownText(), "none");
}

TEST_F(ToolTipTest, AnIdleFramesTooltipCheckAllocatesNothing) {
  Mouse(kMouseMove, {20, 20});
  Frames(800);
  ASSERT_EQ(ShownText(), "Cutoff frequency");
  // Made before the count starts and passed straight to the handler, because Frame() creates a new
  // event on each call and would be counted too. The tooltip is already up, so what showing it
  // allocates is past as well.
  const TPtr<TApplicationEvent> frame(new TBeginOfNewFrameEvent());
  TMouseEventHandler& mouse = MouseHandler();
  const uint64_t before = AllocationCounter::ThreadCount();
  for (int i = 0; i < 10; ++i) {
    ToolTipNow() += 16;
    mouse.HandleApplicationEvent(*frame);
  }
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
  EXPECT_EQ(ShownText(), "Cutoff frequency");
}

TEST_F(ToolTipTest, ClosingATooltipKeepsTheDragOfTheWindowBelow) {
  // The tooltip belongs to b and the drag to a, in the same main window, so closing the one has to
  // leave the other running.
  const TPtr<TToolTipWindow> window(new TToolTipWindow(mpB.Get()));
  const TPtr<TDragContent> content(
      new TDragContent(mpA.Get(), Text("Text"), TDragContent::TDragImages()));
  SetDragContent(content.Get());
  CloseShownToolTip();
  EXPECT_FALSE(window->HasHandle());
  EXPECT_TRUE(IsDragging());
  // Ends the drag while its content still exists, before the locals and the fixture go.
  CancelDrag();
}

// ---- how it looks

class ToolTipGalleryTest : public ControlsTest::ControlsFixture {
 protected:
  // The keyboard translator is created for each test and destroyed after it, as the tooltip drawn
  // here carries a key's name.
  ToolTipGalleryTest() { TKeyboardTranslator::Create(false); }
  ~ToolTipGalleryTest() override { TKeyboardTranslator::Destroy(); }
  ControlsTest::TScopedFonts mFonts;
};

TEST_F(ToolTipGalleryTest, DrawsATooltipWithItsKeyLine) {
  const TPtr<TControl> control(new TControl());
  control->SetSize(40, 20);
  control->SetToolTip(
      Text("Adds a new sample slot after the selected one and names it "
           "after the file it loads"));
  // Thirteen places after A is N, the letter looked for in the key line below.
  control->SetKey(TKeyboardKey(kKeyCodeA + 13, kKeyModifierControl | kKeyModifierShift));
  mpFrame->AddChild(control);
  const TPtr<TToolTipWindow> window(new TToolTipWindow(control.Get()));
  TMainFrameView* content = window->MainFrameView();
  const TSurfaceSize size = content->Size();
  EXPECT_GT(size.mHeight, content->Children()[0]->Height());
  EXPECT_GT(control->KeyNameWidth(), 2);
  const TPtr<TMemorySurface> surface =
      MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
  // The black ground marks what was not painted: the check after the painting looks at the middle
  // of the last row but one, which must no longer be black.
  surface->Fill(TColor{0, 0, 0});
  content->Invalidate();
  ViewsTest::PaintInto(*content, *surface);
  SkinRig::WriteScreenshot(*surface, "tooltip-with-key");
  EXPECT_EQ(surface->Pixel(TPoint{size.mWidth / 2, size.mHeight - 2}) == TColor(0, 0, 0), false);
  // Columns with ink inside the frame, over the rows first to last.
  const TColor back = MainThemeColor(TSkinColors::kToolTipBack);
  // A column has ink if one of its pixels in the given rows differs from the tooltip's background.
  // Neighbouring columns join into one run, so ink in columns 3, 4, 5 and 9 gives {3, 5} and {9,
  // 9}. The first and last columns are left out because the frame would count as ink.
  const auto inkRuns = [&](int first, int last) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 1; x < size.mWidth - 1; ++x) {
      bool ink = false;
      for (int y = first; y <= last; ++y) ink = ink || surface->Pixel(TPoint{x, y}) != back;
      if (!ink) continue;
      if (!runs.empty() && runs.back().second == x - 1) {
        runs.back().second = x;
      } else {
        runs.emplace_back(x, x);
      }
    }
    return runs;
  };
  const int textHeight = content->Children()[0]->Height();
  const auto rows = inkRuns(1, textHeight - 3);
  // "[", the key name "N" and "]".
  const auto keyLine = inkRuns(textHeight, size.mHeight - 2);
  ASSERT_FALSE(rows.empty());
  // Has to stop the test on failure, since the lines below index all three runs.
  ASSERT_EQ(keyLine.size(), 3u);
  // The bracket starts at the left edge of the text above it, give or take one column.
  EXPECT_LE(std::abs(keyLine[0].first - rows[0].first), 1);
  // The key name has the same gap to either bracket.
  EXPECT_EQ(keyLine[1].first - keyLine[0].second, keyLine[2].first - keyLine[1].second);
  window->Destroy();
}

}  // namespace

}  // namespace velmora
