/*
 * Drives the drag source through the XDND exchange and plays the receiving window by hand. A move
 * over the target sends enter and position, the target's status answer decides whether a drop is
 * allowed, and a drop is followed by the reading of the list and a finished message. The answers
 * are sent explicitly, so each test controls when the source may go on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "X11TestSupport.h"
#include "gui/platform/x11/DragSource.h"
#include "gui/platform/x11/DropTarget.h"
#include "support/TestText.h"

namespace velmora {
namespace {

using X11Test::TX11Fixture;
using X11Test::TXdndTarget;

TStringList SourcePaths() {
  TStringList paths;
  // The names hold what needs escaping: spaces, a letter of two UTF-8 bytes and a bare percent
  // sign.
  paths.Append(VelmoraTest::Text("/tmp/drums/Kick 1.wav"));
  paths.Append(VelmoraTest::Text("/tmp/Pad \xC3\xBC%.wav"));
  return paths;
}

std::string Joined(const TStringList& paths) {
  std::string text;
  // The bar ends each path, so two lists with different breaks between paths do not join to the
  // same text.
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
    // Built only once a display is known to exist, which is why the member is optional.
    mTarget.emplace(*this, 600, 400, 100, 100);
  }

  unsigned long Source() const { return HandleOf(mpWindow); }

  WindowTest::TTestWindow* mpWindow = nullptr;
  std::optional<TXdndTarget> mTarget;
};

TEST_F(X11DragSourceTest, AnAcceptingProgramGetsTheFilesAsUris) {
  TX11DragSource source(Source(), SourcePaths());
  source.Move(650, 450);
  const TXdndTarget::TMessage enter = mTarget->Next();
  EXPECT_EQ(enter.mType, "XdndEnter");
  EXPECT_EQ(static_cast<unsigned long>(enter.mItems[0]), Source());
  // The protocol version sits in the top byte of this item.
  EXPECT_EQ(enter.mItems[1] >> 24, 5);
  EXPECT_EQ(static_cast<unsigned long>(enter.mItems[2]), AtomNamed("text/uri-list"));
  TXdndTarget::TMessage position = mTarget->Next();
  EXPECT_EQ(position.mType, "XdndPosition");
  // Both coordinates are packed into one item, x in the upper half and y in the low 16 bits.
  EXPECT_EQ(position.mItems[2], (650L << 16) | 450);
  EXPECT_EQ(source.Target(), mTarget->Window());

  // No new position before the target answered the last.
  source.Move(660, 455);
  // An empty type means that no message came.
  EXPECT_EQ(mTarget->Next().mType, "");
  mTarget->Answer(Source(), "XdndStatus", true);
  ASSERT_TRUE(WaitUntil([&] { return source.IsAccepted(); }));
  // The move to 660, 455 was held back, and the status answer releases it without another call of
  // Move.
  position = mTarget->Next();
  EXPECT_EQ(position.mType, "XdndPosition");
  EXPECT_EQ(position.mItems[2], (660L << 16) | 455);
  mTarget->Answer(Source(), "XdndStatus", true);

  ASSERT_TRUE(source.Drop());
  EXPECT_EQ(mTarget->Next().mType, "XdndDrop");
  const std::string uris = mTarget->ReadUriList();
  EXPECT_EQ(uris, "file:///tmp/drums/Kick%201.wav\r\nfile:///tmp/Pad%20%C3%BC%25.wav\r\n");
  // The drop target's reading gives the paths back.
  EXPECT_EQ(Joined(DroppedFilePaths(uris)), Joined(SourcePaths()));
  // A successful Drop only starts the transfer. The source is finished when the target says so.
  EXPECT_FALSE(source.IsFinished());
  mTarget->Answer(Source(), "XdndFinished", true);
  EXPECT_TRUE(WaitUntil([&] { return source.IsFinished(); }));
}

TEST_F(X11DragSourceTest, LeavingOrARefusalDropsNothing) {
  {
    TX11DragSource source(Source(), SourcePaths());
    source.Move(650, 450);
    EXPECT_EQ(mTarget->Next().mType, "XdndEnter");
    EXPECT_EQ(mTarget->Next().mType, "XdndPosition");
    mTarget->Answer(Source(), "XdndStatus", false);
    // A refusal leaves the source unaccepted as it was before, so there is no change to wait for.
    Settle();
    // Refused: the release tells the target that the drag left.
    EXPECT_FALSE(source.Drop());
    EXPECT_EQ(mTarget->Next().mType, "XdndLeave");
  }
  // The source is destroyed by now and must not have sent a second leave.
  EXPECT_EQ(mTarget->Next().mType, "");
  {
    TX11DragSource source(Source(), SourcePaths());
    source.Move(650, 450);
    EXPECT_EQ(mTarget->Next().mType, "XdndEnter");
    EXPECT_EQ(mTarget->Next().mType, "XdndPosition");
    mTarget->Answer(Source(), "XdndStatus", true);
    ASSERT_TRUE(WaitUntil([&] { return source.IsAccepted(); }));
    // Over no aware window (the root, our own window) the drag leaves.
    source.Move(590, 390);
    EXPECT_EQ(mTarget->Next().mType, "XdndLeave");
    EXPECT_EQ(source.Target(), 0u);
    const TPoint own = ScreenOriginOf(mpWindow);
    source.Move(own.mX + 5, own.mY + 5);
    EXPECT_EQ(source.Target(), 0u);
    // Without a target there is nobody to tell, so the release sends nothing, as the check after
    // the block shows.
    EXPECT_FALSE(source.Drop());
  }
  EXPECT_EQ(mTarget->Next().mType, "");
}

// Letters, the slash and - _ . ~ stay as they are, while # and ? would end the path of a URI and
// become %23 and %3F. An empty list gives no line at all.
TEST(FileUriListTest, PathsBecomeEscapedFileUris) {
  TStringList paths;
  EXPECT_EQ(FileUriList(paths), "");
  paths.Append(VelmoraTest::Text("/a-b_c.d~e/f#g?h"));
  EXPECT_EQ(FileUriList(paths), "file:///a-b_c.d~e/f%23g%3Fh\r\n");
}

}  // namespace
}  // namespace velmora
