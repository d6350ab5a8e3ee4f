/*
 * Puts a song, a window and a scripted mouse and keyboard around the plug-in's views, so that a
 * test can act on them and read back what changed. The fixture's constructor installs a fake host
 * and builds the window. A test that needs the editor frame then calls MakeFrame, since the
 * constructor makes none. Click, DoubleClick and Drag send events to the window and end with a
 * redraw, so state read afterwards is up to date. The destructor takes the frame down before it
 * withdraws the host.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaViewsHost.h"
#include "files/FileHandler.h"
#include "files/FileHandlerTestSupport.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ViewTestSupport.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace PlexaViewsRig {

// The plug-in's side as the views meet it: its two preferences, a clock the
// test moves, and the window requests it was asked for.
class TTestViewsHost : public TPlexaViewsHost {
 public:
  bool IsApplicationInitialized() override { return true; }
  uint64_t NowMs() override { return mNowMs; }
  TObservableBaseType<bool>& EditorIsVisible() override { return mEditorIsVisible; }
  TObservableBaseType<int>& SampleNavigatorWidth() override { return mNavigatorWidth; }
  void SetEditorVisible(TView& /*view*/, bool visible) override {
    mRequests.push_back(visible ? "full" : "compact");
    // The request is logged even when refused, so a test can tell being asked from having changed:
    // with mRefuses set, "compact" is recorded while mEditorIsVisible keeps its value.
    if (!mRefuses) mEditorIsVisible = visible;
  }
  void RefreshCompactWindowSize(TView& /*view*/) override { mRequests.push_back("refresh"); }
  TObservableBaseType<bool>& DiskBrowserIsVisible() override { return mBrowserIsVisible; }
  TObservableBaseType<int>& DiskBrowserWidth() override { return mBrowserWidth; }
  TPlexaDiskBrowserPrefs DiskBrowserPrefs() override { return mBrowserPrefs.Prefs(); }
  TObservableBaseType<bool>& AutomaticallyCheckForUpdates() override { return mAutomaticChecks; }
  void CheckForUpdatesNow() override {
    // The preference is read at the moment of the call, so the logged text shows whether automatic
    // checks were on or off just then.
    mRequests.push_back(mAutomaticChecks.Value() ? "check" : "check with automatic checks off");
  }
  void ShowPreferences() override { mRequests.push_back("preferences"); }

  // NowMs returns this as it stands, so time passes only when a test adds to it; adding 9000 is
  // nine seconds.
  uint64_t mNowMs = 1000;
  bool mRefuses = false;
  std::vector<std::string> mRequests;
  TObservableBaseType<bool> mEditorIsVisible{true};
  TObservableBaseType<int> mNavigatorWidth{200};
  TObservableBaseType<bool> mBrowserIsVisible{true};
  TObservableBaseType<int> mBrowserWidth{228};
  TPlexaDiskBrowserPrefsStore mBrowserPrefs;
  TObservableBaseType<bool> mAutomaticChecks{true};
};

}  // namespace PlexaViewsRig

// A song with one instrument and a 1320 x 720 view window whose frame holds
// the editor frame at (2, 2), 1316 x 716, the window's gestures undo steps
// of the song; the plug-in's side is the test host.
class PlexaViewsTest : public FileHandlerTest {
 protected:
  static constexpr int kX = 2;
  static constexpr int kY = 2;
  // The window's client area is four pixels larger each way, 1316 + 4 by 716 + 4, which leaves a
  // margin of two on every side of a frame placed at kX, kY.
  static constexpr int kW = 1316;
  static constexpr int kH = 716;

  PlexaViewsTest() {
    // The global host points at a member of this fixture, so the destructor has to clear it before
    // that member is gone.
    SetPlexaViewsHost(&mHost);
    // A process-wide default that would reach songs of later tests; the destructor sets both
    // counts back to 0.
    SetDefaultInstrumentPartCounts(1, 1);
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{kW + 4, kH + 4});
    mpWindowFrame = mRig.FrameIn(*mpWindow);
    mpWindow->SetDocumentRoot(mpSong.Get());
    mRig.TakeViewLog();
  }
  static void SetUpTestSuite() {
    FileHandlerTest::SetUpTestSuite();
    // Raised once for the whole suite and lowered in TearDownTestSuite, so the count stays up
    // between its tests.
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
  ~PlexaViewsTest() override {
    // A test that never called MakeFrame has no frame to remove. Where there is one, it leaves its
    // parent and is released while the host is still installed.
    if (mpFrame) mpWindowFrame->RemoveChild(mpFrame.Get());
    mpFrame = nullptr;
    ReleaseMouseCapture(0, 0, 0);
    SetDefaultInstrumentPartCounts(0, 0);
    SetPlexaViewsHost(nullptr);
  }

  // Call it once per test: a second call would replace mpFrame but leave the first frame in the
  // window.
  TPlexaEditorFrameView& MakeFrame(int width = kW, int height = kH) {
    mpFrame = new TPlexaEditorFrameView(mpSong.Get());
    mpFrame->SetPosition(kX, kY);
    mpFrame->SetSize(width, height);
    mpWindowFrame->AddChild(mpFrame);
    // Cleared after the frame is in place, so that Steps counts only what the test itself does.
    mpSong->ClearUndoHistory();
    Draw();
    return *mpFrame;
  }
  TVelmoraInstrument& Instrument() const {
    // The cast is unchecked and relies on the song's first instrument being of this class.
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0));
  }
  TInstrumentGlobalProperties& Properties() const { return Instrument().GlobalProperties(); }
  int Steps() const { return mpSong->UndoChain()->Count(); }

  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  // A left click at the window point, then a redraw (which polls the links).
  void Click(const TPoint& at) {
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, at);
    Draw();
  }
  // A click and a double click at the window point, then a redraw.
  void DoubleClick(const TPoint& at) {
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, at);
    // The second press arrives as a double click in place of a plain left press, and it has a
    // release of its own.
    ViewTest::TViewRig::Mouse(kMouseLeftDoubleClick, mpWindow.Get(), false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, at);
    Draw();
  }
  // A left press, moves to the end in steps, a release; then a redraw.
  void Drag(const TPoint& from, const TPoint& to) {
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, from);
    ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, from);
    for (int step = 1; step <= 4; ++step) {
      // Whole-number steps: from 10 to 17 the pointer passes 11, 13, 15 and 17. Multiplying before
      // dividing makes the fourth step land exactly on the end point.
      const TPoint at{from.mX + (to.mX - from.mX) * step / 4, from.mY + (to.mY - from.mY) * step / 4};
      ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, at);
    }
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, to);
    Draw();
  }
  // A key stroke and a left click as the platform sends them to another
  // window (a dialog's).
  static void Stroke(TWindow* window, const TKeyboardKey& key) {
    // The first event may close the window and drop its last other reference; this one keeps it
    // alive for the second event.
    const TPtr<TWindow> keep(window);
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 0, false, window));
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 1, false, window));
  }
  static void ClickIn(TWindow* window, const TView& view) {
    // The rectangle is read once, before any event, and nothing is redrawn afterwards, unlike in
    // Click, which works on the fixture's own window.
    const TRect rect = view.AbsoluteRect();
    const TPoint at{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
    ViewTest::TViewRig::Mouse(kMouseMove, window, false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftDown, window, false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, window, false, at);
  }
  void ClickCentre(const TView& view) {
    const TRect rect = view.AbsoluteRect();
    Click(TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2});
  }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    // A failed assertion returns from this helper only; the calling test runs on.
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "plexa-views-screenshots", name).empty());
  }

  // Members are destroyed from the last to the first, so the frame and the windows go before the
  // skin, the fonts and this host.
  PlexaViewsRig::TTestViewsHost mHost;
  ControlsTest::TScopedFonts mFonts;
  ViewsTest::TViewsRig mRig;
  SkinRig::TImageFilePort mPort;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpWindowFrame;
  TPtr<TPlexaEditorFrameView> mpFrame;
};

}  // namespace velmora
