// First sight in a host: our own host loads the built module, opens its
// editor in a window of its own X connection and looks at what it shows;
// then the module with the tests' hooks takes real clicks and keys.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/ProcessLauncher.h"
#include "gui/support/GoldenImage.h"
#include "support/TestEnvironment.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using PluginHost::HostCallback;
using PluginHost::TModule;

// The window sizes the plug-in asked the resizing host for.
std::vector<std::pair<int, int>> gRequestedSizes;
// Whether the resizing host grants them.
bool gGrantsSizes = true;
// The display updates the resizing host got (the plug-in's timer thread
// may send them).
std::atomic<int> gUpdateDisplayCalls{0};

// A host that resizes its window when the plug-in asks, as most do.
vst::TIntPtr ResizingHostCallback(vst::TEffect* effect, int32_t opcode, int32_t index,
                                  vst::TIntPtr value, void* ptr, float opt) {
  if (opcode == vst::kHostCanDo && ptr && std::string(static_cast<char*>(ptr)) == "sizeWindow") {
    return 1;
  }
  if (opcode == vst::kHostSizeWindow) {
    gRequestedSizes.emplace_back(index, int(value));
    return gGrantsSizes ? 1 : 0;
  }
  if (opcode == vst::kHostUpdateDisplay) {
    ++gUpdateDisplayCalls;
  }
  return HostCallback(effect, opcode, index, value, ptr, opt);
}

// Another program that owns the clipboard and hands its text to whoever
// asks, on a connection and thread of its own.
class TClipboardOwner {
 public:
  explicit TClipboardOwner(std::string text) : mText(std::move(text)) {
    mpDisplay = XOpenDisplay(nullptr);
    if (!mpDisplay) return;
    mClipboard = XInternAtom(mpDisplay, "CLIPBOARD", False);
    mTargets = XInternAtom(mpDisplay, "TARGETS", False);
    mUtf8 = XInternAtom(mpDisplay, "UTF8_STRING", False);
    mWindow = XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(mpDisplay, mClipboard, mWindow, CurrentTime);
    XSync(mpDisplay, False);
    mOwns = XGetSelectionOwner(mpDisplay, mClipboard) == mWindow;
    mThread = std::thread([this] { Serve(); });
  }
  ~TClipboardOwner() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    if (mpDisplay) {
      XDestroyWindow(mpDisplay, mWindow);
      XCloseDisplay(mpDisplay);
    }
  }
  bool Owns() const { return mOwns; }

 private:
  void Serve() {
    while (!mStop) {
      while (XPending(mpDisplay)) {
        XEvent event;
        XNextEvent(mpDisplay, &event);
        if (event.type == SelectionRequest) Answer(event.xselectionrequest);
      }
      pollfd waiting{ConnectionNumber(mpDisplay), POLLIN, 0};
      poll(&waiting, 1, 10);
    }
  }
  void Answer(const XSelectionRequestEvent& request) {
    Atom property = request.property != None ? request.property : request.target;
    if (request.target == mTargets) {
      const Atom targets[] = {mTargets, mUtf8, XA_STRING};
      XChangeProperty(mpDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 3);
    } else if (request.target == mUtf8 || request.target == XA_STRING) {
      XChangeProperty(mpDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(mText.data()),
                      static_cast<int>(mText.size()));
    } else {
      property = None;
    }
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(mpDisplay, request.requestor, False, NoEventMask, &reply);
    XFlush(mpDisplay);
  }

  std::string mText;
  Display* mpDisplay = nullptr;
  Window mWindow = 0;
  Atom mClipboard = None;
  Atom mTargets = None;
  Atom mUtf8 = None;
  bool mOwns = false;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

// `frames` samples at 44.1 kHz as a 16-bit mono WAV file.
void WriteMonoWav(const std::string& path, uint32_t frames,
                  const std::function<int16_t(uint32_t)>& sampleAt) {
  constexpr uint32_t kRate = 44100;
  std::string bytes;
  const auto put = [&bytes](uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(char((value >> (8 * i)) & 0xffu));
  };
  bytes += "RIFF";
  put(36 + frames * 2, 4);
  bytes += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  bytes += "data";
  put(frames * 2, 4);
  for (uint32_t frame = 0; frame < frames; ++frame) put(uint32_t(sampleAt(frame)) & 0xffffu, 2);
  std::ofstream(path, std::ios::binary) << bytes;
}

// A sine of the seconds at 44.1 kHz as a 16-bit mono WAV file, 440 Hz
// unless told.
void WriteSineWav(const std::string& path, uint32_t seconds = 1, double hertz = 440.0) {
  WriteMonoWav(path, 44100 * seconds, [hertz](uint32_t frame) {
    return int16_t(16000.0 * std::sin(2.0 * M_PI * hertz * frame / 44100.0));
  });
}

// The normalized correlation of the first `count` values of two signals.
double Correlation(const std::vector<float>& a, const std::vector<float>& b, size_t count) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t i = 0; i < count; ++i) {
    ab += double(a[i]) * b[i];
    aa += double(a[i]) * a[i];
    bb += double(b[i]) * b[i];
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

class EditorXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !(mpDisplay = XOpenDisplay(nullptr))) {
      GTEST_SKIP() << "no X display";
    }
    mpModule = std::make_unique<TModule>(ModulePath());
    ASSERT_NE(mpModule->mpMain, nullptr);
    mpEffect = mpModule->mpMain(Host());
    ASSERT_NE(mpEffect, nullptr);
    Dispatch(vst::kEffOpen);
    ReplaceHostWindow();
    XStoreName(mpDisplay, mHost, "Host");
  }
  // A new host window in place of the current one, which is destroyed.
  void ReplaceHostWindow(int width = 1400, int height = 800) {
    if (mHost) XDestroyWindow(mpDisplay, mHost);
    mHost = XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 20, 20, width, height, 0,
                                0, 0x000000);
    XMapWindow(mpDisplay, mHost);
    XSync(mpDisplay, False);
  }
  void TearDown() override {
    if (mpEffect) {
      Dispatch(vst::kEffEditClose);
      Dispatch(vst::kEffClose);
    }
    if (mpDisplay) {
      if (mHost) XDestroyWindow(mpDisplay, mHost);
      XCloseDisplay(mpDisplay);
    }
  }

  virtual const char* ModulePath() const { return VELMORA_PLUGIN_PATH; }
  virtual vst::THostCallback Host() const { return HostCallback; }

  // The editor's window inside the host's, or 0.
  Window EditorWindow() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(mpDisplay, mHost, &root, &parent, &children, &count)) return 0;
    const Window editor = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return editor;
  }
  bool IsMapped(Window window) {
    XWindowAttributes attributes{};
    return window && XGetWindowAttributes(mpDisplay, window, &attributes) &&
           attributes.map_state == IsViewable;
  }
  std::pair<int, int> EditorRect() {
    vst::TEditorRect* rect = nullptr;
    if (Dispatch(vst::kEffEditGetRect, 0, 0, &rect) != 1 || !rect) return {0, 0};
    return {rect->mRight - rect->mLeft, rect->mBottom - rect->mTop};
  }

  vst::TIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst::TIntPtr value = 0,
                        void* ptr = nullptr) {
    return mpEffect->mDispatcher(mpEffect, opcode, index, value, ptr, 0.0f);
  }
  // The host window's pixel, with what the editor drew in it.
  uint32_t Pixel(int x, int y) {
    XImage* image = XGetImage(mpDisplay, mHost, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xffffffffu;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffffu;
    XDestroyImage(image);
    return pixel;
  }
  // Idles the editor as hosts do until `done` holds, at most `limit` on the
  // steady clock.
  bool IdleUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      Dispatch(vst::kEffEditIdle);
      XSync(mpDisplay, False);
      if (done()) return true;
      pollfd waiting{ConnectionNumber(mpDisplay), POLLIN, 0};
      poll(&waiting, 1, 10);
    }
    return false;
  }
  // Lets the editor take every event the server made for it so far: a round
  // trip on our connection puts our requests' events in its queue, one on
  // its own connection (the hooks module's) brings them in, an idle handles
  // them; repeated for the events its answers make.
  void Settle() {
    using TSync = int (*)();
    const auto sync = reinterpret_cast<TSync>(dlsym(mpModule->mpHandle, "VelmoraTestHooksSyncDisplay"));
    ASSERT_NE(sync, nullptr) << "settling needs the hooks module";
    for (int round = 0; round < 3; ++round) {
      XSync(mpDisplay, False);
      sync();
      Dispatch(vst::kEffEditIdle);
    }
  }
  // Another program's window takes the keyboard focus; 0 when it could
  // not be mapped.
  Window FocusAnotherProgram() {
    const Window other =
        XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 1500, 900, 100, 100, 0, 0, 0);
    XMapWindow(mpDisplay, other);
    if (!IdleUntil([&] { return IsMapped(other); })) return 0;
    XSetInputFocus(mpDisplay, other, RevertToParent, CurrentTime);
    XSync(mpDisplay, False);
    return other;
  }
  bool IdleUntil(int x, int y, uint32_t color) {
    return IdleUntil([&] { return Pixel(x, y) == color; });
  }
  // The body panel's texture grain around the default theme's body grey
  // (196): each component within 16 of it.
  static bool IsBodyGrain(uint32_t pixel) {
    for (int shift : {0, 8, 16}) {
      const int component = static_cast<int>((pixel >> shift) & 0xffu);
      if (component < 196 - 16 || component > 196 + 16) return false;
    }
    return true;
  }
  // Until the editor drew its frame over the host's black (the bar at
  // (100, 45): a black key of the keymap's piano may lie lower down).
  bool IdleUntilDrawn() {
    return IdleUntil([&] { return Pixel(0, 0) != 0u && Pixel(0, 0) == Pixel(1, 1) && Pixel(100, 45) != 0u; });
  }
  // Of the host's window, or of the window given (the screen's root).
  void WriteScreenshot(const std::string& name, int width = 1320, int height = 720,
                       Window window = 0) {
    WriteWindowImage(window ? window : mHost, width, height, name);
  }
  // The window's pixels from its corner as a PNG in the test folder.
  void WriteWindowImage(Window window, int width, int height, const std::string& name) {
    XImage* image = XGetImage(mpDisplay, window, 0, 0, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    ASSERT_TRUE(image);
    ViewTest::TRgbImage rgb;
    rgb.mWidth = width;
    rgb.mHeight = height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, x, y));
        rgb.mRgb.push_back(uint8_t(pixel >> 16));
        rgb.mRgb.push_back(uint8_t(pixel >> 8));
        rgb.mRgb.push_back(uint8_t(pixel));
      }
    }
    XDestroyImage(image);
    EXPECT_TRUE(ViewTest::WritePng(VelmoraTest::TempRoot() + "/" + name + ".png", rgb));
  }

  Display* mpDisplay = nullptr;
  Window mHost = 0;
  std::unique_ptr<TModule> mpModule;
  vst::TEffect* mpEffect = nullptr;
};

// A host that cannot resize gets the full editor whatever was stored: our
// window, a mapped child of the host's, shows the frame inside two outlines;
// it opens and closes twice.
TEST_F(EditorXvfbTest, AHostThatCannotResizeGetsTheFullEditorTwice) {
  EXPECT_NE(mpEffect->mFlags & vst::kFlagHasEditor, 0);
  // The skin's frame colour as an instance of the module with the tests'
  // hooks tells it: the same default theme.
  uint32_t frame = 0;
  {
    const TModule hooks(VELMORA_TEST_HOOKS_PLUGIN_PATH);
    ASSERT_NE(hooks.mpMain, nullptr);
    using TFrameColor = int (*)(vst::TEffect*);
    const auto frameColor =
        reinterpret_cast<TFrameColor>(dlsym(hooks.mpHandle, "VelmoraTestHooksFrameColor"));
    ASSERT_NE(frameColor, nullptr);
    vst::TEffect* effect = hooks.mpMain(HostCallback);
    ASSERT_NE(effect, nullptr);
    effect->mDispatcher(effect, vst::kEffOpen, 0, 0, nullptr, 0.0f);
    frame = uint32_t(frameColor(effect));
    effect->mDispatcher(effect, vst::kEffClose, 0, 0, nullptr, 0.0f);
  }
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
    EXPECT_EQ(EditorRect(), (std::pair<int, int>{1320, 720}));
    const Window editor = EditorWindow();
    ASSERT_NE(editor, 0u);
    EXPECT_TRUE(IdleUntil([&] { return IsMapped(editor); }));
    EXPECT_TRUE(IdleUntilDrawn()) << std::hex << Pixel(0, 0) << " " << Pixel(1, 1) << " "
                                  << Pixel(100, 45);
    // Two outlines in the skin's frame colour, the panels inside another.
    EXPECT_EQ(Pixel(0, 0), frame);
    EXPECT_EQ(Pixel(1, 1), frame);
    EXPECT_EQ(Pixel(1319, 719), frame);
    EXPECT_NE(Pixel(0, 0), Pixel(660, 400));
    if (round == 0) WriteScreenshot("editor-full");
    Dispatch(vst::kEffEditClose);
    XSync(mpDisplay, False);
    EXPECT_EQ(EditorWindow(), 0u);
  }
}

// At 200 % (VELMORA_UI_SCALE=2, a run of its own on a larger screen) the
// host gets the editor in device pixels, twice the size each way; the
// outlines are two pixels of the frame colour each.
TEST_F(EditorXvfbTest, AtTwoHundredPercentTheHostGetsTwiceThePixels) {
  const char* scale = std::getenv("VELMORA_UI_SCALE");
  if (!scale || std::string(scale) != "2") GTEST_SKIP() << "runs at 200 % only";
  ReplaceHostWindow(2700, 1500);
  ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
  EXPECT_EQ(EditorRect(), (std::pair<int, int>{2640, 1440}));
  ASSERT_TRUE(IdleUntil([&] { return IsMapped(EditorWindow()); }));
  ASSERT_TRUE(IdleUntil([&] { return Pixel(0, 0) != 0u && Pixel(2639, 1439) == Pixel(0, 0); }));
  for (int inset = 1; inset < 4; ++inset) EXPECT_EQ(Pixel(inset, inset), Pixel(0, 0)) << inset;
  EXPECT_NE(Pixel(0, 0), Pixel(1320, 800));
  WriteScreenshot("editor-full-200", 2640, 1440);
}

// The module with the tests' hooks: a left click toggles the instrument's
// monophonic switch (EditorTestHooks.cpp); the instance's messages go to a
// sink the test reads.
class EditorHooksXvfbTest : public EditorXvfbTest {
 protected:
  using TEffectQuery = int (*)(vst::TEffect*);
  using TEffectText = const char* (*)(vst::TEffect*);

  const char* ModulePath() const override { return VELMORA_TEST_HOOKS_PLUGIN_PATH; }
  vst::THostCallback Host() const override { return ResizingHostCallback; }

  void SetUp() override {
    EditorXvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mpInstallSink = Hook<TEffectQuery>("VelmoraTestHooksInstallSink");
    mpTakeMessages = Hook<const char* (*)()>("VelmoraTestHooksTakeMessages");
    mpMonophonic = Hook<TEffectQuery>("VelmoraTestHooksMonophonic");
    mpUndoSteps = Hook<TEffectQuery>("VelmoraTestHooksUndoSteps");
    mpKeyTarget = Hook<TEffectQuery>("VelmoraTestHooksKeyTarget");
    mpUndoPosition = Hook<TEffectQuery>("VelmoraTestHooksUndoPosition");
    mpCurrentClipboard = Hook<TEffectQuery>("VelmoraTestHooksCurrentClipboard");
    mpSwitchRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksSwitchRect");
    mpGlideText = Hook<const char* (*)(vst::TEffect*)>("VelmoraTestHooksGlideText");
    mpRecordNotes = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksRecordNotes");
    mpTakeNotes = Hook<const char* (*)()>("VelmoraTestHooksTakeNotes");
    mpLogText = Hook<const char* (*)()>("VelmoraTestHooksLogText");
    mpSetEditorSize = Hook<int (*)(vst::TEffect*, int, int, int)>("VelmoraTestHooksSetEditorSize");
    mpStoredSize = Hook<int (*)(vst::TEffect*, int*)>("VelmoraTestHooksStoredSize");
    mpKeyBindingsPath = Hook<const char* (*)(vst::TEffect*)>("VelmoraTestHooksKeyBindingsPath");
    mpShowLfoEnvelope = Hook<int (*)(vst::TEffect*, int*)>("VelmoraTestHooksShowLfoEnvelope");
    mpLfoEnvelopePoints = Hook<TEffectQuery>("VelmoraTestHooksLfoEnvelopePoints");
    mpAddKeyzone = Hook<int (*)(vst::TEffect*, int, int)>("VelmoraTestHooksAddKeyzone");
    mpKeyzoneEnd = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksKeyzoneEnd");
    mpUndoName = Hook<const char* (*)(vst::TEffect*)>("VelmoraTestHooksUndoName");
    mpKeyzonesRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksKeyzonesRect");
    mpFillSelectedSample = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksFillSelectedSample");
    mpWaveformState = Hook<int (*)(vst::TEffect*, int*)>("VelmoraTestHooksWaveformState");
    mpMacroRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksMacroRect");
    mpShowMappableParameter =
        Hook<int (*)(vst::TEffect*, int*)>("VelmoraTestHooksShowMappableParameter");
    mpMacroState = Hook<int (*)(vst::TEffect*, int, int)>("VelmoraTestHooksMacroState");
    mpShowModulationParameter =
        Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksShowModulationParameter");
    mpShowEffectChain =
        Hook<int (*)(vst::TEffect*, const char*, int*)>("VelmoraTestHooksShowEffectChain");
    mpEffectChainState = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksEffectChainState");
    mpFocusCycle = Hook<const char* (*)(vst::TEffect*)>("VelmoraTestHooksFocusCycle");
    mpAddCustomLfo = Hook<TEffectQuery>("VelmoraTestHooksAddCustomLfo");
    mpLfoExtEditorRect = Hook<int (*)(vst::TEffect*, int*)>("VelmoraTestHooksLfoExtEditorRect");
    mpLfoPanelShown = Hook<TEffectQuery>("VelmoraTestHooksLfoPanelShown");
    mpShowLfoGainerChain =
        Hook<int (*)(vst::TEffect*, const char*)>("VelmoraTestHooksShowLfoGainerChain");
    mpLfoViewRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksLfoViewRect");
    mpLfoState = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksLfoState");
    mpLfoEnvelopeText = Hook<TEffectText>("VelmoraTestHooksLfoEnvelopeText");
    mpLfoPresetIcons = Hook<TEffectText>("VelmoraTestHooksLfoPresetIcons");
    mpEnvelopePanelRect =
        Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksEnvelopePanelRect");
    mpShowKovvelGainerChain =
        Hook<int (*)(vst::TEffect*, const char*)>("VelmoraTestHooksShowKovvelGainerChain");
    mpKovvelRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksKovvelRect");
    mpKovvelState = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksKovvelState");
    gRequestedSizes.clear();
    gGrantsSizes = true;
    mCompactRect = EditorRect();
    ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
    ASSERT_TRUE(IdleUntilDrawn());
    ASSERT_EQ(mpInstallSink(mpEffect), 1);
    mpTakeMessages();
  }

  void TearDown() override {
    if (mpEffect && mpRecordNotes) mpRecordNotes(mpEffect, 0);
    // The next instance opens compact at the default full size.
    if (mpEffect && mpSetEditorSize) {
      Dispatch(vst::kEffEditClose);
      mpSetEditorSize(mpEffect, 1320, 720, 0);
    }
    if (mpDisplay) XAutoRepeatOn(mpDisplay);
    EditorXvfbTest::TearDown();
  }

  template <typename TFunction>
  TFunction Hook(const char* name) {
    auto function = reinterpret_cast<TFunction>(dlsym(mpModule->mpHandle, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }

  // A click of the button (1 left, 3 right) at the host window's point,
  // `count` times in a row, through the server's input.
  void Click(int x, int y, unsigned button = 1, int count = 1) {
    XWindowAttributes host{};
    XGetWindowAttributes(mpDisplay, mHost, &host);
    XTestFakeMotionEvent(mpDisplay, DefaultScreen(mpDisplay), host.x + x, host.y + y, CurrentTime);
    for (int click = 0; click < count; ++click) {
      XTestFakeButtonEvent(mpDisplay, button, True, CurrentTime);
      XTestFakeButtonEvent(mpDisplay, button, False, CurrentTime);
    }
    XSync(mpDisplay, False);
  }
  // The pointer to the host window's point, with the left button down or
  // up when `button` is 1 or 0 (-1 leaves it).
  void Pointer(int x, int y, int button = -1) {
    XWindowAttributes host{};
    XGetWindowAttributes(mpDisplay, mHost, &host);
    XTestFakeMotionEvent(mpDisplay, DefaultScreen(mpDisplay), host.x + x, host.y + y, CurrentTime);
    if (button != -1) XTestFakeButtonEvent(mpDisplay, 1, button == 1, CurrentTime);
    XSync(mpDisplay, False);
  }
  // A left-button drag between the host window's points, through the
  // server's input, the editor idling between the moves.
  void Drag(int fromX, int fromY, int toX, int toY) {
    XWindowAttributes host{};
    XGetWindowAttributes(mpDisplay, mHost, &host);
    const int screen = DefaultScreen(mpDisplay);
    XTestFakeMotionEvent(mpDisplay, screen, host.x + fromX, host.y + fromY, CurrentTime);
    XTestFakeButtonEvent(mpDisplay, 1, True, CurrentTime);
    XSync(mpDisplay, False);
    for (int step = 1; step <= 8; ++step) {
      XTestFakeMotionEvent(mpDisplay, screen, host.x + fromX + (toX - fromX) * step / 8,
                           host.y + fromY + (toY - fromY) * step / 8, CurrentTime);
      Settle();
    }
    XTestFakeButtonEvent(mpDisplay, 1, False, CurrentTime);
    XSync(mpDisplay, False);
  }
  // A stroke of the left button across the graph (x, y, width, height)
  // from its low left to its high right, 1 / inset of its size in from each
  // side, in `steps` moves: the press must change the count of `points`,
  // each move add to it when `eachMoveAdds` (a move may also replace one).
  void StrokeUp(const int* graph, int inset, int steps, const std::function<int()>& points,
                bool eachMoveAdds) {
    const int left = graph[0] + graph[2] / inset;
    const int right = graph[0] + graph[2] * (inset - 1) / inset;
    const int top = graph[1] + graph[3] / inset;
    const int bottom = graph[1] + graph[3] * (inset - 1) / inset;
    Pointer(left, bottom);
    Settle();
    const int before = points();
    Pointer(left, bottom, 1);
    ASSERT_TRUE(IdleUntil([&] { return points() != before; }));
    for (int step = 1; step <= steps; ++step) {
      const int drawn = points();
      Pointer(left + (right - left) * step / steps, bottom + (top - bottom) * step / steps);
      if (eachMoveAdds) {
        ASSERT_TRUE(IdleUntil([&] { return points() > drawn; })) << step;
      } else {
        Settle();
      }
    }
    Pointer(right, top, 0);
  }
  // The full editor's "Waveform" tab showing a sample of `frames` of a
  // mono saw, the only keyzone; `state` as the waveform hook writes it.
  void ShowWaveformTab(int frames, int* state) {
    ClickSwitch(1);
    ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
    ASSERT_EQ(mpAddKeyzone(mpEffect, 0, 119), 0);
    ASSERT_EQ(mpFillSelectedSample(mpEffect, frames), 1);
    const std::vector<int> tab = KeyzonesRect(2);
    Click(tab[0] + tab[2] / 2, tab[1] + tab[3] / 2);
    ASSERT_TRUE(IdleUntil([&] { return mpWaveformState(mpEffect, state) == 1 && state[2] > 300; }));
  }
  std::vector<int> KeyzonesRect(int which) {
    std::vector<int> rect(4);
    EXPECT_EQ(mpKeyzonesRect(mpEffect, which, rect.data()), 1) << which;
    return rect;
  }
  // A click on the bar's "Mono" (0) or "Editor" (1) switch.
  void ClickSwitch(int which) {
    int rect[4] = {};
    ASSERT_EQ(mpSwitchRect(mpEffect, which, rect), 1);
    Click(rect[0] + rect[2] / 2, rect[1] + rect[3] / 2);
  }
  void ClickMono() { ClickSwitch(0); }
  // The disk browser (0), its tab bar (1) or category button 10 + i in the
  // editor's window; zeros while it does not show.
  std::vector<int> BrowserRect(int which) {
    std::vector<int> rect(4);
    Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksBrowserRect")(mpEffect, which,
                                                                          rect.data());
    return rect;
  }
  // The full window's browser: 228 wide at its right edge beside the tab
  // bar, as stored.
  void ExpectBrowserAtTheRight() {
    const std::vector<int> browser = BrowserRect(0);
    const std::vector<int> tabBar = BrowserRect(1);
    EXPECT_EQ(browser[2], 228);
    EXPECT_EQ(browser[0] + browser[2] + 2, tabBar[0]);
    EXPECT_EQ(tabBar[0] + tabBar[2], 1320 - 2);
  }
  // The LFO view's shown waveform button (0 .. 4), preset slot (11 .. 16)
  // or envelope graph (20), once the editor shows it.
  std::vector<int> LfoViewRect(int what) { return ShownRect(mpLfoViewRect, what); }
  // The rectangle the hook writes for `what`, once the editor shows it.
  std::vector<int> ShownRect(int (*find)(vst::TEffect*, int, int*), int what) {
    std::vector<int> rect(4);
    EXPECT_TRUE(IdleUntil([&] { return find(mpEffect, what, rect.data()) == 1; })) << what;
    return rect;
  }
  std::string LfoEnvelope(vst::TEffect* effect) { return mpLfoEnvelopeText(effect); }
  // The preset slots live in the preferences, which outlast a test: empty
  // now and again when the scope ends, also after a failed assertion.
  auto EmptyLfoPresetsAround() {
    const auto clear = [this] {
      if (mpEffect) EXPECT_EQ(Hook<TEffectQuery>("VelmoraTestHooksClearLfoPresets")(mpEffect), 1);
    };
    clear();
    return TScopeExit(clear);
  }
  // The six preset slots' bitmaps.
  std::vector<std::string> LfoPresetIcons() {
    std::vector<std::string> icons;
    std::string all = mpLfoPresetIcons(mpEffect);
    for (size_t start = 0; start < all.size();) {
      const size_t end = std::min(all.find(' ', start), all.size());
      icons.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return icons;
  }
  // The full editor with the sample FX chain the hook `show` puts over its
  // page; the sample a two second sine.
  void ShowSampleChain(int (*show)(vst::TEffect*, const char*)) {
    if (EditorRect() != std::pair<int, int>{1320, 720}) ClickSwitch(1);
    ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
    const std::string wav = VelmoraTest::MakeTempFolder("sample-chain") + "/sine.wav";
    WriteSineWav(wav, 2);
    ASSERT_EQ(show(mpEffect, wav.c_str()), 1);
  }
  // The full editor with the LFO and Gainer chain over its page.
  void ShowLfoGainerChain() {
    ShowSampleChain(mpShowLfoGainerChain);
    if (!HasFatalFailure()) LfoViewRect(4);
  }
  // Macro 3 mapped by real clicks (its mapping button, then the mapping
  // frame `findFrame` writes once the macros are shown) is one step; a drag
  // of its knob moves the macro and its target, the host reads the macro as
  // parameter 3, the chunk carries both into a second instance, and undo
  // takes back the value, then the mapping. Screenshots named `shot`-*.
  void MapMacroThreeAndTurnIt(const std::function<bool(int*)>& findFrame, const char* shot) {
    ClickCentre(MacroRect(20));
    ASSERT_TRUE(IdleUntil([&] { return MacroRect(3)[1] > 0 && MacroRect(3)[2] > 0; }));
    IdleUntil([] { return false; }, std::chrono::milliseconds(200));
    int frame[4] = {};
    ASSERT_TRUE(IdleUntil([&] { return findFrame(frame); }));
    ASSERT_GT(frame[2], 0);
    const int steps = mpUndoSteps(mpEffect);

    ClickCentre(MacroRect(3));
    ASSERT_TRUE(IdleUntil([&] { return mpMacroState(mpEffect, 3, 3) == 3; }));
    IdleUntil([] { return false; }, std::chrono::milliseconds(200));
    // Low in the frame: the mappings dialog opens centred on the editor.
    Click(frame[0] + frame[2] / 2, frame[1] + frame[3] * 3 / 4);
    ASSERT_TRUE(IdleUntil([&] { return mpMacroState(mpEffect, 3, 0) == 1; }));
    WriteScreenshot(std::string(shot) + "-mapping");
    EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
    ClickCentre(MacroRect(3));
    ASSERT_TRUE(IdleUntil([&] { return mpMacroState(mpEffect, 3, 3) == -66; }));

    // The audio side carries the macro onto its targets: the host plays.
    mpEffect->mDispatcher(mpEffect, vst::kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(vst::kEffSetBlockSize, 0, 256);
    Dispatch(vst::kEffMainsChanged, 0, 1);
    std::vector<std::vector<float>> buffers(
        size_t(std::max(mpEffect->mNumInputs, mpEffect->mNumOutputs)), std::vector<float>(256));
    std::vector<float*> channels;
    for (std::vector<float>& buffer : buffers) channels.push_back(buffer.data());
    const auto play = [&] {
      for (int block = 0; block < 8; ++block) {
        mpEffect->mProcessReplacing(mpEffect, channels.data(), channels.data(), 256);
        Settle();
      }
    };
    play();
    const int value = mpMacroState(mpEffect, 3, 1);
    const int target = mpMacroState(mpEffect, 3, 2);
    const std::vector<int> knob = MacroRect(13);
    const int x = knob[0] + knob[2] / 2;
    const int y = knob[1] + knob[3] / 2;
    Drag(x, y, x, y - 60);
    ASSERT_TRUE(IdleUntil([&] { return mpUndoSteps(mpEffect) == steps + 2; }));
    play();
    const int moved = mpMacroState(mpEffect, 3, 1);
    EXPECT_GT(moved, value);
    EXPECT_NE(mpMacroState(mpEffect, 3, 2), target);
    EXPECT_NEAR(mpEffect->mGetParameter(mpEffect, 3), moved / 1000.0f, 0.002f);
    WriteScreenshot(std::string(shot) + "-turned");

    vst::TEffect* second = mpModule->mpMain(HostCallback);
    ASSERT_NE(second, nullptr);
    second->mDispatcher(second, vst::kEffOpen, 0, 0, nullptr, 0.0f);
    std::vector<char> chunk = Chunk();
    ASSERT_FALSE(chunk.empty());
    second->mDispatcher(second, vst::kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data(),
                        0.0f);
    EXPECT_EQ(mpMacroState(second, 3, 0), 1);
    EXPECT_EQ(mpMacroState(second, 3, 1), moved);
    EXPECT_EQ(mpMacroState(second, 3, 2), mpMacroState(mpEffect, 3, 2));
    second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);

    EXPECT_TRUE(UndoByKeyUntil([&] { return mpMacroState(mpEffect, 3, 1) == value; }));
    EXPECT_EQ(mpMacroState(mpEffect, 3, 0), 1);
    EXPECT_TRUE(UndoByKeyUntil([&] { return mpMacroState(mpEffect, 3, 0) == 0; }));
    Dispatch(vst::kEffMainsChanged, 0, 0);
  }

  std::vector<int> MacroRect(int which) {
    std::vector<int> rect(4);
    EXPECT_EQ(mpMacroRect(mpEffect, which, rect.data()), 1) << which;
    return rect;
  }
  void ClickCentre(const std::vector<int>& rect, unsigned button = 1) {
    Click(rect[0] + rect[2] / 2, rect[1] + rect[3] / 2, button);
  }
  // The editor's own window inside the host's takes the keyboard focus.
  void FocusEditor() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(mpDisplay, mHost, &root, &parent, &children, &count));
    ASSERT_EQ(count, 1u);
    const Window editor = children[0];
    XFree(children);
    XSetInputFocus(mpDisplay, editor, RevertToParent, CurrentTime);
    XSync(mpDisplay, False);
    // Keys sent before the keyboard handler takes the editor as its target
    // are dropped; each key is then sent once.
    ASSERT_TRUE(IdleUntil([&] { return mpKeyTarget(mpEffect) == 1; }));
  }
  // Presses and releases the key with the modifier held.
  void PressKey(KeySym modifier, KeySym key) { PressKey({modifier}, key); }
  // Presses and releases the key with the modifiers held.
  void PressKey(std::initializer_list<KeySym> modifiers, KeySym key) {
    for (const KeySym modifier : modifiers) {
      XTestFakeKeyEvent(mpDisplay, XKeysymToKeycode(mpDisplay, modifier), True, CurrentTime);
    }
    const KeyCode pressed = XKeysymToKeycode(mpDisplay, key);
    XTestFakeKeyEvent(mpDisplay, pressed, True, CurrentTime);
    XTestFakeKeyEvent(mpDisplay, pressed, False, CurrentTime);
    for (const KeySym modifier : modifiers) {
      XTestFakeKeyEvent(mpDisplay, XKeysymToKeycode(mpDisplay, modifier), False, CurrentTime);
    }
    XSync(mpDisplay, False);
  }
  // The mapped windows at the top of the screen (no window manager
  // reparents them).
  std::set<Window> TopWindows() {
    std::set<Window> windows;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(mpDisplay, DefaultRootWindow(mpDisplay), &root, &parent, &children, &count))
      return windows;
    for (unsigned int i = 0; i < count; ++i)
      if (IsMapped(children[i])) windows.insert(children[i]);
    if (children) XFree(children);
    return windows;
  }
  // Those not in `before` and at least `side` pixels wide and high (a
  // tooltip is smaller).
  std::set<Window> NewTopWindows(const std::set<Window>& before, int side) {
    std::set<Window> added;
    for (const Window window : TopWindows()) {
      XWindowAttributes attributes{};
      if (!before.count(window) && XGetWindowAttributes(mpDisplay, window, &attributes) &&
          attributes.width >= side && attributes.height >= side) {
        added.insert(window);
      }
    }
    return added;
  }
  // The pixels of a window of its own as a PNG in the test folder.
  void WriteWindowScreenshot(Window window, const std::string& name) {
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(mpDisplay, window, &attributes));
    WriteWindowImage(window, attributes.width, attributes.height, name);
  }
  // The host window's pixels in the rectangle (x, y, width, height).
  std::vector<uint32_t> Pixels(const int* rect) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(mpDisplay, mHost, rect[0], rect[1], unsigned(rect[2]),
                              unsigned(rect[3]), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < rect[3]; ++y)
      for (int x = 0; x < rect[2]; ++x)
        pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
    XDestroyImage(image);
    return pixels;
  }
  // The instance's state chunk; empty when it gave none.
  std::vector<char> Chunk() {
    void* data = nullptr;
    const vst::TIntPtr size = Dispatch(vst::kEffGetChunk, 0, 0, &data);
    if (size <= 0 || !data) return {};
    return std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size);
  }
  // The RMS level of note 69 held through blocks 8 to 40 of 256 frames,
  // after the chain's values settled; played out after its release. The
  // instance is switched on.
  double HeldNoteLevel() {
    PluginHost::TBlock block(256);
    PluginHost::TEventList note({PluginHost::Midi(0x90, 69, 100, 0)});
    Dispatch(vst::kEffProcessEvents, 0, 0, note.List());
    double sum = 0.0;
    for (int round = 0; round < 40; ++round) {
      block.Process(mpEffect, 256);
      if (round < 8) continue;
      for (const float sample : block.mOutputs[0]) sum += double(sample) * sample;
    }
    PluginHost::TEventList off({PluginHost::Midi(0x80, 69, 0, 0)});
    Dispatch(vst::kEffProcessEvents, 0, 0, off.List());
    for (int round = 0; round < 40; ++round) block.Process(mpEffect, 256);
    return std::sqrt(sum / (32.0 * 256.0));
  }
  // A second instance of the module, opened, with the chunk loaded; null
  // when the module gives none. The caller closes it.
  vst::TEffect* SecondInstanceWith(std::vector<char> chunk) {
    vst::TEffect* second = mpModule->mpMain(HostCallback);
    if (!second) return nullptr;
    second->mDispatcher(second, vst::kEffOpen, 0, 0, nullptr, 0.0f);
    second->mDispatcher(second, vst::kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data(),
                        0.0f);
    return second;
  }
  // Undo by key into the focused editor; true once `done` holds.
  bool UndoByKeyUntil(const std::function<bool()>& done) {
    FocusEditor();
    PressKey(XK_Control_L, XK_z);
    return IdleUntil(done);
  }
  void Key(KeySym key, bool press) {
    XTestFakeKeyEvent(mpDisplay, XKeysymToKeycode(mpDisplay, key), press ? True : False,
                      CurrentTime);
    XSync(mpDisplay, False);
  }
  // Idles until the notes played since the last call end with `last`.
  std::vector<std::string> NotesUntil(const std::string& last) {
    std::vector<std::string> seen;
    IdleUntil([&] {
      for (std::string& line : Lines(mpTakeNotes())) seen.push_back(std::move(line));
      return !seen.empty() && seen.back() == last;
    });
    return seen;
  }
  static std::vector<std::string> Lines(const std::string& all) {
    std::vector<std::string> lines;
    for (size_t start = 0, end = 0; (end = all.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(all.substr(start, end - start));
    }
    return lines;
  }
  // The sink's lines since the last call, "kind: text" each.
  std::vector<std::string> Messages() { return Lines(mpTakeMessages()); }
  // Idles until the sink shows `last`; gives every line seen up to it.
  std::vector<std::string> MessagesUntil(const std::string& last) {
    std::vector<std::string> seen;
    IdleUntil([&] {
      for (std::string& line : Messages()) seen.push_back(std::move(line));
      return !seen.empty() && seen.back() == last;
    });
    return seen;
  }

  TEffectQuery mpInstallSink = nullptr;
  const char* (*mpTakeMessages)() = nullptr;
  TEffectQuery mpMonophonic = nullptr;
  TEffectQuery mpUndoSteps = nullptr;
  // 1 while keys reach the editor's window, 2 another of its windows.
  TEffectQuery mpKeyTarget = nullptr;
  TEffectQuery mpUndoPosition = nullptr;
  TEffectQuery mpCurrentClipboard = nullptr;
  int (*mpSwitchRect)(vst::TEffect*, int, int*) = nullptr;
  const char* (*mpGlideText)(vst::TEffect*) = nullptr;
  int (*mpRecordNotes)(vst::TEffect*, int) = nullptr;
  int (*mpShowEffectChain)(vst::TEffect*, const char*, int*) = nullptr;
  int (*mpEffectChainState)(vst::TEffect*, int) = nullptr;
  const char* (*mpFocusCycle)(vst::TEffect*) = nullptr;
  TEffectQuery mpAddCustomLfo = nullptr;
  int (*mpLfoExtEditorRect)(vst::TEffect*, int*) = nullptr;
  TEffectQuery mpLfoPanelShown = nullptr;
  int (*mpShowLfoGainerChain)(vst::TEffect*, const char*) = nullptr;
  int (*mpLfoViewRect)(vst::TEffect*, int, int*) = nullptr;
  int (*mpLfoState)(vst::TEffect*, int) = nullptr;
  TEffectText mpLfoEnvelopeText = nullptr;
  TEffectText mpLfoPresetIcons = nullptr;
  int (*mpEnvelopePanelRect)(vst::TEffect*, int, int*) = nullptr;
  const char* (*mpTakeNotes)() = nullptr;
  const char* (*mpLogText)() = nullptr;
  int (*mpSetEditorSize)(vst::TEffect*, int, int, int) = nullptr;
  int (*mpStoredSize)(vst::TEffect*, int*) = nullptr;
  const char* (*mpKeyBindingsPath)(vst::TEffect*) = nullptr;
  int (*mpShowLfoEnvelope)(vst::TEffect*, int*) = nullptr;
  TEffectQuery mpLfoEnvelopePoints = nullptr;
  int (*mpAddKeyzone)(vst::TEffect*, int, int) = nullptr;
  int (*mpKeyzoneEnd)(vst::TEffect*, int) = nullptr;
  const char* (*mpUndoName)(vst::TEffect*) = nullptr;
  int (*mpKeyzonesRect)(vst::TEffect*, int, int*) = nullptr;
  int (*mpFillSelectedSample)(vst::TEffect*, int) = nullptr;
  int (*mpWaveformState)(vst::TEffect*, int*) = nullptr;
  int (*mpMacroRect)(vst::TEffect*, int, int*) = nullptr;
  int (*mpShowMappableParameter)(vst::TEffect*, int*) = nullptr;
  int (*mpMacroState)(vst::TEffect*, int, int) = nullptr;
  int (*mpShowModulationParameter)(vst::TEffect*, int, int*) = nullptr;
  int (*mpShowKovvelGainerChain)(vst::TEffect*, const char*) = nullptr;
  int (*mpKovvelRect)(vst::TEffect*, int, int*) = nullptr;
  int (*mpKovvelState)(vst::TEffect*, int) = nullptr;
  std::pair<int, int> mCompactRect;
};

// A real click on "Mono" sets the switch as one undo step and opens the
// glide box, and the state chunk carries it into a second instance.
TEST_F(EditorHooksXvfbTest, AClickSetsMonophonicAsOneStepAndTheChunkCarriesIt) {
  // A new instance opens compact, its window a mapped child of the host's.
  EXPECT_LT(mCompactRect.second, 200);
  EXPECT_GE(mCompactRect.first, 800);
  EXPECT_TRUE(IsMapped(EditorWindow()));
  // Two outlines in the skin's frame colour.
  const uint32_t frame = uint32_t(Hook<TEffectQuery>("VelmoraTestHooksFrameColor")(mpEffect));
  EXPECT_EQ(Pixel(0, 0), frame);
  EXPECT_EQ(Pixel(1, 1), frame);
  WriteScreenshot("editor-compact", mCompactRect.first, mCompactRect.second);
  ASSERT_EQ(mpMonophonic(mpEffect), 0);
  // A stored glide shows only with mono on.
  using TSetGlide = int (*)(vst::TEffect*, int);
  ASSERT_EQ(Hook<TSetGlide>("VelmoraTestHooksSetGlide")(mpEffect, 16), 1);
  EXPECT_EQ(std::string(mpGlideText(mpEffect)), "Off (disabled)");
  const int steps = mpUndoSteps(mpEffect);
  Dispatch(vst::kEffEditIdle);
  gUpdateDisplayCalls = 0;
  ClickMono();
  ASSERT_TRUE(IdleUntil([&] { return mpMonophonic(mpEffect) == 1; }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  EXPECT_TRUE(IdleUntil([&] { return std::string(mpGlideText(mpEffect)) == "G10"; }))
      << mpGlideText(mpEffect);
  // The host heard of the edit once, so that it marks its session changed.
  EXPECT_TRUE(IdleUntil([&] { return gUpdateDisplayCalls > 0; }));
  Dispatch(vst::kEffEditIdle);
  EXPECT_EQ(gUpdateDisplayCalls, 1);

  std::vector<char> chunk = Chunk();
  ASSERT_FALSE(chunk.empty());
  vst::TEffect* second = mpModule->mpMain(HostCallback);
  ASSERT_NE(second, nullptr);
  const auto dispatchSecond = [second](int32_t opcode, vst::TIntPtr value = 0,
                                       void* ptr = nullptr) {
    return second->mDispatcher(second, opcode, 0, value, ptr, 0.0f);
  };
  dispatchSecond(vst::kEffOpen);
  EXPECT_EQ(mpMonophonic(second), 0);
  dispatchSecond(vst::kEffSetChunk, vst::TIntPtr(chunk.size()), chunk.data());
  EXPECT_EQ(mpMonophonic(second), 1);

  // After undo the chunk has mono off again.
  ASSERT_TRUE(UndoByKeyUntil([&] { return mpMonophonic(mpEffect) == 0; }));
  std::vector<char> undoneChunk = Chunk();
  ASSERT_FALSE(undoneChunk.empty());
  dispatchSecond(vst::kEffSetChunk, vst::TIntPtr(undoneChunk.size()), undoneChunk.data());
  EXPECT_EQ(mpMonophonic(second), 0);
  dispatchSecond(vst::kEffClose);

  // The open editor follows an instrument the host loads into it.
  EXPECT_EQ(std::string(mpGlideText(mpEffect)), "Off (disabled)");
  Dispatch(vst::kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data());
  EXPECT_EQ(mpMonophonic(mpEffect), 1);
  EXPECT_TRUE(IdleUntil([&] { return std::string(mpGlideText(mpEffect)) == "G10"; }))
      << mpGlideText(mpEffect);
}

// The compact editor at 200 % (VELMORA_UI_SCALE=2, a run of its own on a
// larger screen): twice its size at 100 %, in the frame's two outlines.
TEST_F(EditorHooksXvfbTest, AtTwoHundredPercentTheCompactEditorHasTwiceThePixels) {
  const char* scale = std::getenv("VELMORA_UI_SCALE");
  if (!scale || std::string(scale) != "2") GTEST_SKIP() << "runs at 200 % only";
  Dispatch(vst::kEffEditClose);
  ReplaceHostWindow(2700, 1500);
  ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
  ASSERT_TRUE(IdleUntilDrawn());
  const auto [width, height] = EditorRect();
  EXPECT_EQ(width % 2, 0);
  EXPECT_EQ(height % 2, 0);
  EXPECT_LT(height, 400);
  const uint32_t frame = uint32_t(Hook<TEffectQuery>("VelmoraTestHooksFrameColor")(mpEffect));
  for (int inset = 0; inset < 4; ++inset) EXPECT_EQ(Pixel(inset, inset), frame) << inset;
  EXPECT_EQ(Pixel(width - 1, height - 1), frame);
  WriteScreenshot("editor-compact-200", width, height);
}

// An envelope view in the editor shows the custom envelope of an LFO in the
// instrument's sample FX chain: a stroke of the draw tool by real input is
// one undo step, the chunk carries the points into a second instance, and
// Undo by key takes them away.
TEST_F(EditorHooksXvfbTest, ADrawnLfoEnvelopeIsOneStepAndTheChunkCarriesIt) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  int graph[4] = {};
  ASSERT_EQ(mpShowLfoEnvelope(mpEffect, graph), 1);
  const int before = mpLfoEnvelopePoints(mpEffect);
  ASSERT_GE(before, 0);
  const int steps = mpUndoSteps(mpEffect);

  ASSERT_NO_FATAL_FAILURE(
      StrokeUp(graph, 4, 8, [&] { return mpLfoEnvelopePoints(mpEffect); }, true));
  ASSERT_TRUE(IdleUntil([&] { return mpUndoSteps(mpEffect) == steps + 1; }));
  const int drawn = mpLfoEnvelopePoints(mpEffect);
  EXPECT_GT(drawn, before + 8);
  WriteScreenshot("editor-lfo-envelope-drawn");

  std::vector<char> chunk = Chunk();
  ASSERT_FALSE(chunk.empty());
  vst::TEffect* second = SecondInstanceWith(chunk);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(mpLfoEnvelopePoints(second), drawn);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);

  EXPECT_TRUE(UndoByKeyUntil([&] { return mpLfoEnvelopePoints(mpEffect) == before; }));
}

// On the Keyzones tab a real drag of the current zone's right edge sets
// its end to the note before the one under the pointer, as one step; the
// chunk carries the new range into a second instance, and after undo the
// old one.
TEST_F(EditorHooksXvfbTest, ADragOfAZonesRightEdgeIsOneStepTheChunkCarries) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  ASSERT_EQ(mpAddKeyzone(mpEffect, 0, 59), 0);
  const std::vector<int> tab = KeyzonesRect(1);
  Click(tab[0] + tab[2] / 2, tab[1] + tab[3] / 2);
  std::vector<int> zone;
  ASSERT_TRUE(IdleUntil([&] {
    zone = KeyzonesRect(10);
    return zone[2] > 100;
  }));
  // A click makes it current; its right edge is then a handle.
  Click(zone[0] + zone[2] / 2, zone[1] + zone[3] / 2);
  IdleUntil([] { return false; }, std::chrono::milliseconds(200));
  const int steps = mpUndoSteps(mpEffect);
  const std::vector<int> target = KeyzonesRect(100 + 72);
  const int y = zone[1] + zone[3] / 2;
  Drag(zone[0] + zone[2] - 2, y, target[0] + 1, y);
  ASSERT_TRUE(IdleUntil([&] { return mpKeyzoneEnd(mpEffect, 0) == 71; }))
      << mpKeyzoneEnd(mpEffect, 0);
  WriteScreenshot("editor-keyzones-dragged");
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  EXPECT_EQ(std::string(mpUndoName(mpEffect)), "Update Sample Mapping");

  const auto chunkOf = [&] {
    void* data = nullptr;
    const vst::TIntPtr size = Dispatch(vst::kEffGetChunk, 0, 0, &data);
    return std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size);
  };
  vst::TEffect* second = mpModule->mpMain(HostCallback);
  ASSERT_NE(second, nullptr);
  const auto load = [second](std::vector<char> chunk) {
    second->mDispatcher(second, vst::kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data(),
                        0.0f);
  };
  second->mDispatcher(second, vst::kEffOpen, 0, 0, nullptr, 0.0f);
  load(chunkOf());
  EXPECT_EQ(mpKeyzoneEnd(second, 0), 71);

  FocusEditor();
  if (HasFatalFailure()) return;
  PressKey(XK_Control_L, XK_z);
  ASSERT_TRUE(IdleUntil([&] { return mpKeyzoneEnd(mpEffect, 0) == 59; }));
  load(chunkOf());
  EXPECT_EQ(mpKeyzoneEnd(second, 0), 59);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);
}

// The "Waveform" tab shows the sample editor of the selected sample in the
// plug-in's window, and a real drag across its waveform selects frames.
TEST_F(EditorHooksXvfbTest, TheWaveformTabShowsTheSampleEditorAndADragSelects) {
  constexpr int kFrames = 44100;
  int state[6] = {};
  ASSERT_NO_FATAL_FAILURE(ShowWaveformTab(kFrames, state));
  // Frames per column of the waveform between its 6-pixel margins.
  const double perColumn = double(kFrames) / (state[2] - 12);
  const int y = state[1] + state[3] / 2;
  Drag(state[0] + 6 + 100, y, state[0] + 6 + 300, y);
  ASSERT_TRUE(IdleUntil([&] { return mpWaveformState(mpEffect, state) == 1 && state[5] > state[4]; }));
  EXPECT_NEAR(state[4], 100 * perColumn, 2 * perColumn);
  EXPECT_NEAR(state[5], 300 * perColumn, 2 * perColumn);
  WriteScreenshot("editor-waveform-tab");
}

// Tried as a new user would: with the waveform focused, Control+A then
// Control+R reverse the whole sample as one undo step; the chunk carries
// the reversed frames into a second instance, whose note at the base pitch
// plays them, and undo by key gives the original frames back.
TEST_F(EditorHooksXvfbTest, SelectAllThenReverseByKeysIsOneStepTheChunkAndTheNoteCarry) {
  constexpr int kFrames = 44100;
  int state[6] = {};
  ASSERT_NO_FATAL_FAILURE(ShowWaveformTab(kFrames, state));
  const auto readFrames = Hook<int (*)(vst::TEffect*, float*, int, int*)>(
      "VelmoraTestHooksSelectedSampleFrames");
  ASSERT_NE(readFrames, nullptr);
  int baseNote = -1;
  const auto frames = [&](vst::TEffect* effect) {
    std::vector<float> data(kFrames);
    const int count = readFrames(effect, data.data(), kFrames, &baseNote);
    data.resize(size_t(std::max(count, 0)));
    return data;
  };
  const std::vector<float> original = frames(mpEffect);
  ASSERT_EQ(original.size(), size_t(kFrames));
  const std::vector<float> reversed(original.rbegin(), original.rend());
  // A click on the waveform focuses it and places a cursor there.
  Click(state[0] + state[2] / 3, state[1] + state[3] / 2);
  ASSERT_TRUE(IdleUntil([&] {
    return mpWaveformState(mpEffect, state) == 1 && state[4] > 0 && state[4] == state[5];
  }));
  const int steps = mpUndoSteps(mpEffect);
  // Pressed until the keyboard handler took the editor as its target: the
  // keys it buffered before are dropped.
  FocusEditor();
  bool all = false;
  for (int attempt = 0; attempt < 20 && !all; ++attempt) {
    PressKey(XK_Control_L, XK_a);
    all = IdleUntil([&] {
      return mpWaveformState(mpEffect, state) == 1 && state[4] == 0 && state[5] >= kFrames - 1;
    }, std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(all);
  PressKey(XK_Control_L, XK_r);
  ASSERT_TRUE(IdleUntil([&] { return frames(mpEffect) == reversed; }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  EXPECT_EQ(std::string(mpUndoName(mpEffect)), "Reverse Sample");
  WriteScreenshot("editor-waveform-reversed");

  vst::TEffect* second = SecondInstanceWith(Chunk());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(frames(second), reversed);
  // Its note at the base pitch plays the reversed frames.
  PluginHost::SwitchOn(second, 44100.0f, 256);
  PluginHost::TBlock block(256);
  PluginHost::TEventList note({PluginHost::Midi(0x90, uint8_t(baseNote), 127, 0)});
  PluginHost::Dispatch(second, vst::kEffProcessEvents, 0, 0, note.List());
  std::vector<float> played;
  while (played.size() < size_t(kFrames)) {
    block.Process(second, 256);
    played.insert(played.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
  }
  EXPECT_GT(Correlation(played, reversed, kFrames), 0.999);
  EXPECT_LT(Correlation(played, original, kFrames), 0.9);
  PluginHost::Dispatch(second, vst::kEffMainsChanged, 0, 0);
  PluginHost::Dispatch(second, vst::kEffClose);

  EXPECT_TRUE(UndoByKeyUntil([&] { return frames(mpEffect) == original; }));
}

// "Editor" asks the host for the full size and back for the compact one.
TEST_F(EditorHooksXvfbTest, TheEditorSwitchAsksTheHostForTheFullSize) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return !gRequestedSizes.empty(); }));
  EXPECT_EQ(gRequestedSizes.back(), (std::pair<int, int>{1320, 720}));
  EXPECT_EQ(EditorRect(), (std::pair<int, int>{1320, 720}));
  XSync(mpDisplay, False);
  EXPECT_TRUE(IdleUntil([&] { return Pixel(660, 400) != 0u && Pixel(1319, 719) == Pixel(0, 0); }));
  ExpectBrowserAtTheRight();
  WriteScreenshot("editor-full-after-switch");
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return gRequestedSizes.size() == 2; }));
  EXPECT_EQ(gRequestedSizes.back(), mCompactRect);
  EXPECT_EQ(EditorRect(), mCompactRect);
}

// A host that refuses a size leaves the editor as it was, its window too:
// compact or full.
TEST_F(EditorHooksXvfbTest, AHostRefusingASizeLeavesTheEditorAsItWas) {
  gGrantsSizes = false;
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return !gRequestedSizes.empty(); }));
  EXPECT_EQ(gRequestedSizes.back(), (std::pair<int, int>{1320, 720}));
  Settle();
  EXPECT_EQ(EditorRect(), mCompactRect);
  XWindowAttributes editor{};
  ASSERT_TRUE(XGetWindowAttributes(mpDisplay, EditorWindow(), &editor));
  EXPECT_EQ((std::pair<int, int>{editor.width, editor.height}), mCompactRect);
  // Granted, the next click opens it.
  gGrantsSizes = true;
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return gRequestedSizes.size() == 2; }));
  EXPECT_EQ(EditorRect(), (std::pair<int, int>{1320, 720}));
  ASSERT_TRUE(IdleUntil([&] { return Pixel(1319, 719) == Pixel(0, 0) && Pixel(660, 400) != 0u; }));
  // Refused again, the full editor stays, its window too.
  gGrantsSizes = false;
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return gRequestedSizes.size() == 3; }));
  EXPECT_EQ(gRequestedSizes.back(), mCompactRect);
  Settle();
  EXPECT_EQ(EditorRect(), (std::pair<int, int>{1320, 720}));
  ASSERT_TRUE(XGetWindowAttributes(mpDisplay, EditorWindow(), &editor));
  EXPECT_EQ((std::pair<int, int>{editor.width, editor.height}), (std::pair<int, int>{1320, 720}));
}

// A host that cannot resize: the full editor is forced, said in the log,
// and the editor switch does nothing.
class EditorFixedHostXvfbTest : public EditorHooksXvfbTest {
 protected:
  vst::THostCallback Host() const override { return HostCallback; }
};

TEST_F(EditorFixedHostXvfbTest, TheFullEditorIsForcedAndTheSwitchDoesNothing) {
  EXPECT_LT(mCompactRect.second, 200);
  EXPECT_EQ(EditorRect(), (std::pair<int, int>{1320, 720}));
  // Forced from the compact state, the browser keeps its stored width.
  ExpectBrowserAtTheRight();
  const std::string log = mpLogText();
  EXPECT_NE(
      log.find("Plexa: Host does not support UI resizing. Force full editor to be always shown."),
      std::string::npos);
  ClickSwitch(1);
  Settle();
  EXPECT_EQ(EditorRect(), (std::pair<int, int>{1320, 720}));
  EXPECT_TRUE(gRequestedSizes.empty());
}

// The editor coming back into focus takes what another program put on the
// clipboard meanwhile.
TEST_F(EditorHooksXvfbTest, TheFocusComingBackReadsAnotherProgramsClipboard) {
  using TClipboardText = const char* (*)(vst::TEffect*);
  const auto clipboardText = Hook<TClipboardText>("VelmoraTestHooksClipboardText");
  FocusEditor();
  Settle();
  const Window other = FocusAnotherProgram();
  ASSERT_NE(other, 0u);
  Settle();
  {
    const TClipboardOwner owner("copied in another program");
    ASSERT_TRUE(owner.Owns());
    EXPECT_NE(std::string(clipboardText(mpEffect)), "copied in another program");
    FocusEditor();
    EXPECT_TRUE(IdleUntil(
        [&] { return std::string(clipboardText(mpEffect)) == "copied in another program"; }))
        << clipboardText(mpEffect);
  }
  XDestroyWindow(mpDisplay, other);
}

// The status line: a message of the GUI role reaches the window's pixels at
// once, before any frame; one of the audio thread with the next frame.
TEST_F(EditorHooksXvfbTest, TheStatusLineShowsGuiMessagesAtOnceAndAudioOnesWithAFrame) {
  const auto useStatusLine = Hook<int (*)(vst::TEffect*, int*)>("VelmoraTestHooksUseStatusLine");
  using TLook = void (*)(void*);
  const auto showMessage =
      Hook<int (*)(vst::TEffect*, const char*, int, TLook, void*)>("VelmoraTestHooksShowMessage");
  // The compact editor has no status line.
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return !gRequestedSizes.empty(); }));
  ASSERT_TRUE(IdleUntil([&] { return Pixel(1319, 719) == Pixel(0, 0) && Pixel(660, 400) != 0u; }));
  int rect[4] = {};
  ASSERT_EQ(useStatusLine(mpEffect, rect), 1);
  ASSERT_GT(rect[2], 200);
  const auto line = [&] {
    XImage* image = XGetImage(mpDisplay, mHost, rect[0], rect[1], 200, rect[3], AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    if (!image) return pixels;
    for (int y = 0; y < rect[3]; ++y) {
      for (int x = 0; x < 200; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)));
    }
    XDestroyImage(image);
    return pixels;
  };
  // Whether the line changes within half a second while the hook holds the
  // GUI role, so that no frame is drawn.
  struct TLookAtLine {
    std::function<std::vector<uint32_t>()> mLine;
    std::vector<uint32_t> mBefore;
    Display* mpDisplay;
    bool mChanged = false;
    static void Look(void* context) {
      auto& self = *static_cast<TLookAtLine*>(context);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (!self.mChanged && std::chrono::steady_clock::now() < deadline) {
        XSync(self.mpDisplay, False);
        self.mChanged = self.mLine() != self.mBefore;
        pollfd waiting{ConnectionNumber(self.mpDisplay), POLLIN, 0};
        if (!self.mChanged) poll(&waiting, 1, 10);
      }
    }
  };
  Settle();
  const std::vector<uint32_t> empty = line();
  TLookAtLine gui{line, empty, mpDisplay};
  ASSERT_EQ(showMessage(mpEffect, "Shown at once", 0, &TLookAtLine::Look, &gui), 1);
  EXPECT_TRUE(gui.mChanged);
  const std::vector<uint32_t> atOnce = line();
  WriteScreenshot("editor-full-status");

  TLookAtLine audio{line, atOnce, mpDisplay};
  ASSERT_EQ(showMessage(mpEffect, "From the audio thread", 1, &TLookAtLine::Look, &audio), 1);
  EXPECT_FALSE(audio.mChanged);
  EXPECT_TRUE(IdleUntil([&] { return line() != atOnce && line() != empty; }));
}

// Real keys in the editor reach the Global commands: Undo and Redo say
// once per press that there is nothing, or take one step; Alt with a digit
// picks a clipboard; the releases do nothing of their own.
TEST_F(EditorHooksXvfbTest, RealKeysReachTheGlobalCommands) {
  FocusEditor();
  if (HasFatalFailure()) return;
  ASSERT_EQ(mpCurrentClipboard(mpEffect), 0);
  PressKey(XK_Alt_L, XK_2);
  ASSERT_TRUE(IdleUntil([&] { return mpCurrentClipboard(mpEffect) == 1; }));
  const std::pair<KeySym, int> clipboards[] = {{XK_3, 2}, {XK_4, 3}, {XK_1, 0}, {XK_2, 1}};
  for (const auto& [digit, index] : clipboards) {
    PressKey(XK_Alt_L, digit);
    EXPECT_TRUE(IdleUntil([&] { return mpCurrentClipboard(mpEffect) == index; })) << index;
  }

  PressKey(XK_Control_L, XK_z);
  PressKey(XK_Control_L, XK_z);
  PressKey(XK_Control_L, XK_y);
  EXPECT_EQ(MessagesUntil("0: Nothing to redo."),
            (std::vector<std::string>{"0: Nothing to undo.", "0: Nothing to undo.",
                                      "0: Nothing to redo."}));

  // With a step, each key takes one and reports it.
  const int steps = mpUndoSteps(mpEffect);
  ClickMono();
  ASSERT_TRUE(IdleUntil([&] { return mpMonophonic(mpEffect) == 1; }));
  ASSERT_EQ(mpUndoSteps(mpEffect), steps + 1);
  PressKey(XK_Control_L, XK_z);
  EXPECT_TRUE(IdleUntil([&] { return mpMonophonic(mpEffect) == 0; }));
  PressKey(XK_Control_L, XK_y);
  EXPECT_TRUE(IdleUntil([&] { return mpMonophonic(mpEffect) == 1; }));
  PressKey(XK_Control_L, XK_z);
  EXPECT_TRUE(IdleUntil([&] { return mpMonophonic(mpEffect) == 0; }));
  // At the history's start again.
  PressKey(XK_Control_L, XK_z);
  EXPECT_EQ(MessagesUntil("0: Nothing to undo."),
            (std::vector<std::string>{
                "0: Undoing 'Change Monophonic'...", "0: 'Change Monophonic' was undone.",
                "0: Redoing 'Change Monophonic'...", "0: 'Change Monophonic' was redone.",
                "0: Undoing 'Change Monophonic'...", "0: 'Change Monophonic' was undone.",
                "0: Nothing to undo."}));
  EXPECT_EQ(mpMonophonic(mpEffect), 0);
}

// The window's shown focus roots in tab order and the place of the one
// holding the keys, as the hooks tell them ("samples pane files|1").
struct TFocusCycle {
  explicit TFocusCycle(const std::string& text) {
    const size_t bar = text.find('|');
    mOrder = text.substr(0, bar);
    mFocused = bar == std::string::npos ? -2 : std::atoi(text.c_str() + bar + 1);
    if (!mOrder.empty()) mCount = 1 + int(std::count(mOrder.begin(), mOrder.end(), ' '));
  }
  std::string mOrder;
  int mFocused = -1;
  int mCount = 0;
};

// Real Control+Tab keys in the full editor walk its shown focus roots and
// wrap, Shift+Control+Tab walks them back; Alt+B hides the browser, whose
// list leaves the cycle. On the Effects tab an LFO's "Ext. Editor" clicked
// lays the envelope panel over the page with the keys on its envelope,
// which the cycle then visits alone beside the browser's list; a click on
// a tab closes it and gives the page's roots back.
TEST_F(EditorHooksXvfbTest, ControlTabCyclesTheFocusAndTheLfoPanelJoinsTheCycle) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  const auto cycle = [&] { return TFocusCycle(mpFocusCycle(mpEffect)); };
  // Each key moves the focus one place along the order, wrapping.
  const auto walk = [&](bool forward) {
    const TFocusCycle before = cycle();
    ASSERT_GE(before.mFocused, 0) << before.mOrder;
    for (int step = 1; step <= before.mCount; ++step) {
      if (forward) {
        PressKey(XK_Control_L, XK_Tab);
      } else {
        PressKey({XK_Shift_L, XK_Control_L}, XK_Tab);
      }
      const int expected =
          (before.mFocused + (forward ? step : -step) + 2 * before.mCount) % before.mCount;
      EXPECT_TRUE(IdleUntil([&] { return cycle().mFocused == expected; }))
          << before.mOrder << (forward ? " forward " : " back ") << step << ": "
          << cycle().mFocused;
    }
  };
  FocusEditor();
  if (HasFatalFailure()) return;
  const int start = cycle().mFocused;
  PressKey(XK_Control_L, XK_Tab);
  ASSERT_TRUE(IdleUntil([&] { return cycle().mFocused != start; }))
      << cycle().mOrder << " " << start;
  const TFocusCycle full = cycle();
  EXPECT_EQ(full.mOrder.rfind("samples pane", 0), 0u) << full.mOrder;
  EXPECT_EQ(full.mOrder.substr(full.mOrder.size() - 5), "files") << full.mOrder;
  walk(true);
  walk(false);

  PressKey(XK_Alt_L, XK_b);
  ASSERT_TRUE(IdleUntil([&] { return cycle().mOrder.find("files") == std::string::npos; }))
      << cycle().mOrder;
  EXPECT_EQ(cycle().mCount, full.mCount - 1);

  ASSERT_EQ(mpAddCustomLfo(mpEffect), 1);
  ClickCentre(KeyzonesRect(4));
  std::vector<int> extEditor(4);
  ASSERT_TRUE(IdleUntil([&] { return mpLfoExtEditorRect(mpEffect, extEditor.data()) == 1; }));
  // The wheel over the chain scrolls the switch into the window.
  for (int notch = 0; notch < 30 && extEditor[0] + extEditor[2] > 1300; ++notch) {
    Pointer(900, extEditor[1]);
    XTestFakeButtonEvent(mpDisplay, 5, True, CurrentTime);
    XTestFakeButtonEvent(mpDisplay, 5, False, CurrentTime);
    XSync(mpDisplay, False);
    Settle();
    mpLfoExtEditorRect(mpEffect, extEditor.data());
  }
  ASSERT_LE(extEditor[0] + extEditor[2], 1300);
  ASSERT_LE(extEditor[1] + extEditor[3], 720);
  const int steps = mpUndoSteps(mpEffect);
  ClickCentre(extEditor);
  ASSERT_TRUE(IdleUntil([&] { return mpLfoPanelShown(mpEffect) == 1; }));
  EXPECT_EQ(std::string(mpFocusCycle(mpEffect)), "envelope|0");
  WriteScreenshot("editor-lfo-envelope-panel");
  PressKey(XK_Alt_L, XK_b);
  ASSERT_TRUE(IdleUntil([&] { return cycle().mOrder == "envelope files"; })) << cycle().mOrder;
  walk(true);
  walk(false);

  ClickCentre(KeyzonesRect(1));
  ASSERT_TRUE(IdleUntil([&] { return mpLfoPanelShown(mpEffect) == 0; }));
  EXPECT_TRUE(IdleUntil([&] { return cycle().mOrder == full.mOrder; })) << cycle().mOrder;
  EXPECT_EQ(mpUndoSteps(mpEffect), steps);
}

// In the full editor real keys play the computer keyboard: a held key one
// note, each released when another program's window takes the focus.
TEST_F(EditorHooksXvfbTest, KeysPlayNotesReleasedWhenAnotherWindowTakesTheFocus) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return !gRequestedSizes.empty(); }));
  ASSERT_EQ(mpRecordNotes(mpEffect, 1), 1);
  // Held keys stay held: no repeats from the server.
  XAutoRepeatOff(mpDisplay);
  FocusEditor();
  if (HasFatalFailure()) return;
  Key(XK_z, true);
  Key(XK_z, false);
  ASSERT_TRUE(IdleUntil([&] { return std::string(mpTakeNotes()).find("on 48") != std::string::npos; }));
  Settle();
  mpTakeNotes();

  Key(XK_z, true);
  Key(XK_s, true);
  Key(XK_x, true);
  EXPECT_EQ(NotesUntil("on 50"), (std::vector<std::string>{"on 48", "on 49", "on 50"}));
  // The host's own window would keep the editor focused.
  const Window other = FocusAnotherProgram();
  ASSERT_NE(other, 0u);
  // Highest key code first: Z, X, S.
  EXPECT_EQ(NotesUntil("off 49"), (std::vector<std::string>{"off 48", "off 50", "off 49"}));
  Key(XK_z, false);
  Key(XK_s, false);
  Key(XK_x, false);
  Settle();
  EXPECT_EQ(std::string(mpTakeNotes()), "");
  XDestroyWindow(mpDisplay, other);
}

// A host that destroys its window before closing the editor: our window
// goes with it, closing is quiet, and the next window gets a whole editor.
TEST_F(EditorHooksXvfbTest, AHostWindowDestroyedBeforeTheCloseLeavesNothingBroken) {
  const size_t mark = std::string(mpLogText()).size();
  XDestroyWindow(mpDisplay, mHost);
  mHost = 0;
  XSync(mpDisplay, False);
  Settle();
  Dispatch(vst::kEffEditClose);
  // The window's end was seen first: no X error, nothing fatal.
  const std::string log = std::string(mpLogText()).substr(mark);
  EXPECT_NE(log.find("Closing plugin editor..."), std::string::npos) << log;
  EXPECT_EQ(log.find("fatal"), std::string::npos) << log;

  ReplaceHostWindow();
  ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
  EXPECT_TRUE(IdleUntil([&] { return IsMapped(EditorWindow()); }));
  EXPECT_TRUE(IdleUntilDrawn());
  const int steps = mpUndoSteps(mpEffect);
  ClickMono();
  EXPECT_TRUE(IdleUntil([&] { return mpMonophonic(mpEffect) == 1; }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
}

// The full editor asks for the stored size, raised to 1080 x 600 and cut to
// the work area; a size of no monitor is no size.
TEST_F(EditorHooksXvfbTest, TheFullSizeIsTheStoredOneWithinTheWorkArea) {
  Dispatch(vst::kEffEditClose);
  const Window root = DefaultRootWindow(mpDisplay);
  const Atom workAreaAtom = XInternAtom(mpDisplay, "_NET_WORKAREA", False);
  const long workArea[4] = {0, 0, 1920, 1040};
  XChangeProperty(mpDisplay, root, workAreaAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(workArea), 4);
  XSync(mpDisplay, False);
  struct TCase {
    int mStoredWidth;
    int mStoredHeight;
    std::pair<int, int> mSize;
  };
  const TCase cases[] = {
      {800, 500, {1080, 600}},     {3000, 2000, {1920, 1040}}, {0, 0, {1320, 720}},
      {-5000, -3000, {1320, 720}}, {100000, 650, {1920, 650}}, {1400, 800, {1400, 800}},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(mpSetEditorSize(mpEffect, c.mStoredWidth, c.mStoredHeight, 1), 1);
    EXPECT_EQ(EditorRect(), c.mSize) << c.mStoredWidth << " x " << c.mStoredHeight;
  }
  // The last one opens at its size.
  ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
  EXPECT_TRUE(IdleUntil([&] { return Pixel(1399, 799) == Pixel(0, 0) && Pixel(0, 0) != 0u; }));
  XDeleteProperty(mpDisplay, root, workAreaAtom);
  XSync(mpDisplay, False);
}

// Closing the full editor keeps the size the corner gave it and writes the
// key bindings.
TEST_F(EditorHooksXvfbTest, ClosingKeepsTheFullSizeAndWritesTheKeyBindings) {
  const std::string keyBindings = mpKeyBindingsPath(mpEffect);
  ASSERT_FALSE(keyBindings.empty());
  std::remove(keyBindings.c_str());
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return !gRequestedSizes.empty(); }));
  ASSERT_TRUE(IdleUntil([&] { return Pixel(1319, 719) == Pixel(0, 0) && Pixel(660, 400) != 0u; }));
  // The corner dragged by 60 x 40 through the server's pointer.
  XWindowAttributes host{};
  XGetWindowAttributes(mpDisplay, mHost, &host);
  const int screen = DefaultScreen(mpDisplay);
  int x = host.x + 1320 - 5;
  int y = host.y + 720 - 5;
  XTestFakeMotionEvent(mpDisplay, screen, x, y, CurrentTime);
  XTestFakeButtonEvent(mpDisplay, 1, True, CurrentTime);
  XSync(mpDisplay, False);
  Settle();
  for (int step = 0; step < 4; ++step) {
    x += 15;
    y += 10;
    XTestFakeMotionEvent(mpDisplay, screen, x, y, CurrentTime);
    XSync(mpDisplay, False);
    Settle();
  }
  XTestFakeButtonEvent(mpDisplay, 1, False, CurrentTime);
  XSync(mpDisplay, False);
  EXPECT_TRUE(IdleUntil([&] { return gRequestedSizes.back() == std::pair<int, int>{1380, 760}; }))
      << gRequestedSizes.size() << ": " << gRequestedSizes.back().first << " x "
      << gRequestedSizes.back().second;

  Dispatch(vst::kEffEditClose);
  int stored[2] = {};
  ASSERT_EQ(mpStoredSize(mpEffect, stored), 1);
  EXPECT_EQ((std::pair<int, int>{stored[0], stored[1]}), (std::pair<int, int>{1380, 760}));
  std::ifstream file(keyBindings);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<KeyBindings"), std::string::npos) << keyBindings;
}

// Macro 3 mapped by real clicks (its mapping button, then a parameter's
// mapping frame) is one step; a drag of its knob moves the macro and its
// target, the host reads the macro as parameter 3, the chunk carries both
// into a second instance, and undo takes back the value, then the mapping.
TEST_F(EditorHooksXvfbTest, AMacroMappedByClicksDrivesItsTargetTheHostAndTheChunk) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  int frame[4] = {};
  ASSERT_EQ(mpShowMappableParameter(mpEffect, frame), 1);
  ASSERT_NO_FATAL_FAILURE(MapMacroThreeAndTurnIt(
      [&](int* found) {
        std::copy(frame, frame + 4, found);
        return true;
      },
      "editor-macro"));
}

// The same road through a modulation device's value on the "Modulation"
// tab: the tab by a real click, then the frame its device view lays over
// the value's slider is the mapping's target.
TEST_F(EditorHooksXvfbTest, AMacroMappedToAModulationParameterDrivesItTheHostAndTheChunk) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  int tab[4] = {};
  ASSERT_EQ(mpShowModulationParameter(mpEffect, 0, tab), 1);
  Click(tab[0] + tab[2] / 2, tab[1] + tab[3] / 2);
  ASSERT_NO_FATAL_FAILURE(MapMacroThreeAndTurnIt(
      [&](int* found) { return mpShowModulationParameter(mpEffect, 1, found) == 1; },
      "editor-modulation-macro"));
}

// A Chorus 2 and an Exciter in the instrument's sample FX chain, shown by a
// chain view in the editor: while a note plays through them the chorus'
// LFO meter moves; a real drag of the Exciter's "Low" line is one step and
// the chunk carries the new value into a second instance.
TEST_F(EditorHooksXvfbTest, AChorusMeterMovesWhilePlayingAndAnExciterDragIsOneStep) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  const std::string wav = VelmoraTest::MakeTempFolder("effect-chain") + "/sine.wav";
  WriteSineWav(wav);
  int points[6] = {};
  ASSERT_EQ(mpShowEffectChain(mpEffect, wav.c_str(), points), 1);
  const int* meter = points + 2;
  ASSERT_GT(meter[2], 0);
  ASSERT_GT(meter[3], 0);
  IdleUntil([] { return false; }, std::chrono::milliseconds(200));
  WriteScreenshot("editor-effect-chain");

  // The note plays through the chain: the meter shows the LFO's travel.
  mpEffect->mDispatcher(mpEffect, vst::kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(vst::kEffSetBlockSize, 0, 256);
  Dispatch(vst::kEffMainsChanged, 0, 1);
  PluginHost::TBlock block(256);
  PluginHost::TEventList note({PluginHost::Midi(0x90, 69, 100, 0)});
  Dispatch(vst::kEffProcessEvents, 0, 0, note.List());
  std::set<std::vector<uint32_t>> looks;
  for (int round = 0; round < 40 && looks.size() < 4; ++round) {
    for (int i = 0; i < 4; ++i) block.Process(mpEffect, 256);
    Settle();
    IdleUntil([] { return false; }, std::chrono::milliseconds(30));
    looks.insert(Pixels(meter));
  }
  EXPECT_GE(looks.size(), 4u);
  WriteScreenshot("editor-effect-chain-playing");
  Dispatch(vst::kEffMainsChanged, 0, 0);

  // "Low" dragged 40 pixels right by the real pointer: one step.
  const int steps = mpUndoSteps(mpEffect);
  const int low = mpEffectChainState(mpEffect, 0);
  ASSERT_GE(low, 0);
  Drag(points[0], points[1], points[0] + 40, points[1]);
  ASSERT_TRUE(IdleUntil([&] { return mpUndoSteps(mpEffect) == steps + 1; }));
  const int moved = mpEffectChainState(mpEffect, 0);
  EXPECT_GT(moved, low + 20000);
  EXPECT_GT(mpEffectChainState(mpEffect, 1), points[0]);
  WriteScreenshot("editor-exciter-dragged");

  std::vector<char> chunk = Chunk();
  ASSERT_FALSE(chunk.empty());
  vst::TEffect* second = SecondInstanceWith(chunk);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(mpEffectChainState(second, 0), moved);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);

  EXPECT_TRUE(UndoByKeyUntil([&] { return mpEffectChainState(mpEffect, 0) == low; }));
}

// A Kovvel holding a Gainer in a chain view of the sample FX chain, as a
// new user meets it: Macro 1's map button and a click on the frame over
// "Gain" map the macro as one step, a drag of its knob turns the macro and
// the Gain with it as another, a held note grows louder with it, the chunk
// carries mapping and value into a second instance, and undo by key takes
// back the turn, then the mapping.
TEST_F(EditorHooksXvfbTest, AKovvelMacroMappedToAGainByClicksTurnsTheNotesLevel) {
  ShowSampleChain(mpShowKovvelGainerChain);
  if (HasFatalFailure()) return;
  const auto rect = [&](int what) { return ShownRect(mpKovvelRect, what); };
  const std::vector<int> mapButton = rect(0);
  WriteScreenshot("editor-kovvel");
  const int steps = mpUndoSteps(mpEffect);

  ClickCentre(mapButton);
  ASSERT_TRUE(IdleUntil([&] { return mpKovvelState(mpEffect, 3) == 0; }));
  ClickCentre(rect(1));
  ASSERT_TRUE(IdleUntil([&] { return mpKovvelState(mpEffect, 0) == 1; }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  WriteScreenshot("editor-kovvel-mapping");
  ClickCentre(mapButton);
  ASSERT_TRUE(IdleUntil([&] { return mpKovvelState(mpEffect, 3) == -1; }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);

  PluginHost::SwitchOn(mpEffect, 44100.0f, 256);
  const double quiet = HeldNoteLevel();
  const int value = mpKovvelState(mpEffect, 1);
  const int gain = mpKovvelState(mpEffect, 2);
  const std::vector<int> knob = rect(2);
  const int x = knob[0] + knob[2] / 2;
  const int y = knob[1] + knob[3] / 2;
  Drag(x, y, x, y - 60);
  ASSERT_TRUE(IdleUntil([&] { return mpUndoSteps(mpEffect) == steps + 2; }));
  const int turned = mpKovvelState(mpEffect, 1);
  EXPECT_GT(turned, value);
  const double loud = HeldNoteLevel();
  Dispatch(vst::kEffMainsChanged, 0, 0);
  // The Gain follows the macro.
  EXPECT_TRUE(IdleUntil([&] { return mpKovvelState(mpEffect, 2) > gain; }))
      << gain << " " << mpKovvelState(mpEffect, 2);
  const int raised = mpKovvelState(mpEffect, 2);
  EXPECT_GT(quiet, 0.001);
  EXPECT_GT(loud, quiet * 1.2) << quiet << " " << loud;
  WriteScreenshot("editor-kovvel-turned");

  std::vector<char> chunk = Chunk();
  ASSERT_FALSE(chunk.empty());
  vst::TEffect* second = SecondInstanceWith(chunk);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(mpKovvelState(second, 0), 1);
  EXPECT_EQ(mpKovvelState(second, 1), turned);
  EXPECT_EQ(mpKovvelState(second, 2), raised);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);

  EXPECT_TRUE(UndoByKeyUntil([&] { return mpKovvelState(mpEffect, 1) == value; }));
  EXPECT_EQ(mpKovvelState(mpEffect, 0), 1);
  EXPECT_TRUE(UndoByKeyUntil([&] { return mpKovvelState(mpEffect, 0) == 0; }));
}

// A Digital Filter in the instrument's sample FX chain, shown by a chain
// view in the editor, as a new user meets it: a click on the high-pass
// button and "Butterworth 8n" chosen from the model list, one step each,
// hide "Q"; a 100 Hz sine played through the filter at 1 kHz falls by more
// than 20 dB; the chunk carries model and type into a fresh instance, whose
// own editor shows the filter the same way.
TEST_F(EditorHooksXvfbTest, ADigitalFilterSetByClicksHighPassesTheSineAndTheChunkCarriesIt) {
  const auto show = Hook<int (*)(vst::TEffect*, const char*, int)>(
      "VelmoraTestHooksShowDigitalFilter");
  const auto state = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksDigitalFilterState");
  const auto rectOf =
      Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksDigitalFilterRect");
  const auto rect = [&](int what) {
    std::vector<int> found(4);
    EXPECT_TRUE(IdleUntil([&] { return rectOf(mpEffect, what, found.data()) == 1; })) << what;
    return found;
  };
  // The level of note 69 played through the instance, a third of a second
  // after its first tenth.
  const auto level = [this](vst::TEffect* effect) {
    effect->mDispatcher(effect, vst::kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->mDispatcher(effect, vst::kEffSetBlockSize, 0, 256, nullptr, 0.0f);
    effect->mDispatcher(effect, vst::kEffMainsChanged, 0, 1, nullptr, 0.0f);
    PluginHost::TBlock block(256);
    PluginHost::TEventList on({PluginHost::Midi(0x90, 69, 100, 0)});
    effect->mDispatcher(effect, vst::kEffProcessEvents, 0, 0, on.List(), 0.0f);
    double sum = 0.0;
    int count = 0;
    for (int round = 0; round < 75; ++round) {
      block.Process(effect, 256);
      if (round % 8 == 0) Settle();
      if (round < 18) continue;
      for (int channel = 0; channel < 2; ++channel)
        for (const float sample : block.mOutputs[size_t(channel)]) {
          sum += double(sample) * sample;
          ++count;
        }
    }
    PluginHost::TEventList off({PluginHost::Midi(0x80, 69, 0, 0)});
    effect->mDispatcher(effect, vst::kEffProcessEvents, 0, 0, off.List(), 0.0f);
    block.Process(effect, 256);
    effect->mDispatcher(effect, vst::kEffMainsChanged, 0, 0, nullptr, 0.0f);
    return std::sqrt(sum / std::max(count, 1));
  };
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  const std::string wav = VelmoraTest::MakeTempFolder("digital-filter") + "/sine.wav";
  WriteSineWav(wav, 2, 100.0);
  ASSERT_EQ(show(mpEffect, wav.c_str(), 1000), 1);
  ASSERT_TRUE(IdleUntil([&] { return state(mpEffect, 2) == 1; }));
  EXPECT_EQ(state(mpEffect, 6), 1);
  IdleUntil([] { return false; }, std::chrono::milliseconds(200));
  WriteScreenshot("editor-digital-filter");
  // Through the low-pass it starts with the sine passes.
  const double passed = level(mpEffect);
  ASSERT_GT(passed, 0.01);

  // The high-pass button: one step; the biquad keeps "Q".
  const int steps = mpUndoSteps(mpEffect);
  ClickCentre(rect(13));
  ASSERT_TRUE(IdleUntil([&] { return state(mpEffect, 1) == 30; }));
  EXPECT_TRUE(IdleUntil([&] { return state(mpEffect, 4) == 3; }));
  EXPECT_EQ(state(mpEffect, 2), 1);
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  // "Butterworth 8n" from the open list: one step, "Q" goes.
  ClickCentre(rect(0));
  ASSERT_TRUE(IdleUntil([&] { return state(mpEffect, 5) == 1; }));
  ClickCentre(rect(22));
  ASSERT_TRUE(IdleUntil([&] { return state(mpEffect, 0) == 2; }));
  EXPECT_TRUE(IdleUntil([&] {
    return state(mpEffect, 3) == 2 && state(mpEffect, 5) == 0 && state(mpEffect, 2) == 0;
  }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 2);
  IdleUntil([] { return false; }, std::chrono::milliseconds(200));
  WriteScreenshot("editor-digital-filter-highpass");

  const double stopped = level(mpEffect);
  EXPECT_GT(20.0 * std::log10(passed / std::max(stopped, 1e-9)), 20.0) << passed << " " << stopped;

  // A fresh instance from the chunk: the same model and type, the same
  // editor in its own window (this host cannot resize: it opens full).
  std::vector<char> chunk = Chunk();
  ASSERT_FALSE(chunk.empty());
  Dispatch(vst::kEffEditClose);
  vst::TEffect* second = SecondInstanceWith(chunk);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(state(second, 0), 2);
  EXPECT_EQ(state(second, 1), 30);
  ASSERT_EQ(second->mDispatcher(second, vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost),
                                0.0f),
            1);
  EXPECT_EQ(show(second, nullptr, 0), 1);
  // The second editor idled as the host idles it, its events settled.
  const auto idleSecond = [&](const std::function<bool()>& done) {
    return IdleUntil([&] {
      Settle();
      second->mDispatcher(second, vst::kEffEditIdle, 0, 0, nullptr, 0.0f);
      return done();
    });
  };
  EXPECT_TRUE(idleSecond(
      [&] { return state(second, 2) == 0 && state(second, 3) == 2 && state(second, 4) == 3; }));
  // Its chain view has the mixer's views as the first instance's has.
  EXPECT_EQ(state(second, 6), 1);
  IdleUntil([] { return false; }, std::chrono::milliseconds(200));
  WriteScreenshot("editor-digital-filter-restored");
  EXPECT_GT(20.0 * std::log10(passed / std::max(level(second), 1e-9)), 20.0);
  second->mDispatcher(second, vst::kEffEditClose, 0, 0, nullptr, 0.0f);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);
}

// The LFO's own view in a chain view of the sample FX chain, as a new user
// meets it: a real click on "Custom" is one step and shows the envelope
// panel; a left click on an empty preset slot does nothing, a right click
// stores the envelope and lights the slot; a double click adds a point,
// which the chunk carries, and a left click on the slot recalls the preset,
// each one step; a held note through the LFO-driven Gainer rises over the
// LFO's cycle; Undo by key takes the recall back.
TEST_F(EditorHooksXvfbTest, TheLfoViewTakesCustomAndPresetsByClicksAndTheNoteRises) {
  const auto emptySlots = EmptyLfoPresetsAround();
  ShowLfoGainerChain();
  ASSERT_EQ(mpLfoState(mpEffect, 0), 0);
  int graph[4] = {};
  EXPECT_EQ(mpLfoViewRect(mpEffect, 20, graph), 0);
  WriteScreenshot("editor-lfo-view-sine");
  const std::string ramp = LfoEnvelope(mpEffect);
  EXPECT_EQ(ramp, "0:0 63:100");
  const int steps = mpUndoSteps(mpEffect);
  // The waveform buttons stand in a column, "Custom" (4) at its foot.
  for (int wave = 1; wave <= 4; ++wave) {
    EXPECT_EQ(LfoViewRect(wave)[0], LfoViewRect(wave - 1)[0]) << wave;
    EXPECT_GE(LfoViewRect(wave)[1], LfoViewRect(wave - 1)[1] + LfoViewRect(wave - 1)[3]) << wave;
  }

  ClickCentre(LfoViewRect(4));
  ASSERT_TRUE(IdleUntil([&] { return mpLfoState(mpEffect, 0) == 4; }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  const std::vector<int> envelope = LfoViewRect(20);
  WriteScreenshot("editor-lfo-view-custom");

  ASSERT_EQ(LfoPresetIcons().size(), 6u);
  EXPECT_EQ(LfoPresetIcons()[0], "Icons/InactivePreset1.bmp");
  ClickCentre(LfoViewRect(11));
  Settle();
  EXPECT_EQ(LfoEnvelope(mpEffect), ramp);
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  // Stored in the preferences, not the song: no step.
  ClickCentre(LfoViewRect(11), 3);
  ASSERT_TRUE(IdleUntil([&] { return LfoPresetIcons()[0] == "Icons/Preset1.bmp"; }))
      << LfoPresetIcons()[0];
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);

  // Low in the middle of the ramp, away from its line.
  Click(envelope[0] + envelope[2] / 2, envelope[1] + envelope[3] * 4 / 5, 1, 2);
  ASSERT_TRUE(IdleUntil([&] { return LfoEnvelope(mpEffect) != ramp; }));
  const std::string bent = LfoEnvelope(mpEffect);
  EXPECT_EQ(std::count(bent.begin(), bent.end(), ':'), 3) << bent;
  ASSERT_TRUE(IdleUntil([&] { return mpUndoSteps(mpEffect) == steps + 2; }));
  WriteScreenshot("editor-lfo-view-bent");

  // The host's chunk holds the waveform and the envelope.
  std::vector<char> chunk = Chunk();
  ASSERT_FALSE(chunk.empty());
  vst::TEffect* second = SecondInstanceWith(chunk);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(LfoEnvelope(second), bent);
  EXPECT_EQ(mpLfoState(second, 0), 4);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);

  ClickCentre(LfoViewRect(11));
  ASSERT_TRUE(IdleUntil([&] { return LfoEnvelope(mpEffect) == ramp; })) << LfoEnvelope(mpEffect);
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 3);
  EXPECT_EQ(std::string(mpUndoName(mpEffect)), "Change Envelope");

  // A held note: the level of each block by the LFO's phase after it, in
  // thirds of the cycle (half a second at two lines a cycle) from 30 to
  // 330 degrees, clear of the fall that the Gainer smooths at the wrap.
  PluginHost::SwitchOn(mpEffect, 44100.0f, 256);
  PluginHost::TBlock block(256);
  PluginHost::TEventList note({PluginHost::Midi(0x90, 69, 100, 0)});
  Dispatch(vst::kEffProcessEvents, 0, 0, note.List());
  double sums[3] = {};
  int counts[3] = {};
  for (int round = 0; round < 300; ++round) {
    block.Process(mpEffect, 256);
    const int phase = mpLfoState(mpEffect, 1);
    if (round < 8 || phase < 30 || phase >= 330) continue;
    double sum = 0.0;
    for (const float sample : block.mOutputs[0]) sum += double(sample) * sample;
    sums[(phase - 30) / 100] += std::sqrt(sum / 256.0);
    ++counts[(phase - 30) / 100];
  }
  Dispatch(vst::kEffMainsChanged, 0, 0);
  double levels[3] = {};
  for (int third = 0; third < 3; ++third) {
    ASSERT_GT(counts[third], 10) << third;
    levels[third] = sums[third] / counts[third];
  }
  EXPECT_GT(levels[0], 0.05);
  EXPECT_GT(levels[1], levels[0] * 1.2);
  EXPECT_GT(levels[2], levels[1] * 1.2);
  EXPECT_GT(levels[2], levels[0] * 1.6);

  EXPECT_TRUE(UndoByKeyUntil([&] { return LfoEnvelope(mpEffect) == bent; }));
}

// The LFO's "Ext. Editor" lays the large editor over the page; its draw
// switch clicked, a real stroke from low left to high right draws a rising
// ramp as one step, which the small view shares; a tab click closes the
// panel and Undo by key takes the ramp back.
TEST_F(EditorHooksXvfbTest, TheLfosLargeEditorDrawsARisingRampAsOneStep) {
  ShowLfoGainerChain();
  ClickCentre(LfoViewRect(4));
  ASSERT_TRUE(IdleUntil([&] { return mpLfoState(mpEffect, 0) == 4; }));
  std::vector<int> extEditor(4);
  ASSERT_TRUE(IdleUntil([&] { return mpLfoExtEditorRect(mpEffect, extEditor.data()) == 1; }));
  ClickCentre(extEditor);
  ASSERT_TRUE(IdleUntil([&] { return mpLfoPanelShown(mpEffect) == 1; }));
  std::vector<int> draw(4);
  std::vector<int> graph(4);
  ASSERT_TRUE(IdleUntil([&] {
    return mpEnvelopePanelRect(mpEffect, 0, draw.data()) == 1 &&
           mpEnvelopePanelRect(mpEffect, 1, graph.data()) == 1;
  }));
  ClickCentre(draw);
  Settle();
  const std::string before = LfoEnvelope(mpEffect);
  const int steps = mpUndoSteps(mpEffect);

  ASSERT_NO_FATAL_FAILURE(StrokeUp(graph.data(), 6, 12, [&] {
    const std::string points = LfoEnvelope(mpEffect);
    return int(std::count(points.begin(), points.end(), ':'));
  }, false));
  ASSERT_TRUE(IdleUntil([&] { return mpUndoSteps(mpEffect) == steps + 1; }));
  WriteScreenshot("editor-lfo-large-editor-ramp");
  // Each point higher than the one before, over most of the cycle.
  std::vector<std::pair<int, int>> points;
  const std::string drawn = LfoEnvelope(mpEffect);
  for (size_t start = 0; start < drawn.size();) {
    const size_t end = std::min(drawn.find(' ', start), drawn.size());
    const std::string point = drawn.substr(start, end - start);
    points.emplace_back(std::atoi(point.c_str()), std::atoi(point.c_str() + point.find(':') + 1));
    start = end + 1;
  }
  ASSERT_GT(points.size(), 8u) << drawn;
  for (size_t i = 1; i < points.size(); ++i) EXPECT_GE(points[i].second, points[i - 1].second) << drawn;
  EXPECT_GT(points.back().first - points.front().first, 40) << drawn;
  EXPECT_GT(points.back().second - points.front().second, 50) << drawn;

  ClickCentre(KeyzonesRect(1));
  ASSERT_TRUE(IdleUntil([&] { return mpLfoPanelShown(mpEffect) == 0; }));
  EXPECT_TRUE(UndoByKeyUntil([&] { return LfoEnvelope(mpEffect) == before; }));
}

// A preset stored by a right click in one instance is there when the host
// opens a new one after it: its slot lit, a left click recalls it.
TEST_F(EditorHooksXvfbTest, AStoredLfoPresetIsThereInANewInstance) {
  const auto emptySlots = EmptyLfoPresetsAround();
  ShowLfoGainerChain();
  ClickCentre(LfoViewRect(4));
  ASSERT_TRUE(IdleUntil([&] { return mpLfoState(mpEffect, 0) == 4; }));
  const std::vector<int> envelope = LfoViewRect(20);
  const std::string ramp = LfoEnvelope(mpEffect);
  Click(envelope[0] + envelope[2] / 2, envelope[1] + envelope[3] * 4 / 5, 1, 2);
  ASSERT_TRUE(IdleUntil([&] { return LfoEnvelope(mpEffect) != ramp; }));
  const std::string bent = LfoEnvelope(mpEffect);
  ASSERT_EQ(LfoPresetIcons()[3], "Icons/InactivePreset4.bmp");
  ClickCentre(LfoViewRect(14), 3);
  ASSERT_TRUE(IdleUntil([&] { return LfoPresetIcons()[3] == "Icons/Preset4.bmp"; }));

  // The host closes the instance and opens a new one in its window.
  Dispatch(vst::kEffEditClose);
  Dispatch(vst::kEffClose);
  mpEffect = mpModule->mpMain(Host());
  ASSERT_NE(mpEffect, nullptr);
  Dispatch(vst::kEffOpen);
  ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
  ASSERT_TRUE(IdleUntilDrawn());
  ShowLfoGainerChain();
  ClickCentre(LfoViewRect(4));
  ASSERT_TRUE(IdleUntil([&] { return mpLfoState(mpEffect, 0) == 4; }));
  EXPECT_EQ(LfoEnvelope(mpEffect), ramp);
  EXPECT_EQ(LfoPresetIcons()[3], "Icons/Preset4.bmp");
  const int steps = mpUndoSteps(mpEffect);
  ClickCentre(LfoViewRect(14));
  ASSERT_TRUE(IdleUntil([&] { return LfoEnvelope(mpEffect) == bent; })) << LfoEnvelope(mpEffect);
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  WriteScreenshot("editor-lfo-view-recalled");
}

// On the Effects tab a real drag of a browser entry onto the sample FX
// chain inserts the device behind the fixed mixer as one "Insert Device"
// step; the state chunk carries it into a second instance, and after undo
// no longer.
TEST_F(EditorHooksXvfbTest, ADeviceDraggedFromTheBrowserIntoTheSampleChainIsInTheChunk) {
  const auto addChain = Hook<TEffectQuery>("VelmoraTestHooksAddSampleFxChain");
  const auto fxRect =
      Hook<int (*)(vst::TEffect*, int, const char*, int*)>("VelmoraTestHooksSampleFxRect");
  const auto fxText = Hook<const char* (*)(vst::TEffect*, int)>("VelmoraTestHooksSampleFxText");
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  ASSERT_EQ(addChain(mpEffect), 1);
  const std::vector<std::string> before = Lines(fxText(mpEffect, 1));
  ASSERT_EQ(before.size(), 1u);
  ClickCentre(KeyzonesRect(4));
  int row[4] = {};
  int mixer[4] = {};
  ASSERT_TRUE(IdleUntil([&] {
    return fxRect(mpEffect, 0, "Delay", row) == 1 && fxRect(mpEffect, 1, "", mixer) == 1;
  })) << fxText(mpEffect, 0);
  WriteScreenshot("editor-effects-before-drop");
  const int steps = mpUndoSteps(mpEffect);
  // Onto the right half of the mixer: behind it.
  Drag(row[0] + 20, row[1] + row[3] / 2, mixer[0] + mixer[2] * 3 / 4, mixer[1] + mixer[3] / 2);
  ASSERT_TRUE(IdleUntil([&] { return mpUndoSteps(mpEffect) == steps + 1; }));
  EXPECT_EQ(std::string(mpUndoName(mpEffect)), "Insert Device");
  const std::vector<std::string> after = Lines(fxText(mpEffect, 1));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], "Delay");
  int dropped[4] = {};
  EXPECT_TRUE(IdleUntil([&] { return fxRect(mpEffect, 2, "", dropped) == 1; }));
  WriteScreenshot("editor-effects-dropped");

  vst::TEffect* second = mpModule->mpMain(HostCallback);
  ASSERT_NE(second, nullptr);
  second->mDispatcher(second, vst::kEffOpen, 0, 0, nullptr, 0.0f);
  const auto load = [second](std::vector<char> chunk) {
    second->mDispatcher(second, vst::kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data(),
                        0.0f);
  };
  std::vector<char> chunk = Chunk();
  ASSERT_FALSE(chunk.empty());
  load(chunk);
  EXPECT_EQ(Lines(fxText(second, 1)), after);

  EXPECT_TRUE(UndoByKeyUntil([&] { return Lines(fxText(mpEffect, 1)) == before; }));
  load(Chunk());
  EXPECT_EQ(Lines(fxText(second, 1)), before);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);
}

// The Effects tab's main road as a new user meets it: the new instrument's
// chain selected by a click on its header and deleted by a click on Minus,
// a real click on "Create FX Chain" makes the first chain again, a real
// double click on "Digital
// Filter" in the chain editor's list appends it with its own editor, and a
// drag of its cutoff bar changes the cutoff: one step each. A second
// instance given the chunk holds the chain, the filter and the cutoff; Undo
// by key takes the steps back one by one, the last one first.
TEST_F(EditorHooksXvfbTest, AnEffectMadeByClicksOnTheEffectsTabIsInTheChunkAndUndoneInOrder) {
  const auto fxRect =
      Hook<int (*)(vst::TEffect*, int, const char*, int*)>("VelmoraTestHooksSampleFxRect");
  const auto fxText = Hook<const char* (*)(vst::TEffect*, int)>("VelmoraTestHooksSampleFxText");
  const auto state = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksDigitalFilterState");
  const auto filterRect =
      Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksDigitalFilterRect");
  const auto found = [&](const std::function<int(int*)>& query) {
    std::vector<int> rect(4);
    EXPECT_TRUE(IdleUntil([&] { return query(rect.data()) == 1; }));
    return rect;
  };
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  // A new instance's instrument comes with one empty chain.
  const std::vector<std::string> chain = Lines(fxText(mpEffect, 1));
  ASSERT_EQ(chain.size(), 1u);
  ClickCentre(KeyzonesRect(4));
  ClickCentre(found([&](int* rect) { return fxRect(mpEffect, -3, "", rect); }));
  const std::vector<int> minus = found([&](int* rect) { return fxRect(mpEffect, -2, "", rect); });
  const int steps = mpUndoSteps(mpEffect);
  ClickCentre(minus);
  ASSERT_TRUE(IdleUntil([&] { return std::string(fxText(mpEffect, 1)).empty(); }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  const std::vector<int> create =
      found([&](int* rect) { return fxRect(mpEffect, -1, "", rect); });
  WriteScreenshot("editor-effects-empty");

  ClickCentre(create);
  ASSERT_TRUE(IdleUntil([&] { return Lines(fxText(mpEffect, 1)) == chain; }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 2);
  EXPECT_EQ(std::string(mpUndoName(mpEffect)), "Insert sample DSP chain");
  const std::vector<int> row =
      found([&](int* rect) { return fxRect(mpEffect, 0, "Digital Filter", rect); });
  ASSERT_GT(row[2], 0);
  WriteScreenshot("editor-effects-created");

  Click(row[0] + row[2] / 2, row[1] + row[3] / 2, 1, 2);
  ASSERT_TRUE(IdleUntil([&] { return Lines(fxText(mpEffect, 1)).size() == 2; }));
  const std::vector<std::string> withFilter = Lines(fxText(mpEffect, 1));
  EXPECT_EQ(withFilter[0], chain[0]);
  EXPECT_EQ(withFilter[1], "Digital Filter");
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 3);
  EXPECT_EQ(std::string(mpUndoName(mpEffect)), "Insert Device");
  // Its own editor shows in the chain editor, smoothly scrolled into sight:
  // the bar is where it stays.
  std::vector<int> bar = found([&](int* rect) { return filterRect(mpEffect, 30, rect); });
  ASSERT_TRUE(IdleUntil([&] {
    const std::vector<int> before = bar;
    IdleUntil([] { return false; }, std::chrono::milliseconds(100));
    bar = found([&](int* rect) { return filterRect(mpEffect, 30, rect); });
    return bar == before;
  }));
  ASSERT_GT(bar[2], 0);
  const int cutoff = state(mpEffect, 7);
  ASSERT_GE(cutoff, 0);
  WriteScreenshot("editor-effects-digital-filter");

  // Along the bar, from its middle a third of its length back.
  const bool across = bar[2] >= bar[3];
  const int fromX = bar[0] + bar[2] / 2;
  const int fromY = bar[1] + bar[3] / 2;
  Drag(fromX, fromY, across ? fromX - bar[2] / 3 : fromX, across ? fromY : fromY + bar[3] / 3);
  ASSERT_TRUE(IdleUntil([&] {
    return state(mpEffect, 7) != cutoff && mpUndoSteps(mpEffect) == steps + 4;
  })) << cutoff << " " << state(mpEffect, 7);
  IdleUntil([] { return false; }, std::chrono::milliseconds(100));
  const int turned = state(mpEffect, 7);
  EXPECT_LT(turned, cutoff);
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 4);
  WriteScreenshot("editor-effects-cutoff-dragged");

  std::vector<char> chunk = Chunk();
  ASSERT_FALSE(chunk.empty());
  vst::TEffect* second = SecondInstanceWith(chunk);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Lines(fxText(second, 1)), withFilter);
  EXPECT_EQ(state(second, 7), turned);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);

  EXPECT_TRUE(UndoByKeyUntil([&] { return state(mpEffect, 7) == cutoff; }));
  EXPECT_EQ(Lines(fxText(mpEffect, 1)), withFilter);
  EXPECT_TRUE(UndoByKeyUntil([&] { return Lines(fxText(mpEffect, 1)) == chain; }));
  EXPECT_TRUE(UndoByKeyUntil([&] { return std::string(fxText(mpEffect, 1)).empty(); }));
  EXPECT_TRUE(IdleUntil([&] {
    std::vector<int> rect(4);
    return fxRect(mpEffect, -1, "", rect.data()) == 1;
  }));
  EXPECT_TRUE(UndoByKeyUntil([&] { return Lines(fxText(mpEffect, 1)) == chain; }));
}

// The preset browser as a new user meets it: a real click on the bar's
// instrument chooser opens it beside the editor, a real double click on a
// factory preset replaces the silent instrument in one step; the chooser
// shows the preset's name unmodified, a note plays its sample, and the
// host's chunk carries that instrument into a second instance, which
// plays it too.
TEST_F(EditorHooksXvfbTest, AFactoryPresetDoubleClickedInTheBrowserPlaysAndIsInTheChunk) {
  const auto writeFactory = Hook<int (*)(vst::TEffect*, const char*, const char*, const char*)>(
      "VelmoraTestHooksWriteFactoryInstrument");
  const auto chooserRect =
      Hook<int (*)(vst::TEffect*, int*)>("VelmoraTestHooksInstrumentChooserRect");
  const auto browserRow =
      Hook<int (*)(vst::TEffect*, const char*, int*)>("VelmoraTestHooksPresetBrowserRow");
  const auto presetText = Hook<TEffectText>("VelmoraTestHooksInstrumentPresetText");
  const std::string folder = VelmoraTest::MakeTempFolder("factory-library") + "/";
  const std::string wav = VelmoraTest::MakeTempFolder("factory-samples") + "/sine.wav";
  WriteSineWav(wav, 2);
  const auto restore = TScopeExit([&] {
    if (mpEffect) writeFactory(mpEffect, "", "", "");
  });
  ASSERT_EQ(writeFactory(mpEffect, folder.c_str(), wav.c_str(), "Keys/Piano"), 1);
  // A new instance's instrument has no name and no sample.
  EXPECT_EQ(std::string(presetText(mpEffect)), "|Init|0|0|Init");

  // The loudest output of a note at the sample's pitch, the host switching
  // the plug-in on and off around it.
  const auto loudest = [this](vst::TEffect* effect) {
    PluginHost::SwitchOn(effect, 44100.0f, 256);
    PluginHost::TEventList on({PluginHost::Midi(0x90, 69, 100, 0)});
    PluginHost::Dispatch(effect, vst::kEffProcessEvents, 0, 0, on.List());
    PluginHost::TBlock block(256);
    float peak = 0.0f;
    for (int i = 0; i < 16; ++i) {
      block.Process(effect, 256);
      for (const std::vector<float>& channel : block.mOutputs) {
        for (const float value : channel) peak = std::max(peak, std::fabs(value));
      }
    }
    PluginHost::TEventList off({PluginHost::Midi(0x80, 69, 0, 0)});
    PluginHost::Dispatch(effect, vst::kEffProcessEvents, 0, 0, off.List());
    block.Process(effect, 256);
    PluginHost::Dispatch(effect, vst::kEffMainsChanged, 0, 0);
    if (effect == mpEffect) Settle();
    return peak;
  };
  EXPECT_EQ(loudest(mpEffect), 0.0f);

  int chooser[4] = {};
  ASSERT_EQ(chooserRect(mpEffect, chooser), 1);
  Click(chooser[0] + 12, chooser[1] + chooser[3] - 6);
  int row[2] = {};
  ASSERT_TRUE(IdleUntil([&] { return browserRow(mpEffect, "Keys - Piano", row) == 1; }));
  Settle();
  WriteScreenshot("preset-browser-opened", 1400, 900, DefaultRootWindow(mpDisplay));
  const int steps = mpUndoSteps(mpEffect);
  XWindowAttributes host{};
  XGetWindowAttributes(mpDisplay, mHost, &host);
  Click(row[0] - host.x, row[1] - host.y, 1, 2);
  ASSERT_TRUE(IdleUntil([&] { return std::string(presetText(mpEffect)).starts_with("Piano|"); }));
  EXPECT_EQ(std::string(presetText(mpEffect)), "Piano|Keys - Piano|0|1|Keys - Piano");
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  EXPECT_EQ(std::string(mpUndoName(mpEffect)), "Apply Preset");
  Settle();
  WriteScreenshot("preset-browser-loaded", 1400, 900, DefaultRootWindow(mpDisplay));
  float peak = 0.0f;
  EXPECT_TRUE(IdleUntil([&] { return (peak = loudest(mpEffect)) > 0.05f; })) << peak;

  vst::TEffect* second = SecondInstanceWith(Chunk());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(presetText(second)), "Piano|Keys - Piano|0|1|Keys - Piano");
  EXPECT_GT(loudest(second), 0.05f);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(std::string(presetText(mpEffect)), "Piano|Keys - Piano|0|1|Keys - Piano");
}

// An instrument file of the older devices, written by hand: in the
// sample's chain a formula device (input A "Level" at 0.25) drives the
// Gainer's "Volume" (device 4, parameter 1) behind a Filter 2 left at
// "EQ +6 dB" and a Distortion switched to amp.
const char kOlderDevicesInstrument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraInstrument doc_version="31">
  <Name>Older Devices</Name>
  <SampleGenerator>
    <Samples>
      <Sample>
        <Name>Tone</Name>
        <Volume>1.0</Volume>
        <LoopMode>Off</LoopMode>
        <DeviceChainIndex>0</DeviceChainIndex>
        <Mapping>
          <BaseNote>69</BaseNote>
          <NoteStart>0</NoteStart>
          <NoteEnd>119</NoteEnd>
        </Mapping>
      </Sample>
    </Samples>
    <DeviceChains>
      <DeviceChain>
        <Devices>
          <SampleMixerDevice type="SampleMixerDevice">
            <IsActive><Value>1.0</Value></IsActive>
          </SampleMixerDevice>
          <FormulaMetaDevice type="TFormulaMetaDevice">
            <IsActive><Value>1.0</Value></IsActive>
            <FormulaParagraphs>
              <FormulaParagraph>A</FormulaParagraph>
            </FormulaParagraphs>
            <InputNameA>Level</InputNameA>
            <InputA><Value>0.25</Value></InputA>
            <DestTrack><Value>-1</Value></DestTrack>
            <DestEffect><Value>4</Value></DestEffect>
            <DestParameter><Value>1</Value></DestParameter>
          </FormulaMetaDevice>
          <Filter2Device type="TFilter2Device">
            <IsActive><Value>1.0</Value></IsActive>
            <Type><Value>12</Value></Type>
          </Filter2Device>
          <DistortionDevice type="TDistortionDevice">
            <IsActive><Value>1.0</Value></IsActive>
            <WetOut><Value>16</Value></WetOut>
            <DryOut><Value>64</Value></DryOut>
            <Type><Value>0</Value></Type>
          </DistortionDevice>
          <GainerDevice type="TGainerDevice">
            <IsActive><Value>1.0</Value></IsActive>
            <Volume><Value>1.0</Value></Volume>
          </GainerDevice>
        </Devices>
        <Name>FX Chain 01</Name>
      </DeviceChain>
    </DeviceChains>
  </SampleGenerator>
</VelmoraInstrument>
)";

// The older devices as a new user meets them: the hand-written instrument
// file loads into the instance by the host's chunk; a chain view of its
// sample chain shows each editor at its stored state; a real click shows
// the formula editor, real keys append "/4" to the formula, the held
// note's level falls to a quarter and the host's chunk holds the formula.
TEST_F(EditorHooksXvfbTest, AnOlderInstrumentsEditorsShowItAndATypedFormulaSetsTheLevel) {
  const auto showChain = Hook<TEffectQuery>("VelmoraTestHooksShowOlderChain");
  const auto chainText = Hook<const char* (*)(vst::TEffect*, int)>("VelmoraTestHooksOlderChainText");
  const auto chainRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksOlderChainRect");
  const std::string folder = VelmoraTest::MakeTempFolder("older-devices");
  const std::string wav = folder + "/sine.wav";
  WriteSineWav(wav);
  std::vector<char> file = PlexaSine::ZippedInstrument(folder, kOlderDevicesInstrument, wav,
                                                       {u"SampleData\\Sample00 (Tone).wav"});
  ASSERT_FALSE(file.empty());
  Dispatch(vst::kEffSetChunk, 0, vst::TIntPtr(file.size()), file.data());
  ASSERT_EQ(std::string(chainText(mpEffect, 3)), "A|");

  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  ASSERT_EQ(showChain(mpEffect), 1);
  int show[4] = {};
  ASSERT_TRUE(IdleUntil([&] { return chainRect(mpEffect, 0, show) == 1; }));
  EXPECT_EQ(std::string(chainText(mpEffect, 0)), "EQ|EQ +6 dB");
  EXPECT_EQ(std::string(chainText(mpEffect, 1)), "Amp|Threshold|Clamp|Gate");
  EXPECT_EQ(std::string(chainText(mpEffect, 2)), "hidden|A|Level|");
  WriteScreenshot("editor-older-devices");

  // The held note at the formula's gain: A on the Gainer's 0 .. 4.
  PluginHost::SwitchOn(mpEffect, 44100.0f, 256);
  const auto noteLevel = [&] {
    PluginHost::TEventList note({PluginHost::Midi(0x90, 69, 100, 0)});
    Dispatch(vst::kEffProcessEvents, 0, 0, note.List());
    PluginHost::TBlock block(256);
    double sum = 0.0;
    int count = 0;
    for (int round = 0; round < 80; ++round) {
      block.Process(mpEffect, 256);
      if (round < 30) continue;
      for (const float sample : block.mOutputs[0]) sum += double(sample) * sample;
      count += 256;
    }
    PluginHost::TEventList off({PluginHost::Midi(0x80, 69, 0, 0)});
    Dispatch(vst::kEffProcessEvents, 0, 0, off.List());
    for (int round = 0; round < 40; ++round) block.Process(mpEffect, 256);
    return std::sqrt(sum / count);
  };
  const double stored = noteLevel();
  EXPECT_GT(stored, 0.01);

  Click(show[0] + show[2] / 2, show[1] + show[3] / 2);
  ASSERT_TRUE(IdleUntil([&] { return std::string(chainText(mpEffect, 2)) == "shown|A|Level|"; }))
      << chainText(mpEffect, 2);
  int field[4] = {};
  ASSERT_TRUE(IdleUntil([&] { return chainRect(mpEffect, 1, field) == 1; }));
  Click(field[0] + field[2] - 20, field[1] + 8);
  ASSERT_TRUE(IdleUntil([&] { return std::string(chainText(mpEffect, 4)) == "editing"; }));
  FocusEditor();
  if (HasFatalFailure()) return;
  PressKey({}, XK_End);
  PressKey({}, XK_slash);
  ASSERT_TRUE(IdleUntil([&] { return std::string(chainText(mpEffect, 3)).starts_with("A/|"); }))
      << chainText(mpEffect, 3);
  PressKey({}, XK_4);
  ASSERT_TRUE(IdleUntil([&] { return std::string(chainText(mpEffect, 3)) == "A/4|"; }))
      << chainText(mpEffect, 3);
  EXPECT_TRUE(IdleUntil([&] { return std::string(chainText(mpEffect, 2)) == "shown|A/4|Level|"; }))
      << chainText(mpEffect, 2);
  WriteScreenshot("editor-older-devices-typed");

  // "?" opens the reference in a window of its own, once; "c" closes it.
  int help[4] = {};
  ASSERT_EQ(chainRect(mpEffect, 2, help), 1);
  const std::set<Window> before = TopWindows();
  const auto references = [&] { return NewTopWindows(before, 400); };
  Click(help[0] + help[2] / 2, help[1] + help[3] / 2);
  std::set<Window> opened;
  ASSERT_TRUE(IdleUntil([&] { return (opened = references()).size() == 1; }));
  const Window reference = *opened.begin();
  Click(help[0] + help[2] / 2, help[1] + help[3] / 2);
  Settle();
  EXPECT_EQ(references(), opened);
  Settle();
  WriteWindowScreenshot(reference, "editor-older-devices-reference");
  XSetInputFocus(mpDisplay, reference, RevertToParent, CurrentTime);
  XSync(mpDisplay, False);
  ASSERT_TRUE(IdleUntil([&] { return mpKeyTarget(mpEffect) == 2; }));
  // A key sent while the window's keyboard is still settling can be lost;
  // "c" goes again only to the reference window, while it is open.
  EXPECT_TRUE(IdleUntil([&] {
    if (references().empty()) return true;
    if (mpKeyTarget(mpEffect) == 2) PressKey({}, XK_c);
    return IdleUntil([&] { return references().empty(); }, std::chrono::milliseconds(500));
  }));
  EXPECT_EQ(std::string(chainText(mpEffect, 3)), "A/4|");

  const double typedLevel = noteLevel();
  ASSERT_GT(typedLevel, 0.0);
  EXPECT_NEAR(stored / typedLevel, 4.0, 0.05);
  Dispatch(vst::kEffMainsChanged, 0, 0);

  vst::TEffect* second = SecondInstanceWith(Chunk());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(chainText(second, 3)), "A/4|");
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);
}

// An XY pad in a chain view of the sample FX chain, its X driving a
// Gainer's "Gain", as a new user meets it: a real drag of the pad to the
// right is one step and a held note grows louder; "Auto Reset" clicked on
// puts the pad at its snap-back values, and a drag held away returns there
// on release; the chunk carries the link, the pad and the switch into a
// second instance.
TEST_F(EditorHooksXvfbTest, AnXYPadDragTurnsTheNotesLevelAndAutoResetReturnsItOnRelease) {
  const auto showChain =
      Hook<int (*)(vst::TEffect*, const char*)>("VelmoraTestHooksShowXYPadGainerChain");
  const auto padRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksXYPadRect");
  const auto padState = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksXYPadState");
  ASSERT_TRUE(showChain && padRect && padState);
  ShowSampleChain(showChain);
  if (HasFatalFailure()) return;
  const auto rect = [&](int what) { return ShownRect(padRect, what); };
  const std::vector<int> pad = rect(0);
  const int x = pad[0] + pad[2] / 2;
  const int y = pad[1] + pad[3] / 2;
  ASSERT_EQ(padState(mpEffect, 0), 500);
  ASSERT_EQ(padState(mpEffect, 2), 0);
  Settle();
  WriteScreenshot("editor-xy-pad");
  const int steps = mpUndoSteps(mpEffect);

  PluginHost::SwitchOn(mpEffect, 44100.0f, 256);
  const double middle = HeldNoteLevel();
  const int gain = padState(mpEffect, 3);
  Drag(x, y, x + pad[2] / 3, y);
  ASSERT_TRUE(IdleUntil([&] { return mpUndoSteps(mpEffect) == steps + 1; }));
  Settle();
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  const int dragged = padState(mpEffect, 0);
  EXPECT_GT(dragged, 600);
  EXPECT_EQ(padState(mpEffect, 1), 500);
  const double loud = HeldNoteLevel();
  EXPECT_GT(middle, 0.001);
  EXPECT_GT(loud, middle * 1.2) << middle << " " << loud;
  // The Gain follows the pad.
  EXPECT_TRUE(IdleUntil([&] { return padState(mpEffect, 3) > gain; }))
      << gain << " " << padState(mpEffect, 3);
  const int raised = padState(mpEffect, 3);
  WriteScreenshot("editor-xy-pad-dragged");
  // What the chunk carries into a second instance.
  const auto expectSecond = [&](int padX, int autoReset) {
    vst::TEffect* second = SecondInstanceWith(Chunk());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(padState(second, 4), 1);
    EXPECT_EQ(padState(second, 0), padX);
    EXPECT_EQ(padState(second, 2), autoReset);
    EXPECT_EQ(padState(second, 3), padState(mpEffect, 3));
    second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);
  };
  expectSecond(dragged, 0);

  ClickCentre(rect(1));
  ASSERT_TRUE(IdleUntil([&] { return padState(mpEffect, 2) == 1; }));
  EXPECT_TRUE(IdleUntil([&] { return padState(mpEffect, 0) == 500; })) << padState(mpEffect, 0);
  // The switch and the pad's move to the snap-back values: one step.
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 2);
  WriteScreenshot("editor-xy-pad-auto-reset");

  // Held away from the middle, the pad stays there until the release.
  Pointer(x, y, 1);
  Settle();
  for (int step = 1; step <= 4; ++step) {
    Pointer(x + pad[2] * step / 10, y - pad[3] * step / 10);
    Settle();
  }
  EXPECT_TRUE(IdleUntil([&] { return padState(mpEffect, 0) > 600; })) << padState(mpEffect, 0);
  EXPECT_GT(padState(mpEffect, 1), 600);
  WriteScreenshot("editor-xy-pad-held");
  Pointer(x + pad[2] * 2 / 5, y - pad[3] * 2 / 5, 0);
  EXPECT_TRUE(IdleUntil([&] {
    return padState(mpEffect, 0) == 500 && padState(mpEffect, 1) == 500;
  })) << padState(mpEffect, 0) << " " << padState(mpEffect, 1);
  const double returned = HeldNoteLevel();
  EXPECT_NEAR(returned, middle, middle * 0.05) << middle << " " << returned;
  EXPECT_TRUE(IdleUntil([&] { return padState(mpEffect, 3) < raised; }))
      << raised << " " << padState(mpEffect, 3);
  Dispatch(vst::kEffMainsChanged, 0, 0);
  expectSecond(500, 1);

  // Undo by key, a step a press: the released drag, then the switch with
  // the pad's move, then the first drag.
  while (mpUndoPosition(mpEffect) > steps + 1) {
    const int position = mpUndoPosition(mpEffect);
    ASSERT_TRUE(UndoByKeyUntil([&] { return mpUndoPosition(mpEffect) == position - 1; }));
    EXPECT_EQ(padState(mpEffect, 2), 1);
  }
  EXPECT_TRUE(UndoByKeyUntil([&] { return padState(mpEffect, 2) == 0; }));
  EXPECT_EQ(padState(mpEffect, 0), dragged);
  EXPECT_TRUE(UndoByKeyUntil([&] { return padState(mpEffect, 0) == 500; }));
}

// The disk browser by real input: clicks on the category buttons (a
// screenshot each) keep the shown folder; a double click on a WAV loads it
// into the selected sample as one step and shows "Waveform"; with the list
// focused, the "Disk Browser" keys Down and Return select and load the next.
TEST_F(EditorHooksXvfbTest, TheBrowserTakesClicksAndItsDefaultKeys) {
  const auto writeFactory = Hook<int (*)(vst::TEffect*, const char*, const char*, const char*)>(
      "VelmoraTestHooksWriteFactoryInstrument");
  const auto browseFolder = Hook<int (*)(vst::TEffect*, const char*)>("VelmoraTestHooksBrowseFolder");
  const auto browserRow = Hook<int (*)(vst::TEffect*, const char*, int*)>("VelmoraTestHooksBrowserRow");
  const auto browserState = Hook<TEffectText>("VelmoraTestHooksBrowserState");
  if (EditorRect() != std::pair<int, int>{1320, 720}) ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  ASSERT_TRUE(IdleUntil([&] { return Pixel(660, 400) != 0u && Pixel(1319, 719) == Pixel(0, 0); }));
  ExpectBrowserAtTheRight();

  // An instrument, two WAVs and a folder, in the factory writer's
  // "Instruments" folder.
  const std::string library = VelmoraTest::MakeTempFolder("browser-road") + "/";
  const std::string folder = library + "Instruments/";
  const auto restore = TScopeExit([&] {
    if (mpEffect) writeFactory(mpEffect, "", "", "");
  });
  WriteSineWav(library + "sine.wav");
  ASSERT_EQ(writeFactory(mpEffect, library.c_str(), (library + "sine.wav").c_str(), "Lead"), 1);
  ASSERT_TRUE(std::filesystem::create_directories(folder + "Drums"));
  WriteSineWav(folder + "Kick.wav");
  WriteSineWav(folder + "Snare.wav");
  ASSERT_EQ(browseFolder(mpEffect, folder.c_str()), 1);
  int row[4] = {};
  ASSERT_TRUE(IdleUntil([&] { return browserRow(mpEffect, "Lead.xvmi", row) == 1; }));

  // Each category button by a click; the folder stays. All files show,
  // the category's own first.
  const auto category = [&] { return std::string(browserState(mpEffect)).substr(0, 1); };
  const auto rowTop = [&](const char* text) {
    return browserRow(mpEffect, text, row) == 1 ? row[1] : -1;
  };
  const char* const names[] = {"instruments", "samples", "other"};
  for (const int shown : {2, 0, 1}) {
    SCOPED_TRACE(shown);
    ClickCentre(BrowserRect(10 + shown));
    ASSERT_TRUE(IdleUntil([&] { return category() == std::to_string(shown); }));
    Settle();
    const int folderTop = rowTop("Drums");
    const int kick = rowTop("Kick.wav");
    const int lead = rowTop("Lead.xvmi");
    EXPECT_EQ(rowTop(".."), folderTop - 14);
    EXPECT_EQ(std::min(kick, lead), folderTop + 14);
    if (shown != 2) {
      EXPECT_EQ(lead < kick, shown == 0);
      EXPECT_EQ(rowTop("Snare.wav") < lead, shown == 1);
    }
    WriteScreenshot(std::string("browser-") + names[shown]);
  }

  // Samples: a double click on a WAV loads it.
  const int steps = mpUndoSteps(mpEffect);
  ASSERT_EQ(browserRow(mpEffect, "Kick.wav", row), 1);
  Click(row[0] + 60, row[1] + row[3] / 2, 1, 2);
  ASSERT_TRUE(IdleUntil([&] { return std::string(browserState(mpEffect)).find("|Kick|") != std::string::npos; }));
  EXPECT_EQ(std::string(browserState(mpEffect)), "1|Kick.wav|2|Kick|files");
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  Settle();
  WriteScreenshot("browser-wav-loaded");

  // The keys, into the focused list: Down selects Snare, Return loads it.
  FocusEditor();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(std::string(browserState(mpEffect)).ends_with("|files")) << browserState(mpEffect);
  PressKey({}, XK_Down);
  ASSERT_TRUE(IdleUntil([&] { return std::string(browserState(mpEffect)).starts_with("1|Snare.wav|"); }))
      << browserState(mpEffect);
  PressKey({}, XK_Return);
  ASSERT_TRUE(IdleUntil([&] { return std::string(browserState(mpEffect)).find("|Snare|") != std::string::npos; }));
  EXPECT_EQ(std::string(browserState(mpEffect)), "1|Snare.wav|2|Snare|files");
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 2);

  // While the sample list holds the keys, a middle press on Kick, or a
  // left one with Alt, focuses the browser; neither it nor its release
  // touches the list.
  ASSERT_EQ(browserRow(mpEffect, "Kick.wav", row), 1);
  const int kickX = row[0] + 60;
  const int kickY = row[1] + row[3] / 2;
  for (const bool alt : {false, true}) {
    SCOPED_TRACE(alt);
    Click(100, 100);
    ASSERT_TRUE(IdleUntil([&] { return std::string(browserState(mpEffect)).ends_with("|samples"); }));
    Pointer(kickX, kickY);
    if (alt) Key(XK_Alt_L, true);
    Settle();
    XTestFakeButtonEvent(mpDisplay, alt ? 1 : 2, True, CurrentTime);
    XSync(mpDisplay, False);
    EXPECT_TRUE(IdleUntil([&] { return std::string(browserState(mpEffect)).ends_with("|browser"); }));
    XTestFakeButtonEvent(mpDisplay, alt ? 1 : 2, False, CurrentTime);
    if (alt) Key(XK_Alt_L, false);
    Settle();
    EXPECT_EQ(std::string(browserState(mpEffect)), "1|Snare.wav|2|Snare|browser");
  }
}

// Another program dragging files by XDND (version 5), on a connection of its
// own: it drops on the deepest XDND-aware window under the pointer, owns
// "XdndSelection" and hands its "text/uri-list" to whoever asks. Its
// events are read when Pump runs (the host's idle loop calls it).
class TXdndFileSource {
 public:
  TXdndFileSource() {
    mpDisplay = XOpenDisplay(nullptr);
    if (!mpDisplay) return;
    mWindow = XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(mpDisplay, AtomNamed("XdndSelection"), mWindow, CurrentTime);
    XSync(mpDisplay, False);
  }
  ~TXdndFileSource() {
    if (!mpDisplay) return;
    XDestroyWindow(mpDisplay, mWindow);
    XCloseDisplay(mpDisplay);
  }
  TXdndFileSource(const TXdndFileSource&) = delete;
  TXdndFileSource& operator=(const TXdndFileSource&) = delete;

  bool Owns() const {
    return mpDisplay && XGetSelectionOwner(mpDisplay, AtomNamed("XdndSelection")) == mWindow;
  }
  // The window a drag at the screen point goes to: below the root, the
  // first that is XDND-aware on the way down to the pointer; 0 for none.
  Window TargetAt(int x, int y) {
    Window window = DefaultRootWindow(mpDisplay);
    for (;;) {
      Window child = 0;
      int childX = 0;
      int childY = 0;
      if (!XTranslateCoordinates(mpDisplay, DefaultRootWindow(mpDisplay), window, x, y, &childX,
                                 &childY, &child) ||
          !child) {
        return 0;
      }
      window = child;
      Atom type = None;
      int format = 0;
      unsigned long count = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      const bool aware =
          XGetWindowProperty(mpDisplay, window, AtomNamed("XdndAware"), 0, 1, False, XA_ATOM, &type,
                             &format, &count, &after, &data) == Success &&
          count == 1;
      if (data) XFree(data);
      if (aware) return window;
    }
  }
  // Enter and a move to the screen point; the target's answers come in
  // through Pump.
  void Offer(Window target, int x, int y, std::string uris) {
    mUris = std::move(uris);
    mStatus = mFinished = -1;
    Send(target, "XdndEnter", 5L << 24, long(AtomNamed("text/uri-list")));
    Send(target, "XdndPosition", 0, (long(x) << 16) | y, CurrentTime,
         long(AtomNamed("XdndActionCopy")));
  }
  void Drop(Window target) { Send(target, "XdndDrop", 0, CurrentTime); }
  // Serves the list to the target's requests and reads its answers: the
  // last status and end, 1 accepted, 0 refused, -1 none yet.
  void Pump() {
    while (XPending(mpDisplay)) {
      XEvent event;
      XNextEvent(mpDisplay, &event);
      if (event.type == SelectionRequest) Serve(event.xselectionrequest);
      if (event.type != ClientMessage) continue;
      const long accepted = event.xclient.data.l[1] & 1;
      if (event.xclient.message_type == AtomNamed("XdndStatus")) mStatus = accepted;
      if (event.xclient.message_type == AtomNamed("XdndFinished")) mFinished = accepted;
    }
  }
  long StatusAnswer() const { return mStatus; }
  long FinishedAnswer() const { return mFinished; }

 private:
  Atom AtomNamed(const char* name) const { return XInternAtom(mpDisplay, name, False); }
  void Send(Window target, const char* type, long l1, long l2 = 0, long l3 = 0, long l4 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = AtomNamed(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(mWindow);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(mpDisplay, target, False, NoEventMask, &event);
    XSync(mpDisplay, False);
  }
  void Serve(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == AtomNamed("text/uri-list") && request.property != None) {
      XChangeProperty(mpDisplay, request.requestor, request.property, request.target, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(mUris.data()),
                      int(mUris.size()));
      reply.xselection.property = request.property;
    }
    XSendEvent(mpDisplay, request.requestor, False, NoEventMask, &reply);
    XSync(mpDisplay, False);
  }

  Display* mpDisplay = nullptr;
  Window mWindow = 0;
  std::string mUris;
  long mStatus = -1;
  long mFinished = -1;
};

// The sample FX chain as a new user meets it, in our own host: an impulse
// made by sox and dragged from another program onto the Convolver is
// loaded as one step (a text file is refused), a click then rings with the
// impulse's tail, in this instance and in a second one the chunk made; a
// loud note moves the Compressor's meters.
TEST_F(EditorHooksXvfbTest, AnImpulseDroppedOnTheConvolverRingsAndTheCompressorMetersMove) {
  char soxPath[4096];
  if (!ResolveProgramPath("sox", soxPath, sizeof(soxPath))) GTEST_SKIP() << "sox missing";
  const auto showChain = Hook<int (*)(vst::TEffect*, const char*, const char*)>(
      "VelmoraTestHooksShowConvolverCompressorChain");
  const auto chainRect =
      Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksConvolverCompressorRect");
  const auto meter = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksCompressorMeterReading");
  const auto state = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksConvolverState");
  const auto fileText = Hook<TEffectText>("VelmoraTestHooksConvolverFileText");
  if (EditorRect() != std::pair<int, int>{1320, 720}) ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return EditorRect() == std::pair<int, int>{1320, 720}; }));
  const std::string folder = VelmoraTest::MakeTempFolder("convolver-chain") + "/";
  WriteSineWav(folder + "loud.wav", 2);
  // One full-scale sample, then a second of silence.
  WriteMonoWav(folder + "click.wav", 44100,
               [](uint32_t frame) { return int16_t(frame == 0 ? 30000 : 0); });
  // A stereo room: 0.4 s of pink noise fading out.
  const std::string hall = folder + "hall.wav";
  const char* const soxArgs[] = {soxPath, "-R", "-n",         "-r",    "44100", "-c",        "2",
                                 "-b",    "16", hall.c_str(), "synth", "0.4",   "pinknoise", "fade",
                                 "q",     "0",  "0.4",        "0.4",   nullptr};
  ASSERT_EQ(RunChildProcess(soxArgs), 0);
  std::ofstream(folder + "notes.txt") << "hi";
  ASSERT_EQ(showChain(mpEffect, (folder + "loud.wav").c_str(), (folder + "click.wav").c_str()), 1);
  std::vector<int> name(4);
  ASSERT_TRUE(IdleUntil([&] { return chainRect(mpEffect, 0, name.data()) == 1; }));
  IdleUntil([] { return false; }, std::chrono::milliseconds(200));
  WriteScreenshot("editor-convolver-chain");
  EXPECT_EQ(std::string(fileText(mpEffect)), "No impulse loaded\n");

  // The click's energy from 200 frames after its peak to 0.36 s, and after
  // 0.7 s, in a second of the left output.
  const auto ring = [](vst::TEffect* effect) {
    PluginHost::TBlock block(256);
    PluginHost::TEventList note({PluginHost::Midi(0x90, 48, 127, 0)});
    PluginHost::Dispatch(effect, vst::kEffProcessEvents, 0, 0, note.List());
    std::vector<float> out;
    for (int i = 0; i < 180; ++i) {
      block.Process(effect, 256);
      out.insert(out.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
    }
    const auto peak = std::max_element(
        out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    const size_t at = size_t(peak - out.begin());
    const auto energy = [&](size_t from, size_t to) {
      double sum = 0.0;
      for (size_t i = at + from; i < std::min(at + to, out.size()); ++i)
        sum += double(out[i]) * out[i];
      return sum;
    };
    return std::make_pair(energy(200, 16000), energy(31000, 44000));
  };
  PluginHost::SwitchOn(mpEffect, 44100.0f, 256);
  const auto dry = ring(mpEffect);
  EXPECT_LT(dry.first, 1e-4);

  // Dragged over the name display by another program: the pointer moves
  // there, the drag goes where the pointer is.
  TXdndFileSource source;
  ASSERT_TRUE(source.Owns());
  XWindowAttributes host{};
  XGetWindowAttributes(mpDisplay, mHost, &host);
  const int x = host.x + name[0] + name[2] / 2;
  const int y = host.y + name[1] + name[3] / 2;
  XTestFakeMotionEvent(mpDisplay, DefaultScreen(mpDisplay), x, y, CurrentTime);
  Settle();
  const Window target = source.TargetAt(x, y);
  EXPECT_EQ(target, EditorWindow());
  const int steps = mpUndoSteps(mpEffect);
  const auto drop = [&](const std::string& path) {
    source.Offer(target, x, y, "file://" + path + "\r\n");
    EXPECT_TRUE(IdleUntil([&] {
      source.Pump();
      return source.StatusAnswer() != -1;
    }));
    source.Drop(target);
    EXPECT_TRUE(IdleUntil([&] {
      source.Pump();
      return source.FinishedAnswer() != -1;
    }));
    return std::make_pair(source.StatusAnswer(), source.FinishedAnswer());
  };
  EXPECT_EQ(drop(folder + "notes.txt"), std::make_pair(0L, 0L));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps);
  EXPECT_EQ(drop(hall), std::make_pair(1L, 1L));
  ASSERT_TRUE(IdleUntil([&] { return state(mpEffect, 0) == 17640; })) << state(mpEffect, 0);
  EXPECT_EQ(state(mpEffect, 1), 2);
  EXPECT_EQ(std::string(fileText(mpEffect)), "hall.wav\n" + folder);
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  // Onto the status line, so the name's tooltip goes.
  XTestFakeMotionEvent(mpDisplay, DefaultScreen(mpDisplay), host.x + 700, host.y + 708,
                       CurrentTime);
  IdleUntil([] { return false; }, std::chrono::milliseconds(200));
  WriteScreenshot("editor-convolver-dropped");

  // The impulse is prepared in the background once it stayed 200 ms: a
  // click rings with its tail soon, which ends with the impulse.
  const auto ringsWithTail = [&](vst::TEffect* effect) {
    std::pair<double, double> heard{0.0, 0.0};
    IdleUntil([&] { return (heard = ring(effect)).first > 0.01; });
    EXPECT_GT(heard.first, 0.01);
    EXPECT_LT(heard.second, heard.first * 0.001);
  };
  ringsWithTail(mpEffect);
  vst::TEffect* second = SecondInstanceWith(Chunk());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(state(second, 0), 17640);
  EXPECT_EQ(std::string(fileText(second)), "hall.wav\n" + folder);
  PluginHost::SwitchOn(second, 44100.0f, 256);
  ringsWithTail(second);
  PluginHost::Dispatch(second, vst::kEffMainsChanged, 0, 0);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);

  // A loud note: what the shown meters read moves, the input high, the gain
  // reduced (32768 is none), the output on; on screen the input meter and
  // the gain meter light up.
  std::vector<int> input(4);
  std::vector<int> gain(4);
  ASSERT_EQ(chainRect(mpEffect, 1, input.data()), 1);
  ASSERT_EQ(chainRect(mpEffect, 2, gain.data()), 1);
  Settle();
  const std::vector<uint32_t> quietInput = Pixels(input.data());
  const std::vector<uint32_t> quietGain = Pixels(gain.data());
  EXPECT_EQ(meter(mpEffect, 1), 32768);
  PluginHost::TBlock block(256);
  PluginHost::TEventList note({PluginHost::Midi(0x90, 69, 127, 0)});
  Dispatch(vst::kEffProcessEvents, 0, 0, note.List());
  std::set<int> inputs;
  int least = 32768;
  int output = 0;
  bool lit = false;
  for (int round = 0; round < 40 && (inputs.size() < 3 || !lit); ++round) {
    for (int i = 0; i < 4; ++i) block.Process(mpEffect, 256);
    Settle();
    inputs.insert(meter(mpEffect, 0));
    least = std::min(least, meter(mpEffect, 1));
    output = std::max(output, meter(mpEffect, 2));
    lit = Pixels(input.data()) != quietInput && Pixels(gain.data()) != quietGain;
  }
  EXPECT_GE(inputs.size(), 3u);
  EXPECT_GT(*inputs.rbegin(), 10000);
  EXPECT_LT(least, 32768 * 9 / 10);
  EXPECT_GT(output, 0);
  EXPECT_TRUE(lit);
  WriteScreenshot("editor-compressor-playing");
  Dispatch(vst::kEffMainsChanged, 0, 0);
}

}  // namespace

}  // namespace velmora
