/*
 * Checks how the graph port switches its main window between windowed and full-screen mode, and
 * what it stores in the preferences. A recording platform window stands behind the real window
 * object: it keeps size, position and state in fields and notes some calls in order, so a test can
 * set a starting state, run the port and compare. The port still asks a real X display for its
 * monitor, and the expected numbers assume a 1024 x 768 screen. Log lines are counted in the file
 * that the fixture opens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/system/Log.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::CurrentTestFolder;
using VelmoraTest::ReadFileText;

// A platform window that keeps its placement in fields and writes what it
// was told to do.
class TRecordingWindowImpl : public TWindowImpl {
 public:
  // Answers true although mpHandle starts as null, so the window counts as created without an X
  // window behind it.
  bool HasHandle() const override { return true; }
  void* NativeHandle() const override { return mpHandle; }
  bool IsVisible() const override { return mShown; }
  bool HasSystemFocus() const override { return false; }
  bool IsModal() const override { return false; }
  // Showing maximized is only noted and leaves mMaximized alone; Maximize is the call that sets
  // it.
  void Show(bool maximized, bool) override {
    mShown = true;
    Note(maximized ? "show maximized" : "show");
  }
  void Hide() override {
    mShown = false;
    Note("hide");
  }
  void DestroyNativeWindow() override {}
  TSurfaceSize ClientSize() const override { return mClientSize; }
  void SetClientSize(const TSurfaceSize& size) override { mClientSize = size; }
  // Moves the same field that FramePosition reads, so client and frame share one origin here. The
  // change is not noted, and tests look at the fields instead.
  void SetClientRect(const TRect& rect) override {
    mClientSize = TSurfaceSize{rect.mWidth, rect.mHeight};
    mPosition = TPoint{rect.mX, rect.mY};
  }
  void CenterOnParent() override {}
  // Only noted: the position stays where it was, so a test recognises centring by the log entry.
  void CenterOnScreen() override { Note("centre"); }
  bool IsResizable() const override { return mResizable; }
  void SetResizable(bool resizable) override { mResizable = resizable; }
  bool IsMaximized() const override { return mMaximized; }
  bool IsMinimized() const override { return mMinimized; }
  // The note depends on the style at the moment of the call, which tells whether full screen was
  // left before or after maximizing.
  void Maximize() override {
    mMaximized = true;
    Note(mFullscreenStyle ? "maximize full screen" : "maximize");
  }
  void Restore() override {
    mMaximized = false;
    Note("restore");
  }
  void Minimize() override {
    mMinimized = true;
    Note(mFullscreenStyle ? "minimize full screen" : "minimize");
  }
  TPoint FramePosition() const override { return mPosition; }
  // The frame is 10 wider and 31 higher than the client area. A 1024 x 768 client at 0,0 thus has
  // a 1034 x 799 frame, whose centre is 517,399 after integer division.
  TSurfaceSize FrameSize() const override {
    return TSurfaceSize{mClientSize.mWidth + 10, mClientSize.mHeight + 31};
  }
  void MoveFrameTo(const TPoint& position) override { mPosition = position; }
  TSurfaceSize MinimumClientSize() const override { return mMinimum; }
  bool IsFullscreenStyle() const override { return mFullscreenStyle; }
  // Takes over position and size together, while leaving restores only the size. The windowed
  // position has to come from a separate MoveFrameTo.
  void EnterFullscreenStyle(const TRect& rect) override {
    mFullscreenStyle = true;
    SetClientRect(rect);
  }
  void LeaveFullscreenStyle(const TSurfaceSize& size) override {
    mFullscreenStyle = false;
    mClientSize = size;
  }

  // Tests compare the whole list or its last entry, so a new note in one of the methods above
  // changes what they expect.
  void Note(const std::string& what) { mLog.push_back(what); }

  std::vector<std::string> mLog;
  void* mpHandle = nullptr;
  bool mShown = true;
  bool mResizable = true;
  bool mMaximized = false;
  bool mMinimized = false;
  bool mFullscreenStyle = false;
  TSurfaceSize mClientSize{300, 200};
  // The lower limit that the placement test runs into with a wanted size of 50 x 40.
  TSurfaceSize mMinimum{100, 80};
  TPoint mPosition{40, 50};
};

TWindowImpl* MakeRecordingWindowImpl(TWindow&) { return new TRecordingWindowImpl(); }

// Refuses every switch while it lives.
class TRefusingListener : public TApplicationEventListener {
 public:
  // Reacts to the question asked before a mode switch and lets other events pass uncounted.
  // Creating the object is all a test does to put it in place, and deleting it ends the refusing.
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (const auto* before = dynamic_cast<const TBeforeSwitchingWindowedModeEvent*>(&event)) {
      before->Refuse();
      ++mRefused;
    }
    return true;
  }
  int mRefused = 0;
};

class WindowModeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    mFolder = CurrentTestFolder("modes-");
    // The log comes first so that the objects made after it can write to it. The creator has to be
    // set before the window is built, or the window would not get the recording implementation
    // that Platform() casts to.
    SetLog(new TLog(TString(mFolder.c_str()), TString(u"Log.txt")));
    TApplicationEventQueue::CreateInstance(false);
    TApplicationState::Create(false)->SetInitialized(true);
    SetWindowImplCreator(&MakeRecordingWindowImpl);
    TGraphPortImpl::CreateInstance();
    mpWindow = new TWindow(nullptr, kMainWindowKind);
    Port().SetMainWindow(mpWindow.Get());
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too. An empty folder name means that nothing
    // was created, so there is nothing to take down.
    if (mFolder.empty()) return;
    // The port goes before the window it was given as main window, and the queue and state go
    // after both. The log is closed last, roughly the reverse of SetUp.
    TGraphPortImpl::DestroyInstance();
    mpWindow = nullptr;
    SetWindowImplCreator(nullptr);
    TApplicationState::Destroy();
    TApplicationEventQueue::DestroyInstance();
    SetLog(nullptr);
  }
  TGraphPortImpl& Port() { return *static_cast<TGraphPortImpl*>(TGraphPort::Instance()); }
  // The cast holds only for windows built while MakeRecordingWindowImpl is the creator.
  TRecordingWindowImpl& Platform() { return *static_cast<TRecordingWindowImpl*>(mpWindow->Impl()); }
  // Reads the whole file again on each call and counts from the start of the test, so loops take a
  // count before and after.
  int LogCount(const std::string& line) const {
    const std::string log = ReadFileText(mFolder + "Log.txt");
    int count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }

  TTestPluginInstance mInstance;
  std::string mFolder;
  // This size is also the remembered windowed size that the port falls back to, which is why a
  // test below expects 640 x 480.
  TGraphPortPrefs mPrefs{TPoint{640, 480}};
  TPtr<TWindow> mpWindow;
};

TEST_F(WindowModeTest, StoreWindowMetricsWritesWhatTheModeShows) {
  struct TMetricsCase {
    const char* mName;
    bool mResizable;
    bool mMinimized;
    bool mMaximized;
    bool mFullscreen;
    TPoint mPosition;
    TPoint mSize;
    bool mIsMaximized;
    bool mWindowedMode;
    TPoint mMatch;
  };
  // A value that none of the cases produces. A preference that still holds it afterwards was not
  // written.
  const TPoint unset{-7, -7};
  const TMetricsCase cases[] = {
      {"normal", true, false, false, false, {40, 50}, {300, 200}, false, true, unset},
      // Minimised: only the mode is written.
      {"minimised", true, true, false, false, unset, unset, false, true, unset},
      {"maximised", true, false, true, false, unset, unset, true, true, unset},
      {"fixed", false, false, false, false, unset, unset, false, true, unset},
      // Full screen: the centre of the frame over the monitor.
      {"fullscreen", true, false, false, true, unset, unset, false, false, {517, 399}},
  };
  for (const TMetricsCase& c : cases) {
    TRecordingWindowImpl& platform = Platform();
    // A fixed-size window is refused full screen, so it is made resizable for the switch and gets
    // the state of the case only afterwards.
    platform.mResizable = true;
    Port().SetMode(c.mFullscreen ? TGraphPortMode::kFullscreen : TGraphPortMode::kWindowed);
    platform.mResizable = c.mResizable;
    platform.mMinimized = c.mMinimized;
    platform.mMaximized = c.mMaximized;
    // Overwrites whatever the switch did to size and position, so the stored values depend on the
    // case alone.
    platform.mClientSize = c.mFullscreen ? TSurfaceSize{1024, 768} : TSurfaceSize{300, 200};
    platform.mPosition = c.mFullscreen ? TPoint{0, 0} : TPoint{40, 50};
    mPrefs.mWindowedModePosition = unset;
    mPrefs.mWindowedModeSize = unset;
    mPrefs.mFullScreenMonitorMatchPos = unset;
    mPrefs.mWindowedModeIsMaximized = false;
    // Starts from the opposite value, so that a match proves the preference was written.
    mPrefs.mWindowedMode = !c.mWindowedMode;
    Port().StoreWindowMetrics();
    EXPECT_EQ(mPrefs.mWindowedModePosition.Value(), c.mPosition) << c.mName;
    EXPECT_EQ(mPrefs.mWindowedModeSize.Value(), c.mSize) << c.mName;
    EXPECT_EQ(mPrefs.mWindowedModeIsMaximized.Value(), c.mIsMaximized) << c.mName;
    EXPECT_EQ(mPrefs.mWindowedMode.Value(), c.mWindowedMode) << c.mName;
    EXPECT_EQ(mPrefs.mFullScreenMonitorMatchPos.Value(), c.mMatch) << c.mName;
  }
}

// Maximising or minimising the full-screen window brings it back into a
// window first; another window leaves the mode alone.
TEST_F(WindowModeTest, MaximisingOrMinimisingTheFullScreenWindowLeavesFullScreen) {
  for (const bool maximize : {true, false}) {
    SCOPED_TRACE(maximize ? "maximise" : "minimise");
    // The first pass ends windowed, so the second has to enter full screen again.
    Port().SetMode(TGraphPortMode::kFullscreen);
    ASSERT_TRUE(Platform().mFullscreenStyle);
    // SetMode was called directly, so the preference is set by hand to agree with it. The switch
    // back has to turn it to true.
    mPrefs.mWindowedMode = false;
    Platform().mLog.clear();
    if (maximize) {
      mpWindow->Maximize();
    } else {
      mpWindow->Minimize();
    }
    EXPECT_EQ(Port().Mode(), TGraphPortMode::kWindowed);
    EXPECT_FALSE(Platform().mFullscreenStyle);
    EXPECT_TRUE(mPrefs.mWindowedMode.Value());
    ASSERT_FALSE(Platform().mLog.empty());
    // The entry without "full screen" shows that the style was already gone when the platform
    // window got the call.
    EXPECT_EQ(Platform().mLog.back(), maximize ? "maximize" : "minimize");
  }
  Port().SetMode(TGraphPortMode::kFullscreen);
  // A dialog owned by the main window has its own recording implementation, and maximizing it must
  // not touch the port's mode.
  const TPtr<TWindow> other(new TWindow(mpWindow.Get(), kModelessDialogKind));
  other->Maximize();
  EXPECT_EQ(Port().Mode(), TGraphPortMode::kFullscreen);
  other->Destroy();
}

TEST_F(WindowModeTest, ToggleFullscreenFollowsThePreference) {
  struct TToggleCase {
    const char* mName;
    bool mResizable;
    bool mRefuse;
    TGraphPortMode mMode;
    bool mWindowedMode;
    int mEnforced;
  };
  const TToggleCase cases[] = {
      {"to full screen", true, false, TGraphPortMode::kFullscreen, false, 0},
      // A fixed-size window stays windowed and the preference goes back.
      {"fixed size", false, false, TGraphPortMode::kWindowed, true, 1},
      // A refusing listener leaves everything as it was.
      {"refused", true, true, TGraphPortMode::kWindowed, true, 0},
  };
  for (const TToggleCase& c : cases) {
    Port().SetMode(TGraphPortMode::kWindowed);
    ASSERT_EQ(Port().Mode(), TGraphPortMode::kWindowed);
    Platform().mResizable = c.mResizable;
    const int enforcedBefore = LogCount("Enforce running windowed");
    // Created after the SetMode call above, so ToggleFullscreen is the switch it gets to refuse.
    TRefusingListener* refusing = c.mRefuse ? new TRefusingListener() : nullptr;
    // ToggleFullscreen does not flip the mode by itself: the caller changes the preference first,
    // and the call brings the mode in line with it. When that fails, the preference is set back to
    // true.
    mPrefs.mWindowedMode = false;
    Port().ToggleFullscreen();
    EXPECT_EQ(Port().Mode(), c.mMode) << c.mName;
    EXPECT_EQ(mPrefs.mWindowedMode.Value(), c.mWindowedMode) << c.mName;
    EXPECT_EQ(LogCount("Enforce running windowed") - enforcedBefore, c.mEnforced) << c.mName;
    if (refusing) {
      // One toggle asks exactly once.
      EXPECT_EQ(refusing->mRefused, 1);
      delete refusing;
    }
    Platform().mResizable = true;
  }
}

TEST_F(WindowModeTest, FullScreenIsLoggedOncePerChange) {
  Port().SetMode(TGraphPortMode::kWindowed);
  mPrefs.mWindowedMode = false;
  Port().ToggleFullscreen();
  // The preference has not changed since the first call, so this one finds nothing to do and adds
  // no log line.
  Port().ToggleFullscreen();
  EXPECT_EQ(LogCount("Running fullscreen at '0,0,1024,768'..."), 1);
  EXPECT_TRUE(TGraphPort::IsFullscreen());
  // Back to the remembered window, then maximised as it was.
  mPrefs.mWindowedMode = true;
  mPrefs.mWindowedModeIsMaximized = true;
  Platform().mLog.clear();
  Port().ToggleFullscreen();
  EXPECT_FALSE(TGraphPort::IsFullscreen());
  EXPECT_EQ(Platform().mClientSize, (TSurfaceSize{640, 480}));
  // Full screen had moved the window to the monitor's corner, so this position has to have been
  // put back.
  EXPECT_EQ(Platform().mPosition, (TPoint{40, 50}));
  // The window is hidden during the change and shown at its normal size before it is maximized.
  // There is no "centre" entry, because a position was remembered.
  EXPECT_EQ(Platform().mLog, (std::vector<std::string>{"hide", "show", "maximize"}));
}

TEST_F(WindowModeTest, WindowedPlacementKeepsTheSizeInsideMinimumAndWorkArea) {
  struct TSizeCase {
    TPoint mWanted;
    TSurfaceSize mPlaced;
  };
  // Each size is raised to the minimum or cut to the work area: 50 x 40 becomes 100 x 80, and 5000
  // x 5000 becomes 1024 x 768. The limit applies to the client area, without taking off the frame.
  const TSizeCase cases[] = {
      {{50, 40}, {100, 80}},
      {{5000, 5000}, {1024, 768}},
      {{400, 300}, {400, 300}},
  };
  for (const TSizeCase& c : cases) {
    // Goes through full screen so that the later SetMode is a real change and places the window
    // again.
    Port().SetMode(TGraphPortMode::kFullscreen);
    mPrefs.mWindowedModeSize = c.mWanted;
    // The position -1,-1 asks for centring, which shows up as "centre" in the log below.
    mPrefs.mWindowedModePosition = TPoint{-1, -1};
    Platform().mLog.clear();
    Port().SetMode(TGraphPortMode::kWindowed);
    EXPECT_EQ(Platform().mClientSize, c.mPlaced);
    EXPECT_EQ(Platform().mLog, (std::vector<std::string>{"hide", "centre", "show"}));
  }
}

TEST_F(WindowModeTest, XErrorsAreLoggedAndPresentingGoesOn) {
  // An id no window has: the server answers with an error.
  Platform().mpHandle = reinterpret_cast<void*>(0x3FFFFF);
  mpWindow->RecreateSurface();
  // A lower bound, since one call may send several requests that each fail.
  EXPECT_GE(LogCount("GraphPort: X11 error"), 1);
  mpWindow->RecreateSurface();
  EXPECT_GE(LogCount("GraphPort: X11 error"), 2);
}

TEST_F(WindowModeTest, WithoutAMainWindowTheModeStaysUnset) {
  Port().SetMainWindow(nullptr);
  Port().SetMode(TGraphPortMode::kWindowed);
  // The fixture sets no mode, so kNone is still there after the refused call, and the failure
  // shows up as a single log line.
  EXPECT_EQ(Port().Mode(), TGraphPortMode::kNone);
  EXPECT_FALSE(Port().IsInitialized());
  EXPECT_EQ(LogCount("No main window to place"), 1);
}

}  // namespace

}  // namespace velmora
