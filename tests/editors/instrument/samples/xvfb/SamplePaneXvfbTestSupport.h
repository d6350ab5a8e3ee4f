/*
 * Drives a sample pane in a real X window, with an optional view to its left, by pointer and key
 * events. SetUp prepares the shared services, then the song, the window and the views; TearDown
 * drops the views before the window and the services after it. The click, move and key helpers
 * each finish with Frame, which advances the test clock, takes in X events and runs one frame, so
 * the effect of an event can be seen before the next is sent. Tests give points in window
 * coordinates, and MoveTo adds the window's screen origin.
 */
#pragma once

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "files/FileHandlerTestSupport.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "support/TestEnvironment.h"

namespace velmora {

// A view at the left and the sample pane beside it in a real X window,
// input through XTest; the song has one instrument with four samples.
class SamplePaneXvfbTest : public FileHandlerTest, public X11Test::TX11Fixture {
 protected:
  static constexpr int kW = 1000;
  static constexpr int kH = 560;
  static constexpr int kPaneWidth = 240;

  static void SetUpTestSuite() {
    FileHandlerTest::SetUpTestSuite();
    // The count stays raised by one until TearDownTestSuite lowers it again.
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }

  void SetUp() override {
    // A skip here leaves nothing built, so TearDown returns early on the same condition.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    // Key codes are looked up from symbols, which depends on the keyboard layout, so the layout is
    // fixed first.
    RunTool("setxkbmap us");
    HandlersTest::TestNow() = 1000;
    TGuiEventTarget::SetClock(&HandlersTest::TestClock);
    mSkin.emplace(ViewsTest::TSkinTextures::kDefault);
    // An engine that already exists is replaced, so the one TearDown destroys is the one made
    // here.
    if (TFontEngine::Instance()) TFontEngine::Destroy();
    TFontEngine::CreateInstance();
    mpCursor = std::make_unique<WidgetsXvfbTest::TScopedRealCursor>();
    StartWidgets();
    // Preferences are created only if none exist, and the flag remembers it so that TearDown
    // leaves alone those it did not create.
    if (!TPlayerPrefs::Instance()) {
      TPlayerPrefs::Create(false);
      mOwnPlayerPrefs = true;
    }
    if (!TInstrumentEditorPrefs::Instance()) {
      TInstrumentEditorPrefs::Create(false);
      mOwnEditorPrefs = true;
    }
    mpSong->SetNumberOfInstruments(1);
    TInstrumentSampleGenerator& samples = Samples();
    for (const char* name : {"Kick", "Snare", "Hat", "Clap"}) {
      // Inserting at the current count appends, so Kick, Snare, Hat and Clap get the indices 0 to
      // 3 that the tests rely on.
      TSample* sample = samples.InsertSample(samples.SampleCount(), false, false, 0);
      sample->Name().SetValue(VelmoraTest::Text(name));
    }
    AddToSong();
    // Emptied after AddToSong, so that Steps() does not count the set-up edits.
    mpSong->ClearUndoHistory();

    mpWindow = new TViewWindow(nullptr, kMainWindowKind);
    mRoots.emplace_back(mpWindow.Get());
    mpWindow->SetDocumentRoot(mpSong.Get());
    mpFrame = new ViewsTest::TTestMainFrame(mViewLog, "frame");
    mpWindow->SetMainFrameView(mpFrame);
    const TSurfaceSize size = WindowSize();
    Impl(mpWindow.Get()).SetClientRect(TRect{20, 20, size.mWidth, size.mHeight});
    ShowAndWait(mpWindow.Get());
    mPort.emplace();
    mpBody = new TSampleGeneratorView(mpSong.Get());
    mpPane = new TSampleNavigatorView(mpBody.Get(), mpSong.Get());
    mpLeft = LeftView();
    mpLeft->SetPosition(0, 0);
    // With the pane shown, the left view gets 1000 - 240 = 760 pixels and the pane starts at x
    // 760; without it the left view gets all 1000.
    const int paneWidth = ShowsSamplePane() ? kPaneWidth : 0;
    mpLeft->SetSize(size.mWidth - paneWidth, size.mHeight);
    mpFrame->AddChild(mpLeft);
    if (paneWidth > 0) {
      mpPane->SetPosition(size.mWidth - paneWidth, 0);
      mpPane->SetSize(paneWidth, size.mHeight);
      mpFrame->AddChild(mpPane);
    }
    // The X server resizes and focuses the window asynchronously; pointer and key events sent
    // earlier could miss it.
    ASSERT_TRUE(WaitUntil([&] { return mpFrame->Size() == size; }));
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    mOrigin = ScreenOriginOf(mpWindow.Get());
    mpFrame->RefreshRecursive();
    Settle();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    // A test that stops in the middle of a drag may leave the mouse captured, so the capture ends
    // before the views go.
    ReleaseMouseCapture(0, 0, 0);
    if (mpPane) mpFrame->RemoveChild(mpPane.Get());
    if (mpLeft) mpFrame->RemoveChild(mpLeft.Get());
    mpPane.Reset();
    mpLeft.Reset();
    mpBody.Reset();
    // Runs while the frame and window still exist, so an override can still detach its views from
    // them.
    ReleaseViews();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    StopWidgets();
    TGuiEventTarget::SetClock(nullptr);
    mpCursor.reset();
    mPort.reset();
    TFontEngine::DestroyInstance();
    mSkin.reset();
    if (mOwnEditorPrefs) TInstrumentEditorPrefs::Destroy();
    if (mOwnPlayerPrefs) TPlayerPrefs::Destroy();
  }

  // What a test adds to the song before the views are made.
  virtual void AddToSong() {}
  // The view left of the pane; the instrument editor's body by default.
  virtual TPtr<TView> LeftView() { return mpBody; }
  // A left view with a sample pane of its own takes the whole window.
  virtual bool ShowsSamplePane() const { return true; }
  virtual TSurfaceSize WindowSize() const { return TSurfaceSize{kW, kH}; }
  // Drops the views a test made before the window goes.
  virtual void ReleaseViews() {}

  TInstrumentSampleGenerator& Samples() const {
    // The cast is unchecked: instrument 0 has to be a TVelmoraInstrument.
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).SampleGenerator();
  }
  TSampleNavigatorListView& List() const { return mpPane->SampleList(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < Samples().SampleCount(); ++i) {
      names.push_back(VelmoraTest::Utf8(Samples().Sample(i)->Name().Value()));
    }
    return names;
  }
  // The middle of a row's text, in the window.
  TPoint RowPoint(int row) const {
    const TRect rect = List().RowRect(row);
    // For a row at x 0, y 60 and height 20 this gives (40, 70).
    return TPoint{rect.mX + 40, rect.mY + rect.mHeight / 2};
  }
  // A frame: X events in, the keyboard polled, the handlers' frame run.
  void Frame(uint64_t afterMs) {
    // Time moves before the events are handled, so holds and repeats are tested by passing larger
    // steps, not by sleeping.
    HandlersTest::TestNow() += afterMs;
    Settle();
    if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) keyboard->Poll();
    TApplicationEventQueue::Instance()->SendEvent(new TBeginOfNewFrameEvent());
  }
  void MoveTo(const TPoint& point) {
    MovePointer(mOrigin.mX + point.mX, mOrigin.mY + point.mY);
    Frame(20);
  }
  void ClickAt(const TPoint& point) {
    MoveTo(point);
    Button(1, true);
    Frame(20);
    Button(1, false);
    Frame(20);
  }
  // A left click there with Shift held.
  void ShiftClickAt(const TPoint& point) {
    MoveTo(point);
    // Shift goes down before the click and up after it, so both the press and the release of the
    // button happen with it held.
    Key(KeyCodeOfSymbol(XK_Shift_L), true);
    Frame(10);
    ClickAt(point);
    Key(KeyCodeOfSymbol(XK_Shift_L), false);
    Frame(10);
  }
  void Stroke(unsigned long symbol, unsigned long modifier = 0) {
    // Zero means no modifier. The modifier goes down first and up last, around the whole key
    // stroke.
    const int held = modifier ? KeyCodeOfSymbol(modifier) : 0;
    if (held) {
      Key(held, true);
      Frame(10);
    }
    const int key = KeyCodeOfSymbol(symbol);
    Key(key, true);
    Frame(10);
    Key(key, false);
    Frame(10);
    if (held) {
      Key(held, false);
      Frame(10);
    }
  }
  virtual std::string ShotPrefix() const { return "sample-pane-x11-"; }
  void Shot(const std::string& name) {
    mpFrame->RefreshRecursive();
    // A failed assertion leaves only this helper; the calling test is marked as failed but carries
    // on.
    ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*mpWindow, ShotPrefix() + name), nullptr);
  }
  // Tests compare this before and after an action to prove that it made a single undo step.
  int Steps() const { return mpSong->UndoChain()->Count(); }

  std::optional<ViewsTest::TScopedSkin> mSkin;
  std::unique_ptr<WidgetsXvfbTest::TScopedRealCursor> mpCursor;
  std::optional<SkinRig::TImageFilePort> mPort;
  ViewsTest::TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TSampleGeneratorView> mpBody;
  TPtr<TView> mpLeft;
  TPtr<TSampleNavigatorView> mpPane;
  TPoint mOrigin;
  bool mOwnPlayerPrefs = false;
  bool mOwnEditorPrefs = false;
};

}  // namespace velmora
