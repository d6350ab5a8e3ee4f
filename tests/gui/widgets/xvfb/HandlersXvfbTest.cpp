/*
 * Real X input is sent to a window that runs on the widgets' handlers, while time comes from a
 * test clock that Frame(ms) moves on. That makes tooltip delays, button and key repeats and the
 * repair of lost releases exact to the millisecond. Probe views write what reaches them into
 * mViewLog, and the tests compare those lines. Other tests drag content into a second window or
 * into a foreign XDND window and check the messages, cursors and drop. Most of them follow one
 * order: add the views, call Show, which also empties the log, then send input and run a frame so
 * that it is handled.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/DragImages.h"
#include "gui/widgets/HandlersTestSupport.h"
#include "gui/widgets/ToolTip.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

using HandlersTest::TCopyableContent;
using HandlersTest::TDropTarget;
using HandlersTest::TestNow;
using HandlersTest::TKeyFrame;
using HandlersTest::TSwallowingRoot;
using HandlersTest::TValueDocument;
using ViewsTest::TLog;
using ViewsTest::TProbeView;
using WidgetsXvfbTest::TWidgetsWindowFixture;

// X key codes of the server's evdev keyboard.
constexpr int kXKeyEscape = 9;
// X key codes are the evdev codes plus 8, so left Control, 29, is 37 here. They stand for physical
// keys and stay valid when a test changes the keyboard layout.
constexpr int kXKeyControl = 37;
constexpr int kXKeyA = 38;
constexpr int kXKeyShift = 50;

// Starts a drag of a copyable content with a text image once the press
// moved past the threshold.
class TDragSource : public TProbeView {
 public:
  using TProbe::TProbe;
  bool WantsMouseCapture(int32_t, int32_t, int32_t) override { return true; }
  bool OnMouseDrag(int32_t x, int32_t y, int32_t) override {
    // Each further motion of the held pointer comes through here as well, so a running drag must
    // not be given new content.
    if (IsDragging() || !DragThresholdPassed(x, y)) return true;
    TDragContent::TDragImages images;
    // The point is where the pointer sits within the image: the image's top left corner lies 12
    // pixels left of the pointer and 8 above it.
    images.Append(TDragContent::TDragImage(
        TPtr<TView>(new TDefaultDragImage(TString(u"Soft Pad.xvmi"))), TPoint{12, 8}));
    SetDragContent(new TCopyableContent(this, images));
    return true;
  }
};

// Starts a drag of two files once the press moved past the threshold.
class TFileDragSource : public TProbeView {
 public:
  using TProbe::TProbe;
  bool WantsMouseCapture(int32_t, int32_t, int32_t) override { return true; }
  bool OnMouseDrag(int32_t x, int32_t y, int32_t) override {
    if (IsDragging() || !DragThresholdPassed(x, y)) return true;
    TList<TString> files;
    // The space in the name makes the URI list show its escaping, as %20.
    files.Append(TString(u"/tmp/Kick 1.wav"));
    files.Append(TString(u"/tmp/Snare.wav"));
    SetDragContent(new TFileDragContent(this, files, {}));
    return true;
  }
};

// A target that lights up while a drag is over it.
class TLitTarget : public TDropTarget {
 public:
  using TDropTarget::TDropTarget;
  void OnDragEnter(int32_t x, int32_t y, TDragContent* content) override {
    TDropTarget::OnDragEnter(x, y, content);
    mSetup.mColor = TColor(70, 100, 150);
    Invalidate();
  }
};

// A main window of 320 x 120 at (100, 100) on the widgets' handlers, with
// the real pointer and keyboard, the test's clock and a document.
class HandlersXvfbTest : public TWidgetsWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpDocument = new TValueDocument();
    StartWindow(TSurfaceSize{320, 120}, mpDocument.Get(), "handlers-");
  }
  // The X server keeps pressed keys and buttons between tests, so whatever a failed test may have
  // left held is released here. A running drag is cancelled while the window still exists.
  void TearDown() override {
    if (!HasDisplay()) return;
    if (IsDragging()) CancelDrag();
    ReleaseMouseCapture(0, 0, 0);
    for (const int key : {kXKeyControl, kXKeyShift, kXKeyA, kXKeyEscape}) Key(key, false);
    Button(1, false);
    StopWindow();
  }
  // Shows the window with the focus, the pointer in its bottom right.
  void Show() {
    ShowWithPointerAt(TPoint{310, 110});
    mViewLog.clear();
  }
  // What the server sent us meanwhile is lost.
  void DropPendingEvents() {
    // The first call makes the server work through what was sent on the test's connection, so the
    // resulting events are already on their way. The second waits for them on the application's
    // connection and throws its whole queue away. The other way round, a release could still
    // arrive after the queue was emptied.
    XSync(XDisplay(), False);
    XSync(static_cast<Display*>(X11::NativeDisplay()), True);
  }
  // Just the lines of the probe named "v" are returned, but the whole log is emptied, so lines of
  // the frame and other views are lost with each call.
  TLog TakeViewLog() {
    TLog log;
    for (const std::string& line : mViewLog) {
      if (line.rfind("v ", 0) == 0) log.push_back(line);
    }
    mViewLog.clear();
    return log;
  }
  // A probe "v" at (10, 10) of 100 x 50 that takes the capture.
  TPtr<TProbeView> AddHolder() {
    TPtr<TProbeView> view(new TProbeView(mViewLog, "v"));
    view->SetPosition(10, 10);
    view->SetSize(100, 50);
    view->mSetup.mWantsCapture = true;
    view->mSetup.mHandles = true;
    mpFrame->AddChild(view);
    return view;
  }
  // Puts a key-noting main frame in.
  TPtr<TKeyFrame> UseKeyFrame() {
    // The new frame takes over the setup but not the children of the old one, so views have to be
    // added after this call.
    const TPtr<TKeyFrame> keys(new TKeyFrame(mViewLog, TestNow()));
    keys->mSetup = mpFrame->mSetup;
    mpFrame = keys;
    mpWindow->SetMainFrameView(keys);
    return keys;
  }

  TPtr<TValueDocument> mpDocument;
};

TEST_F(HandlersXvfbTest, AClickOnAButtonChangesTheDocumentAndOneUndoRestoresIt) {
  mpDocument->mValue = 3;
  // Setting the 3 would otherwise be an undo step of its own. With an empty history, one undo that
  // leaves nothing more to undo proves that the click made exactly one step.
  mpDocument->ClearUndoHistory();
  AddTextButton(
      *mpFrame, TPoint{10, 10}, TSurfaceSize{80, 22}, TString(u"Set"),
      [this] { mpDocument->mValue = 42; }, nullptr);
  Show();
  Click({50, 21});
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mValue.Value() == 42; }));
  ASSERT_TRUE(mpDocument->CanUndo());
  mpDocument->Undo();
  EXPECT_EQ(mpDocument->mValue.Value(), 3);
  EXPECT_FALSE(mpDocument->CanUndo());
}

TEST_F(HandlersXvfbTest, ATooltipShowsAfterRestBesideThePointerAndAPressClosesIt) {
  const TPtr<TProbeView> view = AddHolder();
  view->SetToolTip(TString(u"Takes the mouse while a button is held on it"));
  Show();
  MoveTo(40, 30);
  Frame(10);
  // After 710 ms at rest there is no tooltip yet, and 60 ms later there is.
  Frame(700);
  EXPECT_EQ(TToolTipWindow::Shown(), nullptr);
  Frame(60);
  // Holding the tooltip keeps the object alive after it closes, so that its missing handle can be
  // checked below.
  const TPtr<TToolTipWindow> tip(TToolTipWindow::Shown());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->Text(), view->ToolTipText());
  ASSERT_TRUE(WaitUntil([&] { return tip->IsVisible(); }));
  const TPoint origin = mpWindow->ClientPosition();
  EXPECT_EQ(tip->ClientPosition(), (TPoint{origin.mX + 40 + 6, origin.mY + 30 + 18}));
  ViewsXvfbTest::WindowScreenshot(*tip, "handlers-tooltip");
  // The keyboard stays with the window below.
  Frame(10);
  EXPECT_TRUE(mpWindow->HasSystemFocus());
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return !tip->HasHandle(); }));
  // None comes back while the view is pressed.
  Frame(800);
  EXPECT_EQ(TToolTipWindow::Shown(), nullptr);
  Button(1, false);
}

TEST_F(HandlersXvfbTest, AHeldButtonRepeatsItsClickUntilTheRealRelease) {
  struct TCase {
    int mButton;
    std::string mRepeat;
    std::vector<uint64_t> mAt;
  };
  // The flags 48 are 32 for the held left button plus 16, and 80 is 64 plus the same 16. A real
  // release comes without these flags, which tells it from a repeat. The left button repeats every
  // 20 ms from 600 on, the right one every 60 ms and the middle one not at all.
  const TCase cases[] = {
      {1, "v up 20,20 flags 48", {600, 620, 640, 660, 680, 700}},
      {3, "v up 20,20 flags 80", {600, 660}},
      {2, "", {}},
  };
  const TPtr<TProbeView> view = AddHolder();
  Show();
  MoveTo(20, 20);
  Frame(10);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mButton);
    Button(c.mButton, true);
    Frame(0);
    ASSERT_TRUE(HoldsMouseCapture(view.Get()));
    TakeViewLog();
    const uint64_t start = TestNow();
    std::vector<uint64_t> repeats;
    // The last step starts at 690 and ends at 700, so the left button's repeat at 700 still
    // counts, while the right one's next at 720 falls outside.
    while (TestNow() - start < 700) {
      Frame(10);
      for (const std::string& line : TakeViewLog()) {
        EXPECT_EQ(line, c.mRepeat);
        repeats.push_back(TestNow() - start);
      }
    }
    EXPECT_EQ(repeats, c.mAt);
    EXPECT_TRUE(HoldsMouseCapture(view.Get()));
    Button(c.mButton, false);
    Frame(0);
    EXPECT_EQ(TakeViewLog(), (TLog{"v up 20,20", "v capture ended 20,20"}));
    EXPECT_FALSE(HasMouseCapture());
  }
}

TEST_F(HandlersXvfbTest, ARealReleaseWithControlAndShiftHasFlags5) {
  AddHolder();
  Show();
  MoveTo(20, 20);
  Key(kXKeyControl, true);
  Key(kXKeyShift, true);
  Frame(10);
  TakeViewLog();
  Button(1, true);
  Frame(0);
  Button(1, false);
  Frame(0);
  // The press carries 32 for the held left button on top of the 5 for the two modifiers, which
  // makes 37. At the release the button no longer counts and 5 remains.
  EXPECT_EQ(TakeViewLog(),
            (TLog{"v down 20,20 flags 37", "v up 20,20 flags 5", "v capture ended 20,20"}));
}

TEST_F(HandlersXvfbTest, AReleaseTheWindowLostIsRepaired) {
  const TPtr<TProbeView> view = AddHolder();
  Show();
  MoveTo(20, 20);
  Frame(10);
  Button(1, true);
  Frame(0);
  ASSERT_TRUE(HoldsMouseCapture(view.Get()));
  Button(1, false);
  DropPendingEvents();
  // With time alone the handler notices that no button is down any more, but the view keeps its
  // capture. The next motion ends the capture first and is then delivered as a plain move.
  Frame(600);
  EXPECT_FALSE(mpWindow->MouseEventHandler()->IsAnyButtonDown());
  EXPECT_TRUE(HoldsMouseCapture(view.Get()));
  TakeViewLog();
  MoveTo(30, 20);
  Frame(10);
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_EQ(TakeViewLog(), (TLog{"v capture ended 30,20", "v move 30,20"}));
}

TEST_F(HandlersXvfbTest, AHeldKeyRepeatsAndALostReleaseIsRepairedAfter60Frames) {
  const TPtr<TKeyFrame> keys = UseKeyFrame();
  Show();
  const uint64_t start = TestNow();
  // Steps of 10 ms let each repeat be logged at its exact time; one long frame would not show when
  // it was due.
  const auto framesUntil = [&](uint64_t ms) {
    while (TestNow() - start < ms) Frame(10);
  };
  Key(kXKeyA, true);
  Frame(0);
  framesUntil(340);
  Key(kXKeyA, false);
  Frame(0);
  // The key frame logs times from its own start, while the test counts from after Show. If the
  // frame began at 1000 and the test at 1020, an event at 250 is expected as "@270".
  const auto at = [&](const std::string& what, uint64_t ms) {
    return what + " @" + std::to_string(ms + start - keys->mStart);
  };
  // The first repeat comes 250 ms after the press and the next ones 40 ms apart, each as an up
  // followed by a down. The real release at 340 ends the series.
  EXPECT_EQ(keys->Take(),
            (TLog{at("11+0 down", 0), at("11+0 up repeat", 250), at("11+0 down repeat", 250),
                  at("11+0 up repeat", 290), at("11+0 down repeat", 290), at("11+0 up repeat", 330),
                  at("11+0 down repeat", 330), at("11+0 up", 340)}));
  // A release the window never sees: 60 frames after the repeat armed.
  const uint64_t pressAt = TestNow() - start;
  Key(kXKeyA, true);
  Frame(0);
  Key(kXKeyA, false);
  DropPendingEvents();
  // This stops 830 ms after the press, at the 59th frame if the one at 250 is the first. The next
  // Frame(10) is the 60th, at 840, and brings the missing up. No repeats are logged in between,
  // since the key is not really held.
  framesUntil(pressAt + 250 + 580);
  EXPECT_EQ(keys->Take(), TLog{at("11+0 down", pressAt)});
  Frame(10);
  EXPECT_EQ(keys->Take(), TLog{at("11+0 up", pressAt + 840)});
  // The key works as before afterwards.
  Key(kXKeyA, true);
  Frame(10);
  Key(kXKeyA, false);
  Frame(10);
  EXPECT_EQ(keys->Take(), (TLog{at("11+0 down", pressAt + 850), at("11+0 up", pressAt + 860)}));
}

TEST_F(HandlersXvfbTest, EscapeReleasedCancelsADragAndALayoutChangeRedrawsTheFrame) {
  const TPtr<TKeyFrame> keys = UseKeyFrame();
  Show();
  TPtr<TProbeView> source(new TProbeView(mViewLog, "source"));
  source->SetSize(10, 10);
  keys->AddChild(source);
  SetDragContent(new TCopyableContent(source.Get(), {}));
  Key(kXKeyEscape, true);
  Frame(0);
  EXPECT_TRUE(IsDragging());
  Key(kXKeyShift, true);
  // Escape goes up twice with Shift held, and neither release ends the drag; the frame gets the
  // combination as a key instead. The later Escape without Shift cancels, and on its release, as
  // the first press above has left the drag running.
  Key(kXKeyEscape, false);
  Key(kXKeyEscape, true);
  Key(kXKeyEscape, false);
  Key(kXKeyShift, false);
  Frame(0);
  EXPECT_TRUE(IsDragging());
  TLog delivered = keys->Take();
  EXPECT_NE(std::find_if(delivered.begin(), delivered.end(),
                         [](const std::string& line) { return line.rfind("91+1 down", 0) == 0; }),
            delivered.end());
  Key(kXKeyEscape, true);
  Frame(0);
  Key(kXKeyEscape, false);
  Frame(0);
  EXPECT_FALSE(IsDragging());

  // The layout changes: key names may have, so the frame draws anew.
  Screenshot("before-layout");
  mViewLog.clear();
  // A redraw with nothing changed draws nothing, so a "frame draw" line after the layout switch
  // can only come from that switch.
  mpWindow->Redraw();
  EXPECT_TRUE(mViewLog.empty());
  ASSERT_TRUE(RunTool("setxkbmap de"));
  EXPECT_TRUE(WaitUntil([&] {
    mpWindow->Redraw();
    return std::find(mViewLog.begin(), mViewLog.end(), "frame draw") != mViewLog.end();
  }));
  // The layout belongs to the server, so it is set back for the tests that follow.
  RunTool("setxkbmap us");
}

TEST_F(HandlersXvfbTest, ADragIntoASecondWindowShowsItsImageOverTheTargetAndDropsACopy) {
  const TPtr<TDragSource> source(new TDragSource(mViewLog, "source"));
  source->SetPosition(10, 10);
  source->SetSize(100, 40);
  source->mSetup.mHasColor = true;
  source->mSetup.mColor = TColor(90, 110, 140);
  mpFrame->AddChild(source);
  Show();

  // The second window of the instance, right of the first.
  const TPtr<TViewWindow> other(new TViewWindow(nullptr, kMainWindowKind));
  mRoots.emplace_back(other.Get());
  Impl(other.Get()).SetClientRect(TRect{460, 100, 240, 120});
  const TPtr<ViewsTest::TTestMainFrame> frame(new ViewsTest::TTestMainFrame(mViewLog, "other"));
  frame->mSetup = mpFrame->mSetup;
  other->SetMainFrameView(frame);
  const TPtr<TLitTarget> target(new TLitTarget(mViewLog, "target"));
  target->SetPosition(40, 30);
  target->SetSize(160, 60);
  target->mSetup.mHasColor = true;
  target->mSetup.mColor = TColor(70, 70, 70);
  frame->AddChild(target);
  ShowAndWait(other.Get(), false);
  ASSERT_TRUE(WaitUntil([&] { return frame->Size() == (TSurfaceSize{240, 120}); }));
  const TPoint there = ScreenOriginOf(other.Get());

  MoveTo(30, 25);
  Frame(10);
  Button(1, true);
  Frame(0);
  MoveTo(40, 25);
  Frame(10);
  ASSERT_TRUE(IsDragging());
  // MovePointer takes screen coordinates, unlike MoveTo, which counts from the main window. The
  // point (100, 60) of the second window lies inside the target, which covers x 40 to 200 and y 30
  // to 90.
  MovePointer(there.mX + 100, there.mY + 60);
  ASSERT_TRUE(
      WaitUntil([&] { return DragContent() && DragContent()->TargetView() == target.Get(); }));
  Frame(10);
  EXPECT_EQ(ShownCursorId(), 3);
  // Control is read during the drag without any motion: the cursor changes at once, and the drop
  // below arrives as operation 1.
  Key(kXKeyControl, true);
  Frame(0);
  EXPECT_EQ(ShownCursorId(), 4);
  const TView* image = DragContent()->DragImages()[0].View();
  ASSERT_NE(image, nullptr);
  // The image is a child of the frame under the pointer, here the second window's, so its position
  // counts from that window: (88, 52) for a pointer at (100, 60).
  EXPECT_EQ(image->Parent(), frame.Get());
  EXPECT_EQ(image->Position(), (TPoint{100 - 12, 60 - 8}));
  // The text in the standard font with 4 pixels each side, 16 high.
  EXPECT_EQ(
      image->Size(),
      (TSurfaceSize{TextWidthInRole(TString(u"Soft Pad.xvmi"), TFontRole::kStandard) + 8, 16}));
  ViewsXvfbTest::WindowScreenshot(*other, "handlers-drag-image-over-target");
  mViewLog.clear();
  Button(1, false);
  Frame(0);
  EXPECT_FALSE(IsDragging());
  EXPECT_NE(std::find(mViewLog.begin(), mViewLog.end(), "target drop 100,60 operation 1"),
            mViewLog.end());
  Key(kXKeyControl, false);
  Frame(0);
}

// Another program's XDND-aware window right of ours hears of the files,
// loses them when the pointer comes back, and takes them on the release.
TEST_F(HandlersXvfbTest, FilesDraggedOutOfTheWindowGoToAnotherProgram) {
  const TPtr<TFileDragSource> source(new TFileDragSource(mViewLog, "source"));
  source->SetPosition(10, 10);
  source->SetSize(100, 40);
  mpFrame->AddChild(source);
  Show();
  X11Test::TXdndTarget program(*this, 600, 300, 120, 80);
  const unsigned long window = HandleOf(mpWindow.Get());

  MoveTo(30, 25);
  Frame(10);
  Button(1, true);
  Frame(0);
  MoveTo(40, 25);
  Frame(10);
  ASSERT_TRUE(IsDragging());
  MovePointer(650, 330);
  Frame(10);
  X11Test::TXdndTarget::TMessage message = program.Next();
  EXPECT_EQ(message.mType, "XdndEnter");
  EXPECT_EQ(static_cast<unsigned long>(message.mItems[0]), window);
  EXPECT_EQ(program.Next().mType, "XdndPosition");
  // The program has not answered yet, so the cursor differs from the one shown after it accepts.
  EXPECT_EQ(ShownCursorId(), 7);
  // Back over our window the program hears that the drag left.
  MoveTo(60, 25);
  Frame(10);
  EXPECT_EQ(program.Next().mType, "XdndLeave");

  MovePointer(660, 340);
  Frame(10);
  EXPECT_EQ(program.Next().mType, "XdndEnter");
  message = program.Next();
  EXPECT_EQ(message.mType, "XdndPosition");
  // XDND packs the screen position into one number, x in the upper 16 bits and y in the lower.
  EXPECT_EQ(message.mItems[2], (660L << 16) | 340);
  program.Answer(window, "XdndStatus", true);
  // The cursor is checked after one more motion, once the acceptance has come in. That motion
  // sends a new position, which the program answers as well before the button is released, because
  // XDND lets a source drop only after a status.
  MovePointer(662, 341);
  Frame(10);
  EXPECT_EQ(program.Next().mType, "XdndPosition");
  EXPECT_EQ(ShownCursorId(), 3);
  program.Answer(window, "XdndStatus", true);
  Frame(0);

  Button(1, false);
  Frame(0);
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(program.Next().mType, "XdndDrop");
  // The program asks for the files after the drag ended here.
  EXPECT_EQ(program.ReadUriList(), "file:///tmp/Kick%201.wav\r\nfile:///tmp/Snare.wav\r\n");
  // The files must stay available after the drag has ended here, until the program reports that it
  // is finished. An empty type from Next means that no further message came.
  program.Answer(window, "XdndFinished", true);
  Frame(0);
  EXPECT_EQ(program.Next().mType, "");

  // Escape over the program ends the drag there too.
  MoveTo(30, 25);
  Frame(10);
  Button(1, true);
  Frame(0);
  MoveTo(40, 25);
  Frame(10);
  ASSERT_TRUE(IsDragging());
  MovePointer(650, 330);
  Frame(10);
  EXPECT_EQ(program.Next().mType, "XdndEnter");
  EXPECT_EQ(program.Next().mType, "XdndPosition");
  Key(kXKeyEscape, true);
  Frame(0);
  Key(kXKeyEscape, false);
  Frame(0);
  Frame(0);
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(program.Next().mType, "XdndLeave");
  // The button is still down after Escape, and letting it go must not send a late drop.
  Button(1, false);
  Frame(0);
  EXPECT_EQ(program.Next().mType, "");
}

TEST_F(HandlersXvfbTest, TheClickThatActivatesTheWindowSkipsARootThatSwallowsIt) {
  const TPtr<TSwallowingRoot> root(new TSwallowingRoot(mViewLog, "root"));
  root->SetPosition(10, 10);
  root->SetSize(100, 50);
  root->mSetup.mHandles = true;
  mpFrame->AddChild(root);
  Show();
  MoveTo(20, 20);
  Frame(10);
  for (const bool swallows : {true, false}) {
    SCOPED_TRACE(swallows ? "swallowed" : "delivered");
    root->mSwallows = swallows;
    // The focus elsewhere; then a click-to-focus window manager's way: a
    // passive grab takes the press, gives the focus and replays the press.
    XSetInputFocus(XDisplay(), PointerRoot, RevertToPointerRoot, CurrentTime);
    ASSERT_TRUE(WaitUntil([&] { return !mpWindow->HasSystemFocus(); }));
    const unsigned long handle = HandleOf(mpWindow.Get());
    // The synchronous grab freezes the pointer at the press until XAllowEvents, which gives time
    // to move the focus first. AnyModifier makes it work whatever lock keys are on. The XSync
    // below has the grab in place before the button goes down.
    XGrabButton(XDisplay(), Button1, AnyModifier, handle, False,
                ButtonPressMask | ButtonReleaseMask, GrabModeSync, GrabModeAsync, None, None);
    XSync(XDisplay(), False);
    mViewLog.clear();
    Button(1, true);
    XEvent press{};
    ASSERT_TRUE(WaitUntil([&] { return XCheckMaskEvent(XDisplay(), ButtonPressMask, &press); }));
    XSetInputFocus(XDisplay(), handle, RevertToParent, CurrentTime);
    // Replaying sends the frozen press on to the window as if it had not been grabbed, now that
    // the focus has been requested for it.
    XAllowEvents(XDisplay(), ReplayPointer, CurrentTime);
    XUngrabButton(XDisplay(), Button1, AnyModifier, handle);
    XSync(XDisplay(), False);
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Button(1, false);
    Frame(10);
    bool rootGotAny = false;
    bool frameGotPress = false;
    for (const std::string& line : mViewLog) {
      rootGotAny |= line.rfind("root down", 0) == 0 || line.rfind("root up", 0) == 0;
      frameGotPress |= line.rfind("frame down", 0) == 0;
    }
    mViewLog.clear();
    // The root gets neither the press nor the release while it swallows, and at least one of them
    // otherwise. The frame sees the press in both rounds.
    EXPECT_EQ(rootGotAny, !swallows);
    EXPECT_TRUE(frameGotPress);
    EXPECT_FALSE(HasMouseCapture());
  }
}

}  // namespace

}  // namespace velmora
