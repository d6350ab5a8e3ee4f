#pragma once

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editors/phrase/AutomationStateView.h"
#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "editors/phrase/InstrumentPhraseEditorPropertiesView.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "editors/phrase/PhraseEditorPort.h"
#include "editors/phrase/PhraseLinesTestSupport.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/BitmapView.h"
#include "gui/views/ContextMenu.h"
#include "gui/widgets/Slider.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/Widgets.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SequencerTrack.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace PhraseXvfbTest {

// Drags start by distance alone.
inline uint64_t FrozenPhraseClock() { return 5000; }

// Every context menu window below the window, sub-menus after their menu.
inline void CollectMenus(TWindow& window, std::vector<TContextMenu*>& menus) {
  for (const TPtr<TWindow>& child : window.ChildWindows()) {
    if (auto* menu = dynamic_cast<TContextMenu*>(child.Get()); menu && child->HasHandle()) {
      menus.push_back(menu);
    }
    CollectMenus(*child, menus);
  }
}

}  // namespace PhraseXvfbTest

// The phrase editor with its bars filling a real X window on the widgets'
// handlers, the real pointer moved and pressed through XTest.
class PhraseBarsXvfbTest : public LineEditTest::LineEditFixture, public X11Test::TX11Fixture {
 protected:
  static void SetUpTestSuite() {
    LineEditFixture::SetUpTestSuite();
    PatternLineModuleInit();
  }
  static void TearDownTestSuite() {
    PatternLineModuleExit();
    LineEditFixture::TearDownTestSuite();
  }

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mFolder = VelmoraTest::CurrentTestFolder("phrase-bars-x11-");
    std::filesystem::create_directories(mFolder + "Fonts");
    PhraseLinesTest::CopyFixtureFonts(mFolder);
    SetFontSkinFolder(TDirectory(VelmoraTest::Text(mFolder)));
    TPatternEditorPrefs::Create(false);
    TPlayerPrefs::Create(false);
    TClipboard::CreateInstance();
    TBaseViewsPrefs::Create(false);
    // Drags start by distance alone.
    TGuiEventTarget::SetClock(&PhraseXvfbTest::FrozenPhraseClock);
    mSkin.emplace(ViewsTest::TSkinTextures::kDefault);
    if (TFontEngine::Instance()) TFontEngine::Destroy();
    TFontEngine::CreateInstance();
    mpCursor = std::make_unique<WidgetsXvfbTest::TScopedRealCursor>();
    StartWidgets();
    Phrase().ClearAllLines();

    // The icons load through a port of the instance, whose surfaces copy
    // as the device does (the line cache's blits).
    mPort.emplace();
    mpWindow = new TViewWindow(nullptr, kMainWindowKind);
    mRoots.emplace_back(mpWindow.Get());
    mpWindow->SetDocumentRoot(mpSong.Get());
    mpFrame = new ViewsTest::TTestMainFrame(mViewLog, "frame");
    mpWindow->SetMainFrameView(mpFrame);
    Impl(mpWindow.Get()).SetClientRect(TRect{20, 20, kWidth, kHeight});
    ShowAndWait(mpWindow.Get());
    ASSERT_TRUE(WaitUntil([&] { return mpFrame->Size() == (TSurfaceSize{kWidth, kHeight}); }));
    mpView = new TInstrumentPhraseEditorView(mpSong.Get());
    mpView->SetSize(kWidth, kHeight);
    mpFrame->AddChild(mpView);
    TView::SetKeyboardFocus(mpView.Get(), true);
    mOrigin = ScreenOriginOf(mpWindow.Get());
    Pump();
    mpSong->ClearUndoHistory();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    Button(1, false);
    Button(3, false);
    Pump();
    ReleaseMouseCapture(0, 0, 0);
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    mPort.reset();
    StopWidgets();
    mpCursor.reset();
    TFontEngine::DestroyInstance();
    mSkin.reset();
    TGuiEventTarget::SetClock(nullptr);
    TClipboardGlobals::Destroy();
    TBaseViewsPrefs::Destroy();
    TPlayerPrefs::Destroy();
    TPatternEditorPrefs::Destroy();
    SetFontSkinFolder(TDirectory());
  }

  static constexpr int kWidth = 900;
  static constexpr int kHeight = 520;

  TInstrumentPhraseEditorHeaderView& Header() const { return mpView->HeaderView(); }
  // X events in and the views refreshed and painted.
  void Pump() {
    X11Test::TX11Fixture::Settle();
    mpFrame->RefreshRecursive();
  }
  // Pumped with the keyboard polled, as each frame polls it: keys that
  // came before its first poll are dropped, lost releases repaired.
  void PumpKeys() {
    Pump();
    if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) keyboard->Poll();
  }
  // The key typed with the modifier keys held around it.
  void Stroke(unsigned long keysym, std::initializer_list<unsigned long> held = {}) {
    for (const unsigned long modifier : held) {
      Key(KeyCodeOfSymbol(modifier), true);
      PumpKeys();
    }
    const int code = KeyCodeOfSymbol(keysym);
    Key(code, true);
    PumpKeys();
    Key(code, false);
    PumpKeys();
    for (const unsigned long modifier : held) {
      Key(KeyCodeOfSymbol(modifier), false);
      PumpKeys();
    }
  }
  void MoveTo(const TPoint& point) {
    MovePointer(mOrigin.mX + point.mX, mOrigin.mY + point.mY);
    Pump();
  }
  void ClickAt(const TPoint& point, int button) {
    MoveTo(point);
    Button(button, true);
    Pump();
    Button(button, false);
    Pump();
  }
  // Pressed at `press` and moved to `past` until the drag started.
  bool StartDrag(const TPoint& press, const TPoint& past) {
    MoveTo(press);
    Button(1, true);
    Pump();
    MoveTo(past);
    return WaitUntil([&] { return Pump(), IsDragging(); });
  }
  // Released where the pointer stands, until the drag ended.
  bool EndDrag() {
    Button(1, false);
    Pump();
    return WaitUntil([&] { return Pump(), !IsDragging(); });
  }
  int UndoSteps() {
    int steps = 0;
    while (mpSong->CanUndo()) {
      mpSong->Undo();
      ++steps;
    }
    return steps;
  }
  // The real pointer in window coordinates, read from the server.
  TPoint QueryPointer() const {
    const TPoint screen = PointerOnScreen();
    return TPoint{screen.mX - mOrigin.mX, screen.mY - mOrigin.mY};
  }
  // Where the knob of a value sits on a slider of 0 .. maximum.
  static TPoint KnobPoint(const TMiniSlider<int>& slider, int value, int maximum) {
    const TRect track = slider.KnobTrackRect();
    const TRect view = slider.AbsoluteRect();
    return TPoint{track.mX + value * track.mWidth / maximum, view.mY + view.mHeight / 2};
  }
  int YOfLine(int line) const {
    const TInstrumentPhraseEditorContentView& content = mpView->ContentView();
    return content.AbsoluteOrigin().mY + content.RowTop(line) + content.LineHeight() / 2;
  }
  // A span ends before the gap that follows its last column.
  int LeftOfColumn(int column) const {
    const TInstrumentPhraseEditorContentView& content = mpView->ContentView();
    return content.AbsoluteOrigin().mX + content.ColumnSpanWidth(0, column) + (column > 0 ? 6 : 0);
  }
  // The context menus open below the window.
  std::vector<TContextMenu*> Menus() {
    std::vector<TContextMenu*> found;
    PhraseXvfbTest::CollectMenus(*mpWindow, found);
    return found;
  }
  // A left click on the entry of the menu level, each step pumped.
  bool ClickMenuEntry(const TContextMenuMainFrameView& level, const char16_t* caption) {
    return ViewsXvfbTest::ClickMenuEntry(*this, level, caption, [&] { Pump(); });
  }
  TMemorySurface* Shot(const std::string& name) {
    mpFrame->RefreshRecursive();
    return ViewsXvfbTest::WindowScreenshot(*mpWindow, "phrase-bars-x11-" + name);
  }

  std::string mFolder;
  std::optional<ViewsTest::TScopedSkin> mSkin;
  std::optional<PhraseEditorViewTest::TPhraseEditorPort> mPort;
  std::unique_ptr<WidgetsXvfbTest::TScopedRealCursor> mpCursor;
  ViewsTest::TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TInstrumentPhraseEditorView> mpView;
  TPoint mOrigin;
};

}  // namespace velmora
