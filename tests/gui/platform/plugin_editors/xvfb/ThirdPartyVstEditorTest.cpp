/*
 * Drives the editor windows of VST plug-ins on a real X server and checks them from outside, over
 * the test's own connection. Most tests use a small test plug-in whose control record, shared
 * through the loaded library, both sets its behaviour and counts the calls it gets. The fixture
 * makes a focused main window, and a test then loads a plug-in, opens its editor over that window,
 * acts on it and closes it. X requests take effect later, so tests wait or settle before they look
 * at the server. Two tests break the connection on purpose, and the last one runs without a
 * display.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/Product.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/plugin_editors/PluginEditorsModule.h"
#include "gui/platform/plugin_editors/ThirdPartyVstEditor.h"
#include "gui/platform/plugin_editors/xvfb/plugs/EditorTestPlugControl.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "hosting/vst/VstPlug.h"
#include "platform/x11/X11Display.h"
#include "support/LogLines.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {
namespace {

using VelmoraTest::TEditorTestPlugControl;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using X11Test::TX11Fixture;

// Centred positions are worked out from these, so they have to match the size of the X server's
// screen.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kBar = TThirdPartyVstEditor::kStatusBarHeight;
// X key codes of the server's evdev key map.
constexpr int kKeyA = 38;

// Holds the tests' editor plug-in loaded, so that its control record can
// be set before a wrapper opens it; it starts as built.
class TEditorPlugLibrary {
 public:
  // Loading the same file again in this process shares this mapping, so the record found here is
  // the one the wrapper's plug-in uses. A failed load or a missing symbol leaves mpControl null,
  // which the users check.
  TEditorPlugLibrary() : mpHandle(dlopen(VELMORA_EDITOR_TEST_PLUG, RTLD_NOW | RTLD_LOCAL)) {
    auto getter = reinterpret_cast<VelmoraTest::TEditorTestPlugControlGetter>(
        mpHandle ? dlsym(mpHandle, VelmoraTest::kEditorTestPlugControlSymbol) : nullptr);
    mpControl = getter ? getter() : nullptr;
    if (mpControl) {
      // Kept so that the destructor can undo a test's changes even if the library stays mapped and
      // its data isn't initialised again.
      mBuilt = *mpControl;
    }
  }
  // The record lives inside the library, so it is written back before the handle is closed.
  ~TEditorPlugLibrary() {
    if (mpControl) {
      *mpControl = mBuilt;
    }
    if (mpHandle) {
      dlclose(mpHandle);
    }
  }
  // A copy would restore the record and close the handle a second time.
  TEditorPlugLibrary(const TEditorPlugLibrary&) = delete;
  TEditorPlugLibrary& operator=(const TEditorPlugLibrary&) = delete;

  TEditorTestPlugControl* mpControl = nullptr;

 private:
  void* mpHandle = nullptr;
  TEditorTestPlugControl mBuilt = {};
};

// The messages shown, as "<kind>: <text>".
class TShownMessages {
 public:
  // Creates the system globals when no one has yet, then lets messages through to Present. The
  // destructor undoes the last two steps in reverse order, so dialogs are suppressed again for the
  // next test.
  TShownMessages() {
    if (!TSystemGlobals::Instance()) {
      TSystemGlobals::Create();
    }
    EndSuppressDialogs();
    SetStatusViewMessagePresenter(this, &TShownMessages::Present);
  }
  ~TShownMessages() {
    ClearStatusViewMessagePresenter(this, &TShownMessages::Present);
    BeginSuppressDialogs();
  }
  std::vector<std::string> mShown;

 private:
  // Static because it is registered as a plain function with an owner pointer, which leads back to
  // the object. The kind is written as its number, as in "2: Ouch...".
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<TShownMessages*>(owner)->mShown.push_back(std::to_string(kind) + ": " + Utf8(text));
  }
};

// The keys the application's windows got: "down" or "up" and the key code.
class TAppKeys : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (event.Kind() == kKeyboardEventKind) {
      const auto& key = static_cast<const TKeyboardEvent&>(event);
      // Pressing and releasing one key gives two entries, such as "down 11" and "up 11".
      mKeys.push_back((key.IsReleased() ? "up " : "down ") + std::to_string(key.Key().KeyCode()));
    }
    return true;
  }
  std::vector<std::string> mKeys;
};

// Counts the editor-clicked notices, with the presses the plug-in had seen
// by then.
class TClicks : public TGuiObject {
 public:
  // Takes the record by reference, so that each notice reads the press count of that moment. A
  // recorded 0 for the first click means the notice came before the plug-in handled the press.
  TClicks(TObservable& clicked, const TEditorTestPlugControl& control) : mControl(control) {
    clicked.AddObserver(this, &TClicks::Heard);
  }
  void Heard(TObservable*, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) {
      mPressesSeen.push_back(mControl.mPresses);
    }
  }
  const TEditorTestPlugControl& mControl;
  std::vector<int> mPressesSeen;
};

// Sets up one focused main window and the editors module for each test, and holds the plug-ins a
// test loads. Editors belong to their plug-ins, so the pointers handed out are good until mPlugs
// lets go.
class ThirdPartyVstEditorTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_NE(nullptr, mLibrary.mpControl);
    if (!TGraphPortPrefs::Instance()) {
      TGraphPortPrefs::Create();
      // Remembered so that TearDown destroys the preferences only when they were created here.
      mMadePrefs = true;
    }
    PluginEditorsModuleInit();
    mpMain = Make("main", nullptr, kMainWindowKind);
    Impl(mpMain).SetClientSize(TSurfaceSize{400, 300});
    ShowAndWait(mpMain);
    // Later checks expect the focus to come back to this window, so it has to have the focus
    // before a test starts.
    ASSERT_TRUE(WaitUntil([&] { return mpMain->HasSystemFocus(); }));
    SetMainWindowHandle(reinterpret_cast<void*>(HandleOf(mpMain)));
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, and then there is nothing to take down.
    if (!HasDisplay()) return;
    // The plug-ins go first, while the editors module and the preferences that their editors use
    // still stand.
    mPlugs.clear();
    SetMainWindowHandle(nullptr);
    PluginEditorsModuleExit();
    if (mMadePrefs) TGraphPortPrefs::Destroy();
  }

  TEditorTestPlugControl& Control() { return *mLibrary.mpControl; }

  // Returns null when loading fails. The pointer is borrowed: mPlugs holds the reference, and its
  // last element is the plug-in loaded last, which tests rely on after OpenTestPlug.
  TVstPlug* Load(const std::string& path) {
    TPtr<TVstPlug> plug(new TVstPlug());
    if (!plug->Load(VelmoraTest::Text(path), TString(), nullptr, 1, 48000, 256)) return nullptr;
    mPlugs.push_back(plug);
    return plug.Get();
  }
  // Null when the plug-in has no editor or one of another type.
  static TThirdPartyVstEditor* EditorOf(TVstPlug& plug) {
    return dynamic_cast<TThirdPartyVstEditor*>(plug.Editor());
  }
  // Opens the plug-in's editor over the main window and waits until it
  // shows.
  TThirdPartyVstEditor* Open(TVstPlug& plug, TPluginWindowPositionObservable& position) {
    TThirdPartyVstEditor* pEditor = EditorOf(plug);
    if (!pEditor) return nullptr;
    pEditor->OpenEditor(position, reinterpret_cast<void*>(HandleOf(mpMain)));
    // IsOpen alone isn't enough: the server maps the window later, and sizes, clicks and focus
    // need it viewable.
    if (!pEditor->IsOpen() || !WaitViewable(pEditor->EditorWindow())) return nullptr;
    return pEditor;
  }
  // The tests' plug-in, loaded and its editor open.
  TThirdPartyVstEditor* OpenTestPlug(TPluginWindowPositionObservable& position) {
    TVstPlug* pPlug = Load(VELMORA_EDITOR_TEST_PLUG);
    return pPlug ? Open(*pPlug, position) : nullptr;
  }
  void Idle() { TApplicationEventQueue::Instance()->SendEvent(new TGuiIdleEvent()); }
  // Where the window is on the screen, read on the test's connection.
  TPoint ScreenPosition(unsigned long window) const {
    Window child = 0;
    int x = 0;
    int y = 0;
    // Translating the window's own origin to the root gives a screen position at whatever depth
    // the window is nested.
    XTranslateCoordinates(XDisplay(), window, Root(), 0, 0, &x, &y, &child);
    return {x, y};
  }
  TSurfaceSize SizeOf(unsigned long window) const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(XDisplay(), window, &attributes);
    return {attributes.width, attributes.height};
  }
  // The server lists children from bottom to top, so comparing two lists also compares the
  // stacking order. The array belongs to Xlib and is freed after copying; a failed query gives an
  // empty list.
  std::vector<unsigned long> ChildrenOf(unsigned long window) const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> list;
    if (XQueryTree(XDisplay(), window, &root, &parent, &children, &count)) {
      list.assign(children, children + count);
    }
    if (children) XFree(children);
    return list;
  }
  // Looks at direct children of the root only. A plug-in's window inside the editor therefore
  // doesn't count as existing here until it has been moved out to the root.
  bool Exists(unsigned long window) const {
    const std::vector<unsigned long> top = ChildrenOf(Root());
    return std::find(top.begin(), top.end(), window) != top.end();
  }
  // Clicks at a point of the editor's client area and lets both sides see
  // it.
  void ClickIn(const TThirdPartyVstEditor& editor, int x, int y, int button = 1) {
    // The position is read anew for each click, since tests move and resize the editor.
    const TPoint at = ScreenPosition(editor.EditorWindow());
    Click(at.mX + x, at.mY + y, button);
    Settle();
    Settle();
  }

  // Declared before mPlugs and so destroyed after it: the library and its record outlast the
  // plug-ins that use them.
  TEditorPlugLibrary mLibrary;
  bool mMadePrefs = false;
  TWindow* mpMain = nullptr;
  TAppKeys mAppKeys;
  TShownMessages mMessages;
  std::vector<TPtr<TVstPlug>> mPlugs;
};

// Opens each installed plug-in twice: first with no stored position, then with one. The sizes
// expected are those of the whole client area, status bar included.
TEST_F(ThirdPartyVstEditorTest, RealPluginsOpenInAWindowOfOursThatComesBackWhereItWasLeft) {
  struct TRow {
    const char* mPath;
    TSurfaceSize mClient;
  };
  const TRow rows[] = {
      // No rectangle before opening, and a size asked inside effEditOpen.
      {"/usr/lib/vst/lsp-plugins/comp-delay-mono.so", {812, 230}},
      {"/usr/lib/vst/3BandEQ-vst.so", {392, 392}},
      {"/usr/lib/vst/Nekobi-vst.so", {636, 128}},
  };
  const std::string className = Utf8(ProductString()) + " PlugWindow";
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mPath);
    TVstPlug* pPlug = Load(row.mPath);
    ASSERT_NE(nullptr, pPlug);
    TPluginWindowPositionObservable position;
    TThirdPartyVstEditor* pEditor = Open(*pPlug, position);
    ASSERT_NE(nullptr, pEditor);
    const unsigned long window = pEditor->EditorWindow();
    EXPECT_EQ(row.mClient, SizeOf(window));
    // Centred on the screen (no window manager, no work area hint).
    const TPoint centred{(kScreenWidth - row.mClient.mWidth) / 2,
                         (kScreenHeight - row.mClient.mHeight) / 2};
    // A client of 812 by 230 on the 1280 by 1024 screen belongs at 234, 397.
    EXPECT_EQ(centred, ScreenPosition(window));
    EXPECT_EQ(className, ClassOf(window));
    EXPECT_EQ(std::vector<long>{long(AtomNamed("_NET_WM_WINDOW_TYPE_UTILITY"))},
              Longs(window, "_NET_WM_WINDOW_TYPE"));
    EXPECT_EQ(std::vector<long>{long(HandleOf(mpMain))}, Longs(window, "WM_TRANSIENT_FOR"));
    EXPECT_EQ(Utf8(pPlug->DisplayName()), Text(window, "_NET_WM_NAME"));
    const std::vector<unsigned long> children = ChildrenOf(window);
    ASSERT_FALSE(children.empty());
    // The plug-in has to draw inside the editor's window, not in a top-level window of its own.
    EXPECT_EQ(window, ParentOf(children[0]));

    pEditor->CloseEditor();
    Settle();
    EXPECT_FALSE(Exists(window));
    EXPECT_EQ(0u, pEditor->EditorWindow());
    // Closing stores the place even though the user never moved the window.
    EXPECT_EQ((TPluginWindowPosition{centred.mX, centred.mY}), position.Value());

    // A stored position takes the place of centring when the editor opens again.
    position.SetValue({100, 120});
    pEditor = Open(*pPlug, position);
    ASSERT_NE(nullptr, pEditor);
    EXPECT_EQ((TPoint{100, 120}), ScreenPosition(pEditor->EditorWindow()));
    EXPECT_EQ(row.mClient, SizeOf(pEditor->EditorWindow()));
    pEditor->CloseEditor();
  }
}

TEST_F(ThirdPartyVstEditorTest, TheRectangleSizesTheWindowAndOldPluginsAreBroughtToTheTop) {
  struct TRow {
    int mRight;
    int mBottom;
    int mVersion;
    TSurfaceSize mClient;
    int mTopCalls;
  };
  // The status bar adds 20 to the height, so 300 by 200 gives 300 by 220. A rectangle of 10 by 5
  // would give 10 by 25 and is raised to 20 by 40. A plug-in reporting version 2300 gets one call
  // to come to the top, one reporting 2400 none.
  const TRow rows[] = {
      {10, 5, 2400, {20, 40}, 0},
      {300, 200, 2400, {300, 220}, 0},
      {300, 200, 2300, {300, 220}, 1},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mVersion);
    Control().mRight = int16_t(row.mRight);
    Control().mBottom = int16_t(row.mBottom);
    Control().mVersion = row.mVersion;
    // The library stays loaded across the rows, so the counters have to be reset by hand.
    Control().mTopCalls = 0;
    TPluginWindowPositionObservable position(TPluginWindowPosition{30, 40});
    TThirdPartyVstEditor* pEditor = OpenTestPlug(position);
    ASSERT_NE(nullptr, pEditor);
    EXPECT_EQ(row.mClient, SizeOf(pEditor->EditorWindow()));
    EXPECT_EQ((TPoint{30, 40}), ScreenPosition(pEditor->EditorWindow()));
    EXPECT_EQ(row.mTopCalls, Control().mTopCalls);
    // The plug-in is handed the editor's own window as its parent, with no window in between.
    EXPECT_EQ(pEditor->EditorWindow(), Control().mParentWindow);
    pEditor->CloseEditor();
    EXPECT_EQ(1, Control().mCloseCalls);
    Control().mCloseCalls = 0;
  }
}

// The plug-in gives its rectangle only when open and asks for 500 by 100 while opening. That
// request gets 0 as its answer, and the window takes its size from the rectangle instead.
TEST_F(ThirdPartyVstEditorTest, SizeRequestsAreRefusedWhileOpeningAndApplyInPlaceOnceOpen) {
  Control().mRectMode = VelmoraTest::kRectWhenOpen;
  Control().mAskWidthInOpen = 500;
  Control().mAskHeightInOpen = 100;
  TPluginWindowPositionObservable position(TPluginWindowPosition{50, 60});
  TThirdPartyVstEditor* pEditor = OpenTestPlug(position);
  ASSERT_NE(nullptr, pEditor);
  TVstPlug* pPlug = mPlugs.back().Get();
  EXPECT_EQ(0, Control().mSizeAnswerInOpen);
  EXPECT_EQ((TSurfaceSize{300, 220}), SizeOf(pEditor->EditorWindow()));
  // The button follows the right edge but not at a fixed distance: its left side is 54 from the
  // edge at width 300, and 52 at width 640 below.
  EXPECT_EQ(pEditor->ClientSize().mWidth - 54, pEditor->RandomButtonRect().mX);

  // Calls the host as the plug-in would. The size asked for is the plug-in's part, so 480 becomes
  // 500 with the status bar.
  EXPECT_EQ(1,
            pPlug->HostCallback()(pPlug->Effect(), vst::kHostSizeWindow, 640, 480, nullptr, 0.0f));
  ASSERT_TRUE(WaitUntil([&] { return SizeOf(pEditor->EditorWindow()).mWidth == 640; }));
  EXPECT_EQ((TSurfaceSize{640, 500}), SizeOf(pEditor->EditorWindow()));
  EXPECT_EQ((TPoint{50, 60}), ScreenPosition(pEditor->EditorWindow()));
  // The bar's new layout.
  EXPECT_EQ(640 - 52, pEditor->RandomButtonRect().mX);

  // A plug-in's wild numbers end at the largest window X allows.
  constexpr int kLargest = TThirdPartyVstEditor::kLargestWindowSide;
  // Both sides are cut to the limit, and the bar has to fit inside it: the height ends at
  // kLargest, not at kLargest plus the bar.
  EXPECT_EQ(1, pPlug->HostCallback()(pPlug->Effect(), vst::kHostSizeWindow, 1 << 30, 1 << 30,
                                     nullptr, 0.0f));
  ASSERT_TRUE(WaitUntil([&] { return SizeOf(pEditor->EditorWindow()).mWidth == kLargest; }));
  EXPECT_EQ((TSurfaceSize{kLargest, kLargest}), SizeOf(pEditor->EditorWindow()));
  EXPECT_EQ((TSurfaceSize{kLargest, kLargest}), pEditor->ClientSize());
  EXPECT_EQ((TSurfaceSize{kLargest, kBar}), pEditor->StatusBarSurface()->Size());
  pEditor->CloseEditor();
}

// The rectangle can arrive as late as after opening, so the plug-in is opened into a window before
// the editor can give up. Everything done until then has to be undone, which the window list and
// the call counts show.
TEST_F(ThirdPartyVstEditorTest, APluginWithoutRectangleLeavesNoWindowAndTheEditorClosed) {
  Control().mRectMode = VelmoraTest::kRectNone;
  TVstPlug* pPlug = Load(VELMORA_EDITOR_TEST_PLUG);
  ASSERT_NE(nullptr, pPlug);
  const std::vector<unsigned long> before = ChildrenOf(Root());
  // Marks the end of the log, so that lines from earlier tests aren't counted.
  const size_t logMark = VelmoraTest::LogSize();
  TPluginWindowPositionObservable position;
  EditorOf(*pPlug)->OpenEditor(position, reinterpret_cast<void*>(HandleOf(mpMain)));
  Settle();
  EXPECT_FALSE(EditorOf(*pPlug)->IsOpen());
  EXPECT_EQ(before, ChildrenOf(Root()));
  // What it opened into the window it closed first.
  EXPECT_EQ(1, Control().mOpenCalls);
  EXPECT_EQ(1, Control().mCloseCalls);
  const std::vector<std::string> lines = VelmoraTest::LogLinesSince(logMark);
  EXPECT_EQ(
      1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Plugin passed invalid or empty rect. FAILED to open the editor...") !=
               std::string::npos;
      }));
}

TEST_F(ThirdPartyVstEditorTest, APluginWindowLeftAfterCloseOutlivesOursUntilThePluginEndsIt) {
  // Its window would go with ours and the plug-in's own destroy later would
  // be an X error on its connection, which ends the process.
  Control().mKeepWindowUntilClose = 1;
  TPluginWindowPositionObservable position(TPluginWindowPosition{200, 100});
  TThirdPartyVstEditor* pEditor = OpenTestPlug(position);
  ASSERT_NE(nullptr, pEditor);
  const unsigned long ours = pEditor->EditorWindow();
  const auto pluginWindow = static_cast<unsigned long>(Control().mEditorWindow);
  // The plug-in's window starts inside ours; without being moved out it would be destroyed
  // together with ours.
  ASSERT_EQ(ours, ParentOf(pluginWindow));
  pEditor->CloseEditor();
  Settle();
  EXPECT_FALSE(Exists(ours));
  ASSERT_TRUE(Exists(pluginWindow));
  XWindowAttributes attributes{};
  XGetWindowAttributes(XDisplay(), pluginWindow, &attributes);
  // Moved out to the root it has to be hidden, or it would show as a stray window on the screen.
  EXPECT_EQ(IsUnmapped, attributes.map_state);
  // Unloading is when this plug-in destroys its window, which works only because the window still
  // exists.
  mPlugs.back()->Unload();
  Settle();
  EXPECT_FALSE(Exists(pluginWindow));
}

TEST_F(ThirdPartyVstEditorTest, AParentThatIsGoneIsLoggedAndTheWindowCentredOnTheScreen) {
  TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.SetValue(false);
  TVstPlug* pPlug = Load(VELMORA_EDITOR_TEST_PLUG);
  ASSERT_NE(nullptr, pPlug);
  Window gone = XCreateSimpleWindow(XDisplay(), Root(), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(XDisplay(), gone);
  // Makes sure the server has destroyed the window before the editor is given its id, as requests
  // of two connections have no fixed order.
  XSync(XDisplay(), False);
  const size_t logMark = VelmoraTest::LogSize();
  TPluginWindowPositionObservable position;
  TThirdPartyVstEditor* pEditor = EditorOf(*pPlug);
  // The dead id must not stop the opening: the editor goes to 490, 402, the centre for 300 by 220,
  // and gets no owner.
  pEditor->OpenEditor(position, reinterpret_cast<void*>(gone));
  ASSERT_TRUE(pEditor->IsOpen());
  ASSERT_TRUE(WaitViewable(pEditor->EditorWindow()));
  EXPECT_EQ((TPoint{(kScreenWidth - 300) / 2, (kScreenHeight - 220) / 2}),
            ScreenPosition(pEditor->EditorWindow()));
  EXPECT_TRUE(Longs(pEditor->EditorWindow(), "WM_TRANSIENT_FOR").empty());
  EXPECT_NE(std::string::npos, VelmoraTest::LogText().find("is gone", logMark));
  // Without keyboard access and without an owner the main window takes a
  // focus the plug-in's window gets.
  XSetInputFocus(XDisplay(), Window(Control().mEditorWindow), RevertToParent, CurrentTime);
  XSync(XDisplay(), False);
  EXPECT_TRUE(WaitUntil([&] { return Focus() == HandleOf(mpMain); }));
  pEditor->CloseEditor();
}

// Presses in the plug-in's part have to raise the editor-clicked notice before the plug-in handles
// them. Wheel notches and clicks on the status bar raise none.
TEST_F(ThirdPartyVstEditorTest, AClickIsTheEditorsBeforeThePluginSeesItAndTheWheelTurns) {
  TPluginWindowPositionObservable position(TPluginWindowPosition{200, 100});
  TThirdPartyVstEditor* pEditor = OpenTestPlug(position);
  ASSERT_NE(nullptr, pEditor);
  TVstPlug* pPlug = mPlugs.back().Get();
  TClicks clicks(pPlug->EditorClickedObservable(), Control());
  ClickIn(*pEditor, 50, 50);
  // Idle events are sent while waiting, so that a plug-in that handles its input in idle gets its
  // turn.
  ASSERT_TRUE(WaitUntil([&] {
    Idle();
    return Control().mPresses == 1;
  }));
  EXPECT_EQ(std::vector<int>{0}, clicks.mPressesSeen);

  struct TNotch {
    int mButton;
    float mDelta;
  };
  // X reports the wheel as buttons 4 and 5, up and down; one press and release has to reach the
  // plug-in as one turn of 1 or -1.
  for (const TNotch notch : {TNotch{4, 1.0f}, TNotch{5, -1.0f}}) {
    const int calls = Control().mWheelCalls;
    ClickIn(*pEditor, 60, 60, notch.mButton);
    ASSERT_TRUE(WaitUntil([&] { return Control().mWheelCalls == calls + 1; }));
    EXPECT_EQ(notch.mDelta, Control().mLastWheel);
  }
  // Wheel notches are no clicks.
  EXPECT_EQ(1u, clicks.mPressesSeen.size());
  // The status bar is ours: no click of the plug-in.
  ClickIn(*pEditor, 200, pEditor->ClientSize().mHeight - 5);
  Idle();
  EXPECT_EQ(1u, clicks.mPressesSeen.size());
  pEditor->CloseEditor();
}

// Follows the keyboard through three states: access off, where the focus returns to the main
// window; access switched on by a click in the bar; and the preference changed from elsewhere
// while the editor is open.
TEST_F(ThirdPartyVstEditorTest, KeysGoToTheApplicationUntilTheUserHandsTheKeyboardOver) {
  TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.SetValue(false);
  TPluginWindowPositionObservable position(TPluginWindowPosition{200, 100});
  TThirdPartyVstEditor* pEditor = OpenTestPlug(position);
  ASSERT_NE(nullptr, pEditor);
  const auto pluginWindow = static_cast<unsigned long>(Control().mEditorWindow);
  // A focus given to the editor, or to a window deep in the plug-in's,
  // goes back to its owner.
  MovePointer(250, 150);
  // A window nested one level deeper, made on the test's connection, shows that the focus is taken
  // back from descendants too and not just from the plug-in's own window.
  const Window inner = XCreateSimpleWindow(XDisplay(), pluginWindow, 10, 10, 50, 50, 0, 0, 0);
  XMapWindow(XDisplay(), inner);
  XSync(XDisplay(), False);
  for (const unsigned long focused : {pluginWindow, static_cast<unsigned long>(inner)}) {
    XSetInputFocus(XDisplay(), focused, RevertToParent, CurrentTime);
    XSync(XDisplay(), False);
    ASSERT_TRUE(WaitUntil([&] { return Focus() == HandleOf(mpMain); })) << focused;
  }
  XDestroyWindow(XDisplay(), inner);
  XSync(XDisplay(), False);
  // The keyboard handler is polled by hand around the key strokes, and the idle event follows, so
  // that the keys have arrived before the checks.
  TWinKeyboardHandler::Instance()->Poll();
  Key(kKeyA, true);
  Key(kKeyA, false);
  Settle();
  TWinKeyboardHandler::Instance()->Poll();
  Idle();
  EXPECT_EQ(0, Control().mKeyPresses);
  // The server's key code 38 reaches the application as its own code 11.
  EXPECT_EQ((std::vector<std::string>{"down 11", "up 11"}), mAppKeys.mKeys);

  // "Enable Keyboard" hands it over and focuses the plug-in's window.
  const int barTop = pEditor->ClientSize().mHeight - kBar;
  // With a client height of 220 the bar starts at 200, so this clicks at 10, 208, on the tick box.
  ClickIn(*pEditor, 10, barTop + 8);
  ASSERT_TRUE(WaitUntil([&] { return Focus() == pluginWindow; }));
  EXPECT_TRUE(TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.Value());
  Key(kKeyA, true);
  Key(kKeyA, false);
  ASSERT_TRUE(WaitUntil([&] {
    Idle();
    return Control().mKeyPresses == 1;
  }));
  // Still the two entries from before: with the keyboard handed over, the second stroke goes to
  // the plug-in and not to the application as well.
  EXPECT_EQ(2u, mAppKeys.mKeys.size());

  // Switched off elsewhere, the box follows and the owner keeps the focus
  // from now on.
  TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.SetValue(false);
  // Point 9, 13 of the bar lies inside the tick box. Comparing it with its own unticked colour
  // keeps the test free of fixed colours. The bar is read right after each change, so it has to be
  // redrawn at once.
  const TColor unticked = pEditor->StatusBarSurface()->Pixel({4 + 5, 2 + 2 + 9});
  TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.SetValue(true);
  EXPECT_NE(unticked, pEditor->StatusBarSurface()->Pixel({4 + 5, 2 + 2 + 9}));
  TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.SetValue(false);
  EXPECT_EQ(unticked, pEditor->StatusBarSurface()->Pixel({4 + 5, 2 + 2 + 9}));
  pEditor->CloseEditor();
  // Closing the editor leaves the preference as it was last set.
  EXPECT_FALSE(TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.Value());
}

// The editor's window is registered for the main window's keys; a main
// window that goes while the editor is open takes that registration along,
// whether the window itself or only its native window goes.
TEST_F(ThirdPartyVstEditorTest, AMainWindowThatGoesTakesTheEditorsKeyboardEntryAlong) {
  TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.SetValue(false);
  TVstPlug* pPlug = Load(VELMORA_EDITOR_TEST_PLUG);
  ASSERT_NE(nullptr, pPlug);
  TWinKeyboardHandler* pKeyboard = TWinKeyboardHandler::Instance();
  // Deleting the window ends the object as well, while destroying the native window leaves the
  // object alive without a handle; the entry has to go in both cases.
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted" : "native window destroyed");
    TWindow* pOld = Make("old main", nullptr, kMainWindowKind);
    ShowAndWait(pOld);
    SetMainWindowHandle(reinterpret_cast<void*>(HandleOf(pOld)));
    TPluginWindowPositionObservable position;
    TThirdPartyVstEditor* pEditor = EditorOf(*pPlug);
    pEditor->OpenEditor(position, reinterpret_cast<void*>(HandleOf(pOld)));
    ASSERT_TRUE(pEditor->IsOpen());
    // The editor's window is registered for it (taken out and put back).
    ASSERT_TRUE(pKeyboard->RemoveWindow(pOld, pEditor->EditorWindow()));
    pKeyboard->AddWindow(pOld, pEditor->EditorWindow(), false);
    if (deleted) {
      // Dropping the fixture's reference is what deletes the window, so pOld dangles from here on
      // and is not used again in this pass.
      std::erase_if(mRoots, [&](const TPtr<TWindow>& root) { return root.Get() == pOld; });
    } else {
      pOld->Impl()->DestroyNativeWindow();
    }
    // A new main window is current when the editor closes.
    SetMainWindowHandle(reinterpret_cast<void*>(HandleOf(mpMain)));
    // No entry may stay behind under a null owner either.
    EXPECT_FALSE(pKeyboard->ContainsWindow(nullptr));
    // Asked only while the window object still exists.
    if (!deleted) EXPECT_FALSE(pKeyboard->ContainsWindow(pOld));
    pEditor->CloseEditor();
    Settle();
  }
}

// Once the connection is lost the editor and the windows make no X call
// (a null display would end the process); the editor still closes and the
// plug-in still closes its editor.
TEST_F(ThirdPartyVstEditorTest, AfterTheConnectionIsLostTheWindowsLeaveTheServerAlone) {
  TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.SetValue(false);
  TPluginWindowPositionObservable position(TPluginWindowPosition{200, 100});
  TThirdPartyVstEditor* pEditor = OpenTestPlug(position);
  ASSERT_NE(nullptr, pEditor);
  // Both ids are noted while the connection works, because closing the editor and destroying the
  // native window forget them and the test has to clean up with them.
  const unsigned long editorWindow = pEditor->EditorWindow();
  TWindow* pOther = Make("other", nullptr, kFrameWindowKind);
  ShowAndWait(pOther);
  const unsigned long otherWindow = HandleOf(pOther);
  X11::SetConnectionLostForTesting(true);
  // Puts the connection back even when an assertion leaves the test early, so that the fixture's
  // TearDown works on a live one.
  const TScopeExit restore([] { X11::SetConnectionLostForTesting(false); });
  // Resizing, moving, the redraw after a preference change and closing would each talk to the
  // server; here they may only change the editor's own state.
  pEditor->ResizeWindow({500, 400});
  pEditor->SetWindowPosition({10, 10});
  TGraphPortPrefs::Instance()->mEnableExternEditorKeyboardAccess.SetValue(true);
  pEditor->CloseEditor();
  EXPECT_FALSE(pEditor->IsOpen());
  // The plug-in is still told to close its editor, exactly once.
  EXPECT_EQ(1, Control().mCloseCalls);
  // The last place asked for is kept.
  EXPECT_EQ((TPluginWindowPosition{10, 10}), position.Value());
  TX11WindowImpl& other = Impl(pOther);
  pOther->SetTitle(TString(u"gone"));
  other.SetClientSize({300, 200});
  other.SetClientPosition({5, 5});
  other.SetAlpha(0.5f);
  other.Maximize();
  other.Restore();
  other.Minimize();
  other.Hide();
  // Hidden all the same.
  EXPECT_FALSE(pOther->IsVisible());
  other.Show(false, true);
  other.CenterOnScreen();
  other.AttachToHostWindow(Root());
  // Without a server to ask for parents, the window counts as its own top level.
  EXPECT_EQ(otherWindow, TX11WindowImpl::TopLevelOf(otherWindow, true));
  other.DestroyNativeWindow();
  EXPECT_FALSE(pOther->HasHandle());
  // Restored ahead of the guard, because the clean-up below and TearDown need the connection; the
  // guard then just repeats it.
  X11::SetConnectionLostForTesting(false);
  // What the server still holds of ours goes by the test's hand.
  XDestroyWindow(XDisplay(), editorWindow);
  XDestroyWindow(XDisplay(), otherWindow);
  XSync(XDisplay(), False);
  Settle();
}

// The connection is lost part way through making a main window (its
// drop target) or opening an editor (its placing, after the plug-in opened
// its own): the rest leaves the server alone too, and the editor still
// closes.
TEST_F(ThirdPartyVstEditorTest, AConnectionLostWhileAWindowIsMadeLeavesTheServerAlone) {
  // Guards both blocks, each of which also restores the connection itself on its normal path.
  const TScopeExit restore([] { X11::SetConnectionLostForTesting(false); });
  {
    SCOPED_TRACE("main window");
    TWindowApplicationHooks& hooks = WindowApplicationHooks();
    // The hooks are global, so a copy is kept and put back as soon as the window is made.
    const TWindowApplicationHooks saved = hooks;
    // Asked just before the drop target is made.
    hooks.mpMainWindow = [] {
      X11::SetConnectionLostForTesting(true);
      return static_cast<TWindow*>(nullptr);
    };
    SetMainWindowHandle(nullptr);
    TWindow* pMade = Make("made", nullptr, kMainWindowKind);
    hooks = saved;
    X11::SetConnectionLostForTesting(false);
    SetMainWindowHandle(reinterpret_cast<void*>(HandleOf(mpMain)));
    // The native window was made before the loss, so the handle stays although the later steps
    // were left out.
    EXPECT_TRUE(pMade->HasHandle());
  }
  {
    SCOPED_TRACE("editor");
    TVstPlug* pPlug = Load(VELMORA_EDITOR_TEST_PLUG);
    ASSERT_NE(nullptr, pPlug);
    const TPluginEditorGuiServices saved = PluginEditorGuiServices();
    TPluginEditorGuiServices services = saved;
    // Asked once the editor's window is made, before the plug-in opens.
    services.mpKeyboardAccess = [] {
      // The editor asks this question part way through opening, which makes it a handy place to
      // cut the connection. The answer false keeps keyboard access off.
      X11::SetConnectionLostForTesting(true);
      return false;
    };
    SetPluginEditorGuiServices(services);
    TPluginWindowPositionObservable position;
    TThirdPartyVstEditor* pEditor = EditorOf(*pPlug);
    pEditor->OpenEditor(position, reinterpret_cast<void*>(HandleOf(mpMain)));
    // Restored before closing, so that the close doesn't run through the replaced service.
    SetPluginEditorGuiServices(saved);
    // Losing the connection doesn't count as a failed opening: the plug-in has its editor open, so
    // the editor has to stay open until it is closed properly.
    EXPECT_TRUE(pEditor->IsOpen());
    const unsigned long editorWindow = pEditor->EditorWindow();
    pEditor->CloseEditor();
    EXPECT_FALSE(pEditor->IsOpen());
    EXPECT_EQ(1, Control().mCloseCalls);
    X11::SetConnectionLostForTesting(false);
    // The close left the server alone, so the window is still there and the test's connection
    // removes it.
    XDestroyWindow(XDisplay(), editorWindow);
    XSync(XDisplay(), False);
    Settle();
  }
}

TEST_F(ThirdPartyVstEditorTest, RandomChangesTheParametersAndTheBarShowsWhatWasDrawn) {
  TVstPlug* pPlug = Load(VELMORA_EDITOR_TEST_PLUG);
  ASSERT_NE(nullptr, pPlug);
  // A common starting value makes a change easy to see. One draw may happen to give 0.5 again, so
  // the test asks for at least one changed parameter out of four.
  for (int index = 0; index < 4; ++index) pPlug->SetParameterAndNotify(index, 0.5f);
  TPluginWindowPositionObservable position(TPluginWindowPosition{200, 100});
  TThirdPartyVstEditor* pEditor = Open(*pPlug, position);
  ASSERT_NE(nullptr, pEditor);
  const int barTop = pEditor->ClientSize().mHeight - kBar;
  const TRect random = pEditor->RandomButtonRect();
  EXPECT_EQ((TRect{300 - 54, 2, 50, 16}), random);
  // The button's rectangle is relative to the bar, so the bar's top is added: button at 246, 2 and
  // bar at 200 give a click at 256, 207.
  ClickIn(*pEditor, random.mX + 10, barTop + random.mY + 5);
  int changed = 0;
  for (int index = 0; index < 4; ++index) changed += pPlug->GetParameterValue(index) != 0.5f;
  EXPECT_GT(changed, 0);

  // The bottom rows of the window are the bar as drawn.
  ASSERT_TRUE(WaitUntil([&] { return true; }));
  const TSurfaceSize client = pEditor->ClientSize();
  // Reads the pixels back from the server. X refuses this for a window partly off the screen,
  // which the position 200, 100 rules out.
  XImage* pImage = XGetImage(XDisplay(), pEditor->EditorWindow(), 0, barTop,
                             unsigned(client.mWidth), unsigned(kBar), AllPlanes, ZPixmap);
  ASSERT_NE(nullptr, pImage);
  const TSurface& bar = *pEditor->StatusBarSurface();
  // Differences are counted so that a bar drawn wrongly gives one failure and not thousands; it
  // has 300 * 20 = 6000 pixels.
  int differing = 0;
  for (int y = 0; y < kBar; ++y) {
    for (int x = 0; x < client.mWidth; ++x) {
      // Pixels are taken apart as red, green and blue bytes from the top down, so the test needs a
      // true-colour visual with that layout.
      const unsigned long pixel = XGetPixel(pImage, x, y);
      const TColor drawn = bar.Pixel({x, y});
      differing +=
          TColor(int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)) != drawn;
    }
  }
  XDestroyImage(pImage);
  EXPECT_EQ(0, differing);
  pEditor->CloseEditor();
}

// Counts the idle calls that reach the plug-in: none before opening, one while opening, then one
// for each event until the editor closes.
TEST_F(ThirdPartyVstEditorTest, IdleEventsReachTheOpenEditorAndACrashThereIsTheWindowsCrash) {
  TVstPlug* pPlug = Load(VELMORA_EDITOR_TEST_PLUG);
  ASSERT_NE(nullptr, pPlug);
  Idle();
  EXPECT_EQ(0, Control().mIdleCalls);
  TPluginWindowPositionObservable position(TPluginWindowPosition{200, 100});
  TThirdPartyVstEditor* pEditor = Open(*pPlug, position);
  ASSERT_NE(nullptr, pEditor);
  // One while opening.
  EXPECT_EQ(1, Control().mIdleCalls);
  Idle();
  Idle();
  EXPECT_EQ(3, Control().mIdleCalls);

  // Makes the plug-in throw in its next idle call. The exception has to end as a message, with the
  // editor still open and its window still there.
  Control().mThrowInIdle = 1;
  Idle();
  ASSERT_EQ(1u, mMessages.mShown.size());
  const std::string expected = "2: Ouch. The VST plugin '" + Utf8(pPlug->DisplayName()) +
                               " (from Velmora Tests)' crashed in its VST editor window.\n\n"
                               "IMPORTANT: This is a fatal error.";
  // Compares the beginning only, as the message may go on with further advice.
  EXPECT_EQ(expected, mMessages.mShown[0].substr(0, expected.size()));
  EXPECT_TRUE(pEditor->IsOpen());
  EXPECT_TRUE(Exists(pEditor->EditorWindow()));
  Control().mThrowInIdle = 0;
  pEditor->CloseEditor();
  Idle();
  // One from opening, two plain ones and the one that threw; the event sent after closing adds
  // none.
  EXPECT_EQ(4, Control().mIdleCalls);
}

TEST_F(ThirdPartyVstEditorTest, TheCloseButtonClosesTheEditorAndStoresThePosition) {
  // As in the plug-in server program.
  SetPluginEditorWindowClassSuffix(" Plugin Server PlugWindow");
  TPluginWindowPositionObservable position(TPluginWindowPosition{200, 100});
  TThirdPartyVstEditor* pEditor = OpenTestPlug(position);
  // The suffix is global, so it is put back before an assertion can leave the test.
  SetPluginEditorWindowClassSuffix(" PlugWindow");
  ASSERT_NE(nullptr, pEditor);
  const unsigned long window = pEditor->EditorWindow();
  EXPECT_EQ(Utf8(ProductString()) + " Plugin Server PlugWindow", ClassOf(window));
  // Moves the window behind the editor's back, as a user dragging it would. The position stored on
  // closing has to be this one, not the one it was opened with.
  XMoveWindow(XDisplay(), window, 210, 130);
  XSync(XDisplay(), False);
  // This is the message a window manager sends when the close button is pressed. It asks the
  // program to close and doesn't destroy the window itself.
  SendMessage(window, "WM_PROTOCOLS", "WM_DELETE_WINDOW");
  ASSERT_TRUE(WaitUntil([&] { return !pEditor->IsOpen(); }));
  EXPECT_EQ((TPluginWindowPosition{210, 130}), position.Value());
  EXPECT_FALSE(Exists(window));
  EXPECT_EQ(HandleOf(mpMain), Focus());
}

// Stands outside the fixture, which would need a display. The editor's window can't be made here,
// and opening has to fail before the plug-in is asked for its editor.
TEST(ThirdPartyVstEditorWithoutDisplay, LogsThatTheWindowFailedAndStaysClosed) {
  // Holds the display for no one here: without a name none can be opened.
  if (X11::HasDisplay()) GTEST_SKIP() << "a connection is open";
  TTestPluginInstance instance;
  TScopedThreadRole guiRole{kThreadRoleGui};
  TEditorPlugLibrary library;
  const char* display = std::getenv("DISPLAY");
  // Copied because changing the environment can invalidate the pointer; afterwards display only
  // tells whether the variable was set.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  TPtr<TVstPlug> plug(new TVstPlug());
  PluginEditorsModuleInit();
  const bool loaded =
      plug->Load(VelmoraTest::Text(VELMORA_EDITOR_TEST_PLUG), TString(), nullptr, 1, 48000, 256);
  const size_t logMark = VelmoraTest::LogSize();
  TPluginWindowPositionObservable position;
  if (loaded) plug->Editor()->OpenEditor(position, nullptr);
  // Put back before the first assertion, so that later tests find their display however this one
  // ends.
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(plug->Editor()->IsOpen());
  EXPECT_EQ(0, library.mpControl->mOpenCalls);
  // This text is what the log gets when the window can't be made, although no window is open.
  EXPECT_NE(std::string::npos,
            VelmoraTest::LogText().find(
                "Plugin window already is open. FAILED to open the editor...", logMark));
  // Releases the plug-in and its editor before the module that supplies the editor is shut down.
  plug = nullptr;
  PluginEditorsModuleExit();
}

}  // namespace
}  // namespace velmora
