#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/WindowImplX11.h"

struct _XDisplay;

namespace velmora {

namespace X11Test {

// One plug-in instance in the GUI role with its queue, the window tests'
// platform (memory surfaces, presentations logged), the X11 windows and a
// keyboard handler; and a second X connection of its own that plays the
// user, the window manager and other clients. Skips without a display.
class TX11Fixture {
 public:
  TX11Fixture();
  ~TX11Fixture();

  bool HasDisplay() const { return mpDisplay != nullptr; }
  // The test's own connection (a Display*).
  ::_XDisplay* XDisplay() const { return mpDisplay; }
  unsigned long Root() const;

  // Processes our events until the condition holds, at most about two
  // seconds of waiting for the server; the result tells whether it held.
  bool WaitUntil(const std::function<bool()>& condition);
  // Lets the server and us handle everything sent so far.
  void Settle();

  WindowTest::TTestWindow* Make(const std::string& name, TWindow* parent, TWindowKind kind);
  // Waits until the native window is mapped and viewable.
  bool WaitViewable(unsigned long handle);
  // Shows the window with activation and waits until it is mapped.
  void ShowAndWait(TWindow* window, bool activate = true);
  static unsigned long HandleOf(const TWindow* window);
  // Where the window's client (0, 0) lies on the screen.
  TPoint ScreenOriginOf(const TWindow* window) const;
  static TX11WindowImpl& Impl(const TWindow* window);

  // Real input through XTest.
  void Key(int xKeyCode, bool press);
  // The key code that types the key symbol (XK_Return ...).
  int KeyCodeOfSymbol(unsigned long keysym) const;
  void Button(int button, bool press);
  void MovePointer(int x, int y);
  // The pointer onto a client point of the window given in logical pixels.
  void MovePointerInto(const TWindow* window, const TPoint& point);
  // The pointer on the screen as the server has it; the buttons held (the
  // X state mask) go to `mask` when given.
  TPoint PointerOnScreen(unsigned int* mask = nullptr) const;
  // Runs a command line of the X tools (setxkbmap ...) against the display.
  static bool RunTool(const std::string& arguments);

  WindowTest::TWindowLog TakeLog();

  // ---- what the test's connection reads and sends
  unsigned long AtomNamed(const char* name) const;
  // A property of 32-bit items, empty when missing.
  std::vector<long> Longs(unsigned long window, const char* name) const;
  // A property of 8-bit items as text.
  std::string Text(unsigned long window, const char* name) const;
  std::string ClassOf(unsigned long window) const;
  unsigned long ParentOf(unsigned long window) const;
  unsigned long Focus() const;
  // A client message to the window whose first item is an atom.
  void SendMessage(unsigned long window, const char* type, const char* first);
  void Click(int x, int y, int button = 1);
  // A click at the screen point whose move, press and release are each
  // handled before the next: `pump` runs after each (Settle when empty).
  void ClickOnScreen(const TPoint& screen, const std::function<void()>& pump = {}, int button = 1);
  // An override-redirect window of the colour over the screen rectangle,
  // shown and destroyed again, so that what it covered is exposed; false
  // when it never showed.
  bool FlashCover(const TRect& screen, unsigned long color = 0);
  // One pixel of the window as the server shows it.
  unsigned long WindowPixel(const TWindow* window, int x, int y) const;

  TTestPluginInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  WindowTest::TWindowLog mLog;
  std::unique_ptr<WindowTest::TTestWindowPlatform> mpPlatform;
  std::vector<TPtr<TWindow>> mRoots;

 private:
  void SyncProduct() const;
  ::_XDisplay* mpDisplay = nullptr;
};

// The drag source's side of XDND on the fixture's connection: a window of
// its own owns "XdndSelection" and serves the target's requests with a
// "text/uri-list".
class TXdndSource {
 public:
  explicit TXdndSource(TX11Fixture& fixture);
  ~TXdndSource();
  TXdndSource(const TXdndSource&) = delete;
  TXdndSource& operator=(const TXdndSource&) = delete;

  unsigned long Window() const { return mWindow; }
  // A client message of the type to the target with the items; item 0
  // names the source (`source` when given), then everything is handled.
  void Send(unsigned long target, const char* type, long l1, long l2 = 0, long l3 = 0,
            long l4 = 0, unsigned long source = 0);
  // Answers the target's next request for the list; false when none came.
  bool ServeList(const std::string& uris);

 private:
  TX11Fixture& mFixture;
  unsigned long mWindow = 0;
};

// The target's side of XDND on the fixture's connection: an XDND-aware
// window of its own, mapped at the screen rectangle, that reads what a
// source of ours sends and answers it.
class TXdndTarget {
 public:
  TXdndTarget(TX11Fixture& fixture, int x, int y, int width, int height);
  ~TXdndTarget();
  TXdndTarget(const TXdndTarget&) = delete;
  TXdndTarget& operator=(const TXdndTarget&) = delete;

  unsigned long Window() const { return mWindow; }
  // The next client message to the window once everything sent so far was
  // handled: its type ("XdndEnter" ...) and items; an empty type for none.
  struct TMessage {
    std::string mType;
    long mItems[5] = {};
  };
  TMessage Next();
  // A status (accepted or refused) or the end of a drop, to the source.
  void Answer(unsigned long source, const char* type, bool accepted);
  // The dragged files as the selection gives them ("(refused)" or
  // "(no answer)" otherwise).
  std::string ReadUriList();

 private:
  TX11Fixture& mFixture;
  unsigned long mWindow = 0;
};

// The log's text so far.
std::string LogText();
size_t Occurrences(const std::string& text, const std::string& part);

}  // namespace X11Test

}  // namespace velmora
