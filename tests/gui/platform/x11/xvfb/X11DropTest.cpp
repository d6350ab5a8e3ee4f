/*
 * Plays a drag source that sends XDND messages to a main window and checks the answers and what
 * reaches the application. The window asks for the URI list after an enter and again at the drop,
 * so the tests must serve it at both points before they wait for a reply. The application's side
 * is a set of global hooks that write into the fixture's record. Later tests put a view in front
 * of the application and send messages in the wrong order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "document/nodes/DocumentRoot.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/DropTarget.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora {
namespace {

using WindowTest::TTestWindow;
using X11Test::TX11Fixture;

class TDropDocument : public TDocumentRoot {
 public:
  TDropDocument() { UpdateElementName(); }
};

// The application's side: its verdict and what it was handed.
struct TDropApplication {
  bool mTakes = true;
  std::vector<std::string> mAsked;
  std::vector<std::string> mDropped;
  // Noted inside the hook, because the step may already be closed again when the test gets to
  // look.
  bool mStepOpenAtDrop = false;
  TPtr<TDropDocument> mpDocument{new TDropDocument()};
};
// The hooks are lambdas without captures, so they reach the running test's record through this
// pointer. It is valid from SetUp to TearDown.
TDropApplication* gApplication = nullptr;

std::string Joined(const TStringList& paths) {
  std::string text;
  // The bar stands between paths only, so a single path joins to itself.
  for (const TString& path : paths) text += (text.empty() ? "" : "|") + VelmoraTest::Utf8(path);
  return text;
}

class X11DropTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    gApplication = &mApplication;
    TWindowApplicationHooks& hooks = WindowApplicationHooks();
    // Saved before the first hook is replaced, so TearDown can put the whole set back.
    mSavedHooks = hooks;
    hooks.mpCanAcceptDrop = [](const TStringList& paths) {
      gApplication->mAsked.push_back(Joined(paths));
      return gApplication->mTakes;
    };
    hooks.mpPostProcessDroppedFiles = [](const TStringList& paths) {
      gApplication->mDropped.push_back(Joined(paths));
      gApplication->mStepOpenAtDrop = gApplication->mpDocument->IsManeuverOpen();
    };
    SetApplicationDocumentQuery([]() -> TDocumentRoot* { return gApplication->mpDocument.Get(); });
    mpMain = Make("main", nullptr, kMainWindowKind);
    ShowAndWait(mpMain);
    // Created last, when the window it talks to is already on the screen.
    mSource.emplace(*this);
  }
  void TearDown() override {
    // A skipped SetUp saved no hooks, so restoring here would overwrite the real ones with empty
    // ones.
    if (!HasDisplay()) return;
    WindowApplicationHooks() = mSavedHooks;
    SetApplicationDocumentQuery(nullptr);
    mSource.reset();
    gApplication = nullptr;
  }
  Window Target() const { return HandleOf(mpMain); }
  // A source is given only where a test speaks as another window than the one that entered.
  void Send(const char* type, long l1, long l2 = 0, long l3 = 0, long l4 = 0, Window source = 0) {
    mSource->Send(Target(), type, l1, l2, l3, l4, source);
  }
  // An enter message has room for three types, and unused places stay 0. The version goes into the
  // top byte of its item, so 5 is sent as 5 << 24.
  void Enter(const std::vector<const char*>& types, long version = 5) {
    long items[3] = {0, 0, 0};
    for (size_t index = 0; index < types.size() && index < 3; ++index) {
      items[index] = static_cast<long>(AtomNamed(types[index]));
    }
    Send("XdndEnter", version << 24, items[0], items[1], items[2]);
  }
  void Position() {
    // The point is packed as x in the upper half and y in the lower, here 50, 40.
    Send("XdndPosition", 0, (50 << 16) | 40, CurrentTime,
         static_cast<long>(AtomNamed("XdndActionCopy")));
  }
  // Answers the target's request for the list, as a drag source does;
  // false when none came.
  bool ServeList() { return mSource->ServeList(mUriList); }
  // The next message of the type to the source: {accepted, action}.
  std::pair<long, unsigned long> Reply(const char* type, int actionItem) {
    XEvent event;
    const Atom wanted = AtomNamed(type);
    WaitUntil([&] {
      while (XCheckTypedWindowEvent(XDisplay(), mSource->Window(), ClientMessage, &event)) {
        if (event.xclient.message_type == wanted) return true;
      }
      return false;
    });
    if (event.type != ClientMessage || event.xclient.message_type != wanted) return {-1, 0};
    EXPECT_EQ(static_cast<Window>(event.xclient.data.l[0]), Target());
    // Only the lowest bit says whether the drop is accepted; the other bits are masked off.
    return {event.xclient.data.l[1] & 1,
            static_cast<unsigned long>(event.xclient.data.l[actionItem])};
  }
  // True when no message of the type came meanwhile.
  bool NoReply(const char* type) {
    // Our own messages must have reached the server, and the window must have had time to answer,
    // before silence proves anything.
    XSync(XDisplay(), False);
    Settle();
    XEvent event;
    while (XCheckTypedWindowEvent(XDisplay(), mSource->Window(), ClientMessage, &event)) {
      if (event.xclient.message_type == AtomNamed(type)) return false;
    }
    return true;
  }

  TDropApplication mApplication;
  TWindowApplicationHooks mSavedHooks;
  TTestWindow* mpMain = nullptr;
  std::optional<X11Test::TXdndSource> mSource;
  // Three files in different spellings with a web address between them, which has to drop out
  // without splitting the list.
  std::string mUriList =
      "file:///tmp/take%201.wav\r\nhttp://example.com/no.wav\r\nfile:///tmp/two.xvmi\r\n"
      "file://localhost/tmp/three.flac\r\n";
};

TEST_F(X11DropTest, TheMainWindowIsAwareOfVersionFive) {
  EXPECT_EQ(Longs(Target(), "XdndAware"), (std::vector<long>{5}));
  // Made while there is a main window: no target.
  SetMainWindowHandle(reinterpret_cast<void*>(Target()));
  TTestWindow* editor = Make("later editor", nullptr, kFrameWindowKind);
  EXPECT_EQ(Impl(editor).DropTarget(), nullptr);
  EXPECT_NE(Impl(mpMain).DropTarget(), nullptr);
  SetMainWindowHandle(nullptr);
}

TEST_F(X11DropTest, ThreeFilesAreDroppedAsOneListInsideAnUndoStep) {
  // The second round opens a step beforehand, to show that the drop joins it and leaves it open.
  for (const bool stepOpen : {false, true}) {
    SCOPED_TRACE(stepOpen ? "a step is open" : "no step open");
    mApplication.mAsked.clear();
    mApplication.mDropped.clear();
    if (stepOpen) mApplication.mpDocument->BeginManeuver();
    // The list type is offered second, so the window has to look past the first type.
    Enter({"text/plain", "text/uri-list"});
    ASSERT_TRUE(ServeList());
    Position();
    EXPECT_EQ(Reply("XdndStatus", 4),
              std::make_pair(1L, static_cast<unsigned long>(AtomNamed("XdndActionCopy"))));
    Send("XdndDrop", 0, CurrentTime);
    // The drop makes the window ask again, and the finished message comes only after this second
    // answer.
    ASSERT_TRUE(ServeList());
    EXPECT_EQ(Reply("XdndFinished", 2),
              std::make_pair(1L, static_cast<unsigned long>(AtomNamed("XdndActionCopy"))));
    const std::string three = "/tmp/take 1.wav|/tmp/two.xvmi|/tmp/three.flac";
    // One entry for the whole drag: the application is asked once with all three paths, not once
    // for each file or again at the drop.
    EXPECT_EQ(mApplication.mAsked, (std::vector<std::string>{three}));
    EXPECT_EQ(mApplication.mDropped, (std::vector<std::string>{three}));
    EXPECT_TRUE(mApplication.mStepOpenAtDrop);
    // Opened only when none was open: the drop closes only its own.
    EXPECT_EQ(mApplication.mpDocument->IsManeuverOpen(), stepOpen);
    if (stepOpen) mApplication.mpDocument->EndManeuver();
  }
}

// A refused drag still gets both answers, with 0 for accepted and no action, so the source is not
// left waiting after its drop.
TEST_F(X11DropTest, TextOrRefusedFilesAreRefusedAndTheirDropDoesNothing) {
  struct TCase {
    const char* mName;
    std::vector<const char*> mTypes;
    bool mTakes;
    std::string mList;
  };
  for (const TCase& c :
       {TCase{"text only", {"text/plain", "UTF8_STRING"}, true, "file:///tmp/a\r\n"},
        TCase{"refused by the application", {"text/uri-list"}, false, "file:///tmp/a\r\n"},
        TCase{"no file among the uris", {"text/uri-list"}, true, "http://example.com/a\r\n"}}) {
    SCOPED_TRACE(c.mName);
    mApplication.mTakes = c.mTakes;
    mApplication.mDropped.clear();
    mUriList = c.mList;
    Enter(c.mTypes);
    // With only text on offer the window never asks for a list, so there is nothing to serve. The
    // std::string makes this a comparison of text rather than of pointers.
    if (c.mTypes[0] == std::string("text/uri-list")) ASSERT_TRUE(ServeList());
    Position();
    EXPECT_EQ(Reply("XdndStatus", 4), std::make_pair(0L, 0UL));
    Send("XdndDrop", 0, CurrentTime);
    EXPECT_EQ(Reply("XdndFinished", 2), std::make_pair(0L, 0UL));
    EXPECT_TRUE(mApplication.mDropped.empty());
  }
}

// Silence is the expected result throughout: a message that does not fit the state of the drag
// gets no answer, not even a refusal.
TEST_F(X11DropTest, MessagesOutOfOrderOrOfAnotherVersionAreIgnored) {
  // No enter yet.
  Position();
  EXPECT_TRUE(NoReply("XdndStatus"));
  Send("XdndDrop", 0, CurrentTime);
  EXPECT_TRUE(NoReply("XdndFinished"));
  // Version 4 and version 6.
  for (const long version : {4L, 6L}) {
    // An enter of another version starts no drag, so the position after it is treated as if no
    // enter had come.
    Enter({"text/uri-list"}, version);
    Position();
    EXPECT_TRUE(NoReply("XdndStatus")) << version;
  }
  // Another source than the one that entered; then a leave ends the drag.
  Enter({"text/uri-list"});
  ASSERT_TRUE(ServeList());
  // Never shown on the screen; only its id is needed, to name a different sender.
  const Window stranger = XCreateSimpleWindow(XDisplay(), Root(), 0, 0, 5, 5, 0, 0, 0);
  Send("XdndDrop", 0, CurrentTime, 0, 0, stranger);
  EXPECT_TRUE(NoReply("XdndFinished"));
  Send("XdndLeave", 0);
  // This one comes from the right source, but the leave has already ended the drag.
  Send("XdndDrop", 0, CurrentTime);
  EXPECT_TRUE(NoReply("XdndFinished"));
  EXPECT_TRUE(mApplication.mDropped.empty());
  XDestroyWindow(XDisplay(), stranger);
}

// A view of the window that takes files where the pointer is asks first:
// over it the drop is the view's, elsewhere the application's.
struct TDropView {
  std::vector<std::string> mAsked;
  std::vector<std::string> mDropped;
  bool mStepOpenAtDrop = false;
};
// Serves the view hook as gApplication serves the others. It points at a local of the test and is
// cleared before that goes away.
TDropView* gDropView = nullptr;

TEST_F(X11DropTest, AViewUnderThePointerTakesTheFilesBeforeTheApplication) {
  TDropView view;
  gDropView = &view;
  // The view covers the window's left 100 pixels.
  WindowApplicationHooks().mpViewTakesDroppedFiles =
      [](TWindow&, const TPoint& at, const TStringList& paths, bool drop) {
        // The point comes first, in the window's own coordinates, as in "40,25 /tmp/room.wav".
        const std::string text = std::to_string(at.mX) + "," + std::to_string(at.mY) + " " +
                                 Joined(paths);
        // False hands the files on to the application, both for the question and for the drop.
        if (at.mX >= 100) return false;
        // The same hook is called with drop false while the pointer moves and with drop true at
        // the release.
        if (drop) {
          gDropView->mDropped.push_back(text);
          gDropView->mStepOpenAtDrop = gApplication->mpDocument->IsManeuverOpen();
        } else {
          gDropView->mAsked.push_back(text);
        }
        return true;
      };
  mUriList = "file:///tmp/room.wav\r\n";
  Window child = 0;
  int left = 0;
  int top = 0;
  // Position messages carry screen coordinates, while the view is given the window's. The window's
  // origin on the screen is looked up once and added to each point sent.
  XTranslateCoordinates(XDisplay(), Target(), Root(), 0, 0, &left, &top, &child);
  const auto position = [&](int x, int y) {
    Send("XdndPosition", 0, ((left + x) << 16) | (top + y), CurrentTime,
         static_cast<long>(AtomNamed("XdndActionCopy")));
  };
  // Over the view: taken by it, whatever the application (asked once a
  // drag) says.
  mApplication.mTakes = false;
  Enter({"text/uri-list"});
  // Served once for the whole drag; the three positions that follow use the same list.
  ASSERT_TRUE(ServeList());
  position(30, 20);
  EXPECT_EQ(Reply("XdndStatus", 4).first, 1L);
  // Moved away: the application's verdict; back: the view's again.
  position(150, 20);
  EXPECT_EQ(Reply("XdndStatus", 4).first, 0L);
  position(40, 25);
  // The earlier refusal does not stick: each position is judged anew for the view.
  EXPECT_EQ(Reply("XdndStatus", 4).first, 1L);
  Send("XdndDrop", 0, CurrentTime);
  ASSERT_TRUE(ServeList());
  EXPECT_EQ(Reply("XdndFinished", 2).first, 1L);
  // The drop message carries no point, so the view gets the one from the last position, 40, 25.
  EXPECT_EQ(view.mDropped, (std::vector<std::string>{"40,25 /tmp/room.wav"}));
  EXPECT_TRUE(view.mStepOpenAtDrop);
  // The step that was open inside the view's hook was opened for this drop and is closed after it.
  EXPECT_FALSE(mApplication.mpDocument->IsManeuverOpen());
  // Three positions and a drop, yet a single question to the application.
  EXPECT_EQ(mApplication.mAsked, (std::vector<std::string>{"/tmp/room.wav"}));
  EXPECT_TRUE(mApplication.mDropped.empty());
  // Dropped beside the view: the application's.
  mApplication.mTakes = true;
  view.mDropped.clear();
  Enter({"text/uri-list"});
  ASSERT_TRUE(ServeList());
  // 300 is past the view's 100 pixels, so the hook returns false and the application, which now
  // agrees, takes the files.
  position(300, 20);
  EXPECT_EQ(Reply("XdndStatus", 4).first, 1L);
  Send("XdndDrop", 0, CurrentTime);
  ASSERT_TRUE(ServeList());
  EXPECT_EQ(Reply("XdndFinished", 2).first, 1L);
  EXPECT_TRUE(view.mDropped.empty());
  EXPECT_EQ(mApplication.mDropped, (std::vector<std::string>{"/tmp/room.wav"}));
  gDropView = nullptr;
}

}  // namespace
}  // namespace velmora
