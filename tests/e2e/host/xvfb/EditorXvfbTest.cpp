// First sight in a host: our own host loads the built module, opens its
// editor in a window of its own X connection and looks at what it shows;
// then the module with the tests' hooks takes real clicks and keys.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "gui/support/GoldenImage.h"
#include "support/TestEnvironment.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using PluginHost::HostCallback;
using PluginHost::TModule;

// The window sizes the plug-in asked the resizing host for.
std::vector<std::pair<int, int>> gRequestedSizes;

// A host that resizes its window when the plug-in asks, as most do.
vst::TIntPtr ResizingHostCallback(vst::TEffect* effect, int32_t opcode, int32_t index,
                                  vst::TIntPtr value, void* ptr, float opt) {
  if (opcode == vst::kHostCanDo && ptr && std::string(static_cast<char*>(ptr)) == "sizeWindow") {
    return 1;
  }
  if (opcode == vst::kHostSizeWindow) {
    gRequestedSizes.emplace_back(index, int(value));
    return 1;
  }
  return HostCallback(effect, opcode, index, value, ptr, opt);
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
    mHost = XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 20, 20, 1400, 800, 0, 0,
                                0x000000);
    XStoreName(mpDisplay, mHost, "Host");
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
  // Until the editor drew its frame over the host's black.
  bool IdleUntilDrawn() {
    return IdleUntil([&] { return Pixel(0, 0) != 0u && Pixel(0, 0) == Pixel(1, 1) && Pixel(300, 80) != 0u; });
  }
  void WriteScreenshot(const std::string& name, int width = 1320, int height = 720) {
    XImage* image = XGetImage(mpDisplay, mHost, 0, 0, width, height, AllPlanes, ZPixmap);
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
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
    EXPECT_EQ(EditorRect(), (std::pair<int, int>{1320, 720}));
    const Window editor = EditorWindow();
    ASSERT_NE(editor, 0u);
    EXPECT_TRUE(IdleUntil([&] { return IsMapped(editor); }));
    EXPECT_TRUE(IdleUntilDrawn()) << std::hex << Pixel(0, 0) << " " << Pixel(1, 1) << " "
                                  << Pixel(300, 80);
    // Two outlines of one colour, the panels inside another.
    EXPECT_EQ(Pixel(0, 0), Pixel(1, 1));
    EXPECT_EQ(Pixel(0, 0), Pixel(1319, 719));
    EXPECT_NE(Pixel(0, 0), Pixel(660, 400));
    if (round == 0) WriteScreenshot("editor-full");
    Dispatch(vst::kEffEditClose);
    XSync(mpDisplay, False);
    EXPECT_EQ(EditorWindow(), 0u);
  }
}

// The module with the tests' hooks: a left click toggles the instrument's
// monophonic switch (EditorTestHooks.cpp); the instance's messages go to a
// sink the test reads.
class EditorHooksXvfbTest : public EditorXvfbTest {
 protected:
  using TEffectQuery = int (*)(vst::TEffect*);

  const char* ModulePath() const override { return VELMORA_TEST_HOOKS_PLUGIN_PATH; }
  vst::THostCallback Host() const override { return ResizingHostCallback; }

  void SetUp() override {
    EditorXvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mpInstallSink = Hook<TEffectQuery>("VelmoraTestHooksInstallSink");
    mpTakeMessages = Hook<const char* (*)()>("VelmoraTestHooksTakeMessages");
    mpMonophonic = Hook<TEffectQuery>("VelmoraTestHooksMonophonic");
    mpUndoSteps = Hook<TEffectQuery>("VelmoraTestHooksUndoSteps");
    mpCurrentClipboard = Hook<TEffectQuery>("VelmoraTestHooksCurrentClipboard");
    mpSwitchRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksSwitchRect");
    mpGlideText = Hook<const char* (*)(vst::TEffect*)>("VelmoraTestHooksGlideText");
    mpAddKeyzone = Hook<int (*)(vst::TEffect*, int, int)>("VelmoraTestHooksAddKeyzone");
    mpKeyzoneEnd = Hook<int (*)(vst::TEffect*, int)>("VelmoraTestHooksKeyzoneEnd");
    mpUndoName = Hook<const char* (*)(vst::TEffect*)>("VelmoraTestHooksUndoName");
    mpKeyzonesRect = Hook<int (*)(vst::TEffect*, int, int*)>("VelmoraTestHooksKeyzonesRect");
    gRequestedSizes.clear();
    mCompactRect = EditorRect();
    ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
    ASSERT_TRUE(IdleUntilDrawn());
    ASSERT_EQ(mpInstallSink(mpEffect), 1);
    mpTakeMessages();
  }

  template <typename TFunction>
  TFunction Hook(const char* name) {
    auto function = reinterpret_cast<TFunction>(dlsym(mpModule->mpHandle, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }

  // A left click at the host window's point, through the server's input.
  void Click(int x, int y) {
    XWindowAttributes host{};
    XGetWindowAttributes(mpDisplay, mHost, &host);
    XTestFakeMotionEvent(mpDisplay, DefaultScreen(mpDisplay), host.x + x, host.y + y, CurrentTime);
    XTestFakeButtonEvent(mpDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(mpDisplay, 1, False, CurrentTime);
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
      XSync(mpDisplay, False);
      IdleUntil([] { return false; }, std::chrono::milliseconds(30));
    }
    XTestFakeButtonEvent(mpDisplay, 1, False, CurrentTime);
    XSync(mpDisplay, False);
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
  }
  // Presses and releases the key with the modifier held.
  void PressKey(KeySym modifier, KeySym key) {
    const KeyCode held = XKeysymToKeycode(mpDisplay, modifier);
    const KeyCode pressed = XKeysymToKeycode(mpDisplay, key);
    XTestFakeKeyEvent(mpDisplay, held, True, CurrentTime);
    XTestFakeKeyEvent(mpDisplay, pressed, True, CurrentTime);
    XTestFakeKeyEvent(mpDisplay, pressed, False, CurrentTime);
    XTestFakeKeyEvent(mpDisplay, held, False, CurrentTime);
    XSync(mpDisplay, False);
  }
  // The sink's lines since the last call, "kind: text" each.
  std::vector<std::string> Messages() {
    std::vector<std::string> lines;
    std::string all = mpTakeMessages();
    for (size_t start = 0, end = 0; (end = all.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(all.substr(start, end - start));
    }
    return lines;
  }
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
  TEffectQuery mpCurrentClipboard = nullptr;
  int (*mpSwitchRect)(vst::TEffect*, int, int*) = nullptr;
  const char* (*mpGlideText)(vst::TEffect*) = nullptr;
  int (*mpAddKeyzone)(vst::TEffect*, int, int) = nullptr;
  int (*mpKeyzoneEnd)(vst::TEffect*, int) = nullptr;
  const char* (*mpUndoName)(vst::TEffect*) = nullptr;
  int (*mpKeyzonesRect)(vst::TEffect*, int, int*) = nullptr;
  std::pair<int, int> mCompactRect;
};

// A real click on "Mono" sets the switch as one undo step and opens the
// glide box, and the state chunk carries it into a second instance.
TEST_F(EditorHooksXvfbTest, AClickSetsMonophonicAsOneStepAndTheChunkCarriesIt) {
  // A new instance opens compact, its window a mapped child of the host's.
  EXPECT_LT(mCompactRect.second, 200);
  EXPECT_GE(mCompactRect.first, 800);
  EXPECT_TRUE(IsMapped(EditorWindow()));
  WriteScreenshot("editor-compact", mCompactRect.first, mCompactRect.second);
  ASSERT_EQ(mpMonophonic(mpEffect), 0);
  EXPECT_EQ(std::string(mpGlideText(mpEffect)), "Off (disabled)");
  const int steps = mpUndoSteps(mpEffect);
  ClickMono();
  ASSERT_TRUE(IdleUntil([&] { return mpMonophonic(mpEffect) == 1; }));
  EXPECT_EQ(mpUndoSteps(mpEffect), steps + 1);
  EXPECT_EQ(std::string(mpGlideText(mpEffect)), "Off");

  void* data = nullptr;
  const vst::TIntPtr size = Dispatch(vst::kEffGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
  vst::TEffect* second = mpModule->mpMain(HostCallback);
  ASSERT_NE(second, nullptr);
  const auto dispatchSecond = [second](int32_t opcode, vst::TIntPtr value = 0,
                                       void* ptr = nullptr) {
    return second->mDispatcher(second, opcode, 0, value, ptr, 0.0f);
  };
  dispatchSecond(vst::kEffOpen);
  EXPECT_EQ(mpMonophonic(second), 0);
  dispatchSecond(vst::kEffSetChunk, size, chunk.data());
  EXPECT_EQ(mpMonophonic(second), 1);

  // After undo the chunk has mono off again.
  // Until the keyboard handler took the editor as its target: the keys it
  // buffered before are dropped.
  FocusEditor();
  bool undone = false;
  for (int attempt = 0; attempt < 20 && !undone; ++attempt) {
    PressKey(XK_Control_L, XK_z);
    undone = IdleUntil([&] { return mpMonophonic(mpEffect) == 0; },
                       std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(undone);
  const vst::TIntPtr undoneSize = Dispatch(vst::kEffGetChunk, 0, 0, &data);
  ASSERT_GT(undoneSize, 0);
  std::vector<char> undoneChunk(static_cast<char*>(data), static_cast<char*>(data) + undoneSize);
  dispatchSecond(vst::kEffSetChunk, undoneSize, undoneChunk.data());
  EXPECT_EQ(mpMonophonic(second), 0);
  dispatchSecond(vst::kEffClose);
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
    second->mDispatcher(second, vst::kEffSetChunk, 0, vst::TIntPtr(chunk.size()), chunk.data(), 0.0f);
  };
  second->mDispatcher(second, vst::kEffOpen, 0, 0, nullptr, 0.0f);
  load(chunkOf());
  EXPECT_EQ(mpKeyzoneEnd(second, 0), 71);

  FocusEditor();
  bool undone = false;
  for (int attempt = 0; attempt < 20 && !undone; ++attempt) {
    PressKey(XK_Control_L, XK_z);
    undone = IdleUntil([&] { return mpKeyzoneEnd(mpEffect, 0) == 59; },
                       std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(undone);
  load(chunkOf());
  EXPECT_EQ(mpKeyzoneEnd(second, 0), 59);
  second->mDispatcher(second, vst::kEffClose, 0, 0, nullptr, 0.0f);
}

// "Editor" asks the host for the full size and back for the compact one.
TEST_F(EditorHooksXvfbTest, TheEditorSwitchAsksTheHostForTheFullSize) {
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return !gRequestedSizes.empty(); }));
  EXPECT_EQ(gRequestedSizes.back(), (std::pair<int, int>{1320, 720}));
  EXPECT_EQ(EditorRect(), (std::pair<int, int>{1320, 720}));
  XSync(mpDisplay, False);
  EXPECT_TRUE(IdleUntil([&] { return Pixel(660, 400) != 0u && Pixel(1319, 719) == Pixel(0, 0); }));
  WriteScreenshot("editor-full-after-switch");
  ClickSwitch(1);
  ASSERT_TRUE(IdleUntil([&] { return gRequestedSizes.size() == 2; }));
  EXPECT_EQ(gRequestedSizes.back(), mCompactRect);
  EXPECT_EQ(EditorRect(), mCompactRect);
}

// Real keys in the editor reach the Global commands: Undo and Redo say
// once per press that there is nothing, or take one step; Alt with a digit
// picks a clipboard; the releases do nothing of their own.
TEST_F(EditorHooksXvfbTest, RealKeysReachTheGlobalCommands) {
  FocusEditor();
  // Alt+2 until the keyboard handler took the editor as its target: the
  // keys it buffered before are dropped.
  ASSERT_EQ(mpCurrentClipboard(mpEffect), 0);
  bool selected = false;
  for (int attempt = 0; attempt < 20 && !selected; ++attempt) {
    PressKey(XK_Alt_L, XK_2);
    selected = IdleUntil([&] { return mpCurrentClipboard(mpEffect) == 1; },
                         std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(selected);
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

}  // namespace

}  // namespace velmora
