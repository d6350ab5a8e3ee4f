/*
 * Sends real X pointer, wheel and key events to a view window and checks in a shared text log
 * which probe view got them and at what position. Events arrive with a delay, so most checks wait
 * for a log entry instead of looking once. Keys also need the keyboard handler polled after each
 * change, and the test of linked values redraws the window itself to have their source read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/threads/WeakPtr.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/views/LinkedViewValueTestSupport.h"
#include "gui/views/ViewTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

using LinkedValuesTest::kNothing;
using LinkedValuesTest::kOneChange;
using LinkedValuesTest::MakeLink;
using LinkedValuesTest::TLinkListener;
using LinkedValuesTest::TLinkSource;
using ViewsTest::TLog;
using ViewsTest::TProbeRoot;
using ViewsTest::TProbeView;
using ViewsTest::TTestMainFrame;
using X11Test::TX11Fixture;

// A view window of 200 x 150 with a slider that takes the capture at
// (10, 10, 80, 40) and a list focus root at (10, 60, 80, 60).
class ViewsXvfbTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpWindow = new TViewWindow(nullptr, kMainWindowKind);
    mRoots.emplace_back(mpWindow.Get());
    Impl(mpWindow.Get()).SetClientRect(TRect{100, 100, 200, 150});
    mpFrame = new TTestMainFrame(mViewLog, "frame");
    mpWindow->SetMainFrameView(mpFrame);
    mpSlider = Add<TProbeView>("slider", TRect{10, 10, 80, 40});
    mpSlider->mSetup.mWantsCapture = true;
    mpSlider->mSetup.mHandles = true;
    mpList = Add<TProbeRoot>("list", TRect{10, 60, 80, 60});
    mpList->mSetup.mHandles = true;
    ShowAndWait(mpWindow.Get());
    // The window's size reaches the frame with a delay. The origin is read and the log emptied
    // only after that, so that entries from the setup cannot pass for a test's own.
    ASSERT_TRUE(WaitUntil([&] { return mpFrame->Size() == TSurfaceSize{200, 150}; }));
    mOrigin = ScreenOriginOf(mpWindow.Get());
    mViewLog.clear();
  }
  void TearDown() override {
    // A test that stops between press and release would leave the capture held, so it is given up
    // while the views still exist.
    ReleaseMouseCapture(0, 0, 0);
    mpFrame.Reset();
  }

  template <typename T>
  TPtr<T> Add(const std::string& name, const TRect& rect) {
    TPtr<T> view(new T(mViewLog, name));
    view->SetPosition(rect.mX, rect.mY);
    view->SetSize(rect.mWidth, rect.mHeight);
    mpFrame->AddChild(view);
    return view;
  }
  // Takes window coordinates and adds the origin: with the window at (100, 100), the point (50,
  // 30) is (150, 130) on the screen.
  void MoveTo(int x, int y) { MovePointer(mOrigin.mX + x, mOrigin.mY + y); }
  // Whether the log holds an entry, waiting for it.
  bool Logged(const std::string& entry) {
    return WaitUntil(
        [&] { return std::find(mViewLog.begin(), mViewLog.end(), entry) != mViewLog.end(); });
  }
  bool LoggedStart(const std::string& start) {
    return WaitUntil([&] {
      return std::any_of(mViewLog.begin(), mViewLog.end(),
                         [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    });
  }

  TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<TTestMainFrame> mpFrame;
  TPtr<TProbeView> mpSlider;
  TPtr<TProbeRoot> mpList;
  TPoint mOrigin;
};

TEST_F(ViewsXvfbTest, AClickReachesTheViewUnderThePointer) {
  MoveTo(50, 30);
  Button(1, true);
  EXPECT_TRUE(LoggedStart("slider down 50,30"));
  EXPECT_TRUE(HoldsMouseCapture(mpSlider.Get()));
  Button(1, false);
  EXPECT_TRUE(LoggedStart("slider up 50,30"));
  EXPECT_TRUE(Logged("slider capture ended 50,30"));
  EXPECT_FALSE(HasMouseCapture());
}

TEST_F(ViewsXvfbTest, ADragLeavingTheWindowStaysWithTheViewThatTookTheCapture) {
  MoveTo(50, 30);
  Button(1, true);
  // The press must have been handled before the pointer leaves, or the slider would not hold the
  // capture yet and the move would not be its drag.
  ASSERT_TRUE(LoggedStart("slider down 50,30"));
  MoveTo(260, 190);  // right of and below the window
  EXPECT_TRUE(Logged("slider drag 260,190"));
  Button(1, false);
  EXPECT_TRUE(LoggedStart("slider up 260,190"));
  EXPECT_TRUE(Logged("slider capture ended 260,190"));
  EXPECT_FALSE(HasMouseCapture());
}

TEST_F(ViewsXvfbTest, TheWheelReachesTheViewUnderThePointer) {
  MoveTo(40, 90);
  Settle();
  Button(4, true);
  Button(4, false);
  EXPECT_TRUE(Logged("list wheel 40,90"));
  EXPECT_EQ(std::count(mViewLog.begin(), mViewLog.end(), "list wheel 40,90"), 1);
}

TEST_F(ViewsXvfbTest, KeysReachTheFocusedRootAfterAClickGaveItTheFocus) {
  ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
  TWinKeyboardHandler& keyboard = *TWinKeyboardHandler::Instance();
  // Returns false so that a wait on "poll or condition" polls on each try and still goes on to
  // evaluate the condition.
  const auto poll = [&] {
    Settle();
    keyboard.Poll();
    return false;
  };
  poll();  // takes the window as the keys' target
  MoveTo(40, 90);
  Button(1, true);
  Button(1, false);
  ASSERT_TRUE(LoggedStart("list up 40,90"));
  EXPECT_EQ(mpFrame->FocusedView(), mpList.Get());
  mViewLog.clear();
  const int xKeyCode = XKeysymToKeycode(XDisplay(), 'a');
  Key(xKeyCode, true);
  // Polled between press and release so that the handler meets the key while it is down.
  poll();
  Key(xKeyCode, false);
  poll();
  // Counts the list's key entries with the given ending. An entry starting with "list key" has at
  // least 8 characters, more than the 5 of " down", so the subtraction cannot wrap below zero.
  const auto keyLines = [&](const char* end) {
    return std::count_if(mViewLog.begin(), mViewLog.end(), [&](const std::string& line) {
      return line.rfind("list key", 0) == 0 && line.size() > 3 &&
             line.compare(line.size() - std::strlen(end), std::strlen(end), end) == 0;
    });
  };
  EXPECT_TRUE(
      WaitUntil([&] { return poll() || (keyLines(" down") == 1 && keyLines(" up") == 1); }));
  for (const std::string& line : mViewLog) EXPECT_EQ(line.rfind("slider", 0), std::string::npos);
}

// The real window's paint passes poll the links of the shown views only.
TEST_F(ViewsXvfbTest, LinkedValuesFollowTheirSourceAtPaintsOfTheShownViews) {
  TLinkSource<int> source;
  TLinkedViewValue<int>* link = MakeLink(mpList.Get(), source);
  TLinkListener listener;
  listener.Listen(*link);
  TWeakPtr<TValue<int>> sliderLink(MakeLink(mpSlider.Get(), source));

  source.mValue = 1;
  mpWindow->Redraw();
  EXPECT_EQ(listener.Take(), kOneChange);

  mpList->SetVisible(false);
  const int reads = source.mReads;
  for (int value = 2; value <= 4; ++value) {
    source.mValue = value;
    mpWindow->Redraw();
  }
  EXPECT_EQ(listener.Take(), kNothing);
  // Three redraws read the one shown link once each; reading the hidden list's link as well would
  // make it 6.
  EXPECT_EQ(source.mReads - reads, 3);  // the slider's link only
  // The values 2, 3 and 4 set while the list was hidden arrive as one change, and showing the list
  // reports it without another call to redraw.
  mpList->SetVisible(true);
  EXPECT_EQ(listener.Take(), kOneChange);
  EXPECT_EQ(link->Value(), 4);

  // A widget keeping the slider's link after the slider went sees null.
  ASSERT_NE(sliderLink.Get(), nullptr);
  // The frame and the fixture both hold the slider, so both must let go before it and its link are
  // destroyed.
  mpFrame->RemoveChild(mpSlider.Get());
  mpSlider.Reset();
  EXPECT_EQ(sliderLink.Get(), nullptr);
}

}  // namespace

}  // namespace velmora
