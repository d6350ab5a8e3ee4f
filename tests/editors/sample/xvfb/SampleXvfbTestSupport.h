#pragma once

// The sample editor's suites in a real X window, input through XTest.

#include <optional>
#include <string>

#include "SampleEditorTestSupport.h"
#include "editors/sample/SampleEditorView.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "model/instrument/SampleBuffer.h"

namespace velmora {

class SampleXvfbTest : public SampleEditorTest, public X11Test::TX11Fixture {
 protected:
  // The program's document environment runs the system: the X fixture's
  // own instance must neither start nor stop it.
  static void SetUpTestSuite() {
    SampleEditorTest::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
};

// The sample editor filling a real X window, input through XTest.
class SampleEditorXvfbTest : public SampleXvfbTest {
 protected:
  static constexpr int kFrames = 78000;

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace(ViewsTest::TSkinTextures::kDefault);
    // The fixture's instance made its engine before the font library
    // started: one with the fonts takes its place.
    if (TFontEngine::Instance()) TFontEngine::Destroy();
    TFontEngine::CreateInstance();
    mpSample = &AddSample(kFrames, 2, 16, 44100, [](int c, int i) {
      return float((i % 200 < 100 ? 1 : -1) * (c ? 6000 : 12000));
    });
    mpSample->UpdateOverviewRange(0, kFrames);
    mpSong->ClearUndoHistory();

    mpWindow = new TViewWindow(nullptr, kMainWindowKind);
    mRoots.emplace_back(mpWindow.Get());
    mpWindow->SetDocumentRoot(mpSong.Get());
    mpFrame = new ViewsTest::TTestMainFrame(mViewLog, "frame");
    mpWindow->SetMainFrameView(mpFrame);
    Impl(mpWindow.Get()).SetClientRect(TRect{20, 20, 800, 400});
    ShowAndWait(mpWindow.Get());
    // The buttons' icons load through a port of the instance.
    mPort.emplace();
    mpEditor = new TSampleEditorView(mpSong.Get());
    mpFrame->AddChild(mpEditor);
    Resize(TSurfaceSize{800, 400});
    mOrigin = ScreenOriginOf(mpWindow.Get());
    Settle();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    ReleaseMouseCapture(0, 0, 0);
    if (mpEditor) mpFrame->RemoveChild(mpEditor.Get());
    mpEditor.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    mPort.reset();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }
  // The window's client area, which the editor fills.
  void Resize(const TSurfaceSize& size) {
    Impl(mpWindow.Get()).SetClientRect(TRect{20, 20, size.mWidth, size.mHeight});
    ASSERT_TRUE(WaitUntil([&] { return mpFrame->Size() == size; }));
    mpEditor->SetSize(size.mWidth, size.mHeight);
    mpFrame->RefreshRecursive();
    Settle();
  }
  void MoveTo(int x, int y) {
    MovePointer(mOrigin.mX + x, mOrigin.mY + y);
    Settle();
  }
  // Presses at one point, moves in two steps and releases at the other.
  void Drag(const TPoint& from, const TPoint& to) {
    MoveTo(from.mX, from.mY);
    Button(1, true);
    Settle();
    MoveTo((from.mX + to.mX) / 2, from.mY);
    MoveTo(to.mX, to.mY);
    Button(1, false);
    Settle();
  }
  void Pump() {
    Settle();
    if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) keyboard->Poll();
  }
  // A key typed, with a modifier key held around it when given.
  void Stroke(unsigned long keysym, unsigned long heldKeysym = 0) {
    const int held = heldKeysym ? KeyCodeOfSymbol(heldKeysym) : 0;
    if (held) {
      Key(held, true);
      Pump();
    }
    const int code = KeyCodeOfSymbol(keysym);
    Key(code, true);
    Pump();
    Key(code, false);
    Pump();
    if (held) {
      Key(held, false);
      Pump();
    }
  }
  TMemorySurface* Shot(const std::string& name) {
    mpFrame->RefreshRecursive();
    return ViewsXvfbTest::WindowScreenshot(*mpWindow, "sample-editor-x11-" + name);
  }

  std::optional<ViewsTest::TScopedSkin> mSkin;
  std::optional<SkinRig::TImageFilePort> mPort;
  ViewsTest::TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TSampleEditorView> mpEditor;
  TPoint mOrigin;
  TSample* mpSample = nullptr;
};

}  // namespace velmora
