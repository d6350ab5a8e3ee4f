#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "X11TestSupport.h"
#include "gui/platform/x11/DragSource.h"
#include "gui/platform/x11/DropTarget.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora {
namespace {

using X11Test::TX11Fixture;

TStringList SourcePaths() {
  TStringList paths;
  paths.Append(VelmoraTest::Text("/tmp/drums/Kick 1.wav"));
  paths.Append(VelmoraTest::Text("/tmp/Pad \xC3\xBC%.wav"));
  return paths;
}

std::string Joined(const TStringList& paths) {
  std::string text;
  for (const TString& path : paths) text += VelmoraTest::Utf8(path) + "|";
  return text;
}

// Files dragged out of a window of ours onto another program's window: the
// test's connection plays that program, an XDND-aware window at (600, 400).
class X11DragSourceTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpWindow = Make("source", nullptr, kMainWindowKind);
    ShowAndWait(mpWindow);
    mTarget = XCreateSimpleWindow(XDisplay(), Root(), 600, 400, 100, 100, 0, 0, 0);
    const long version = 5;
    XChangeProperty(XDisplay(), mTarget, AtomNamed("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapRaised(XDisplay(), mTarget);
    ASSERT_TRUE(WaitViewable(mTarget));
  }
  void TearDown() override {
    if (mTarget) XDestroyWindow(XDisplay(), mTarget);
    if (HasDisplay()) XSync(XDisplay(), False);
  }

  // The next client message our target got, after everything was handled.
  std::optional<XClientMessageEvent> NextMessage() {
    XEvent event{};
    for (int round = 0; round < 50; ++round) {
      Settle();
      if (XCheckTypedWindowEvent(XDisplay(), mTarget, ClientMessage, &event)) return event.xclient;
    }
    return std::nullopt;
  }
  std::string TypeOf(const XClientMessageEvent& message) {
    char* name = XGetAtomName(XDisplay(), message.message_type);
    const std::string type = name ? name : "";
    if (name) XFree(name);
    return type;
  }
  // The target's answer to the source: a status or the end of the drop.
  void Answer(const char* type, bool accepted) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = HandleOf(mpWindow);
    event.xclient.message_type = AtomNamed(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(mTarget);
    event.xclient.data.l[1] = accepted ? 1 : 0;
    event.xclient.data.l[std::string(type) == "XdndStatus" ? 4 : 2] =
        accepted ? long(AtomNamed("XdndActionCopy")) : 0;
    XSendEvent(XDisplay(), HandleOf(mpWindow), False, NoEventMask, &event);
    XSync(XDisplay(), False);
  }
  // The dragged files as the target reads them from the selection.
  std::string ReadUriList() {
    const unsigned long property = AtomNamed("VELMORA_DROP");
    XConvertSelection(XDisplay(), AtomNamed("XdndSelection"), AtomNamed("text/uri-list"),
                      property, mTarget, CurrentTime);
    XEvent event{};
    for (int round = 0; round < 50; ++round) {
      Settle();
      if (!XCheckTypedWindowEvent(XDisplay(), mTarget, SelectionNotify, &event)) continue;
      if (event.xselection.property == None) return "(refused)";
      return Text(mTarget, "VELMORA_DROP");
    }
    return "(no answer)";
  }

  WindowTest::TTestWindow* mpWindow = nullptr;
  unsigned long mTarget = 0;
};

TEST_F(X11DragSourceTest, AnAcceptingProgramGetsTheFilesAsUris) {
  TX11DragSource source(HandleOf(mpWindow), SourcePaths());
  source.Move(650, 450);
  auto enter = NextMessage();
  ASSERT_TRUE(enter);
  EXPECT_EQ(TypeOf(*enter), "XdndEnter");
  EXPECT_EQ(static_cast<unsigned long>(enter->data.l[0]), HandleOf(mpWindow));
  EXPECT_EQ(enter->data.l[1] >> 24, 5);
  EXPECT_EQ(static_cast<unsigned long>(enter->data.l[2]), AtomNamed("text/uri-list"));
  auto position = NextMessage();
  ASSERT_TRUE(position);
  EXPECT_EQ(TypeOf(*position), "XdndPosition");
  EXPECT_EQ(position->data.l[2], (650L << 16) | 450);
  EXPECT_EQ(source.Target(), mTarget);

  // No new position before the target answered the last.
  source.Move(660, 455);
  EXPECT_FALSE(NextMessage());
  Answer("XdndStatus", true);
  ASSERT_TRUE(WaitUntil([&] { return source.IsAccepted(); }));
  position = NextMessage();
  ASSERT_TRUE(position);
  EXPECT_EQ(TypeOf(*position), "XdndPosition");
  EXPECT_EQ(position->data.l[2], (660L << 16) | 455);
  Answer("XdndStatus", true);

  ASSERT_TRUE(source.Drop());
  auto drop = NextMessage();
  ASSERT_TRUE(drop);
  EXPECT_EQ(TypeOf(*drop), "XdndDrop");
  const std::string uris = ReadUriList();
  EXPECT_EQ(uris, "file:///tmp/drums/Kick%201.wav\r\nfile:///tmp/Pad%20%C3%BC%25.wav\r\n");
  // The drop target's reading gives the paths back.
  EXPECT_EQ(Joined(DroppedFilePaths(uris)), Joined(SourcePaths()));
  EXPECT_FALSE(source.IsFinished());
  Answer("XdndFinished", true);
  EXPECT_TRUE(WaitUntil([&] { return source.IsFinished(); }));
}

TEST_F(X11DragSourceTest, LeavingOrARefusalDropsNothing) {
  {
    TX11DragSource source(HandleOf(mpWindow), SourcePaths());
    source.Move(650, 450);
    ASSERT_TRUE(NextMessage());  // enter
    ASSERT_TRUE(NextMessage());  // position
    Answer("XdndStatus", false);
    Settle();
    // Refused: the release tells the target that the drag left.
    EXPECT_FALSE(source.Drop());
    auto leave = NextMessage();
    ASSERT_TRUE(leave);
    EXPECT_EQ(TypeOf(*leave), "XdndLeave");
  }
  EXPECT_FALSE(NextMessage());
  {
    TX11DragSource source(HandleOf(mpWindow), SourcePaths());
    source.Move(650, 450);
    ASSERT_TRUE(NextMessage());
    ASSERT_TRUE(NextMessage());
    Answer("XdndStatus", true);
    ASSERT_TRUE(WaitUntil([&] { return source.IsAccepted(); }));
    // Over no aware window (the root, our own window) the drag leaves.
    source.Move(590, 390);
    auto leave = NextMessage();
    ASSERT_TRUE(leave);
    EXPECT_EQ(TypeOf(*leave), "XdndLeave");
    EXPECT_EQ(source.Target(), 0u);
    const TPoint own = ScreenOriginOf(mpWindow);
    source.Move(own.mX + 5, own.mY + 5);
    EXPECT_EQ(source.Target(), 0u);
    EXPECT_FALSE(source.Drop());
  }
  EXPECT_FALSE(NextMessage());
}

TEST(FileUriListTest, PathsBecomeEscapedFileUris) {
  TStringList paths;
  EXPECT_EQ(FileUriList(paths), "");
  paths.Append(VelmoraTest::Text("/a-b_c.d~e/f#g?h"));
  EXPECT_EQ(FileUriList(paths), "file:///a-b_c.d~e/f%23g%3Fh\r\n");
}

}  // namespace
}  // namespace velmora
