/*
 * Plays drags from a source view to drop targets through mouse and key messages, and checks who
 * hears what, which cursor and status text show and where the drag images lie. A drag starts with
 * the button held, a left press and SetDragContent, then come moves, and a release or CancelDrag
 * ends it. The views write to a log that TakeLog returns and empties, so it is also called after
 * setup steps. The status line and the window under the mouse are statics, because the hooks are
 * plain functions; the fixture resets them and installs the hooks, and removes the hooks at its
 * end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/system/Messages.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowImpl.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/widgets/DragImages.h"
#include "gui/widgets/HandlersTestSupport.h"

namespace velmora {

namespace {

using HandlersTest::HandlersFixture;
using HandlersTest::TCopyableContent;
using HandlersTest::TDropTarget;
using ViewsTest::TLog;
using ViewsTest::TProbeView;

// The status line: the last information message.
TString& StatusLine() {
  static TString line;
  return line;
}
void NoteStatus(void*, const TString& text, TMessageKind kind) {
  // Other kinds of message are ignored. An empty information message does replace the line, which
  // the hint test relies on.
  if (kind == kInfoMessage) StatusLine() = text;
}

// The window under the mouse, as the test says.
TWindow*& WindowUnder() {
  // Null stands for no toolkit window under the mouse. The pointer does not own its window, so the
  // fixture clears it; one kept from an earlier test could dangle.
  static TWindow* window = nullptr;
  return window;
}
TWindow* FindWindowUnder() { return WindowUnder(); }

// Source (0, 0, 40, 40) and two drop targets side by side, a at (50, 0)
// and b at (100, 0), each 50 x 50; the status line and the window under
// the mouse are the test's.
class DragAndDropTest : public HandlersFixture {
 protected:
  DragAndDropTest() {
    mpSource = Add<TDropTarget>("source", TRect{0, 0, 40, 40});
    // Wanting the capture lets the press on the source hold the mouse. As it takes neither moves
    // nor copies, it offers no drop of its own.
    mpSource->mSetup.mWantsCapture = true;
    mpSource->mAcceptsMove = mpSource->mAcceptsCopy = false;
    mpA = Add<TDropTarget>("a", TRect{50, 0, 50, 50});
    mpB = Add<TDropTarget>("b", TRect{100, 0, 50, 50});
    StatusLine() = TString(u"-");
    SetStatusViewMessagePresenter(this, &NoteStatus);
    WindowUnder() = nullptr;
    SetWindowUnderMouseFinder(&FindWindowUnder);
  }
  ~DragAndDropTest() override {
    // The hooks would otherwise stay installed after the test. The presenter is cleared with the
    // same owner and function that it was set with.
    SetWindowUnderMouseFinder(nullptr);
    ClearStatusViewMessagePresenter(this, &NoteStatus);
  }
  // A press on the source that starts the drag of the content.
  void StartDrag(TDragContent* content) {
    // The held button is set before the press message, so that state and message agree. The log is
    // emptied last, so the tests see only what follows the start of the drag.
    PhysicalButtons(1 << kMouseButtonLeft);
    Mouse(kMouseLeftDown, {5, 6});
    SetDragContent(content);
    TakeLog();
  }
  TDragContent::TDragImages Images(std::initializer_list<TPtr<TView>> views) {
    TDragContent::TDragImages images;
    // The offset is taken from the pointer: with the mouse at (30, 20) the image lies at (20, 15).
    for (const TPtr<TView>& view : views) images.Append(TDragContent::TDragImage(view, {10, 5}));
    return images;
  }

  TPtr<TDropTarget> mpSource;
  TPtr<TDropTarget> mpA;
  TPtr<TDropTarget> mpB;
};

TEST_F(DragAndDropTest, ModifiersChooseTheOperationAndTheCursorShowsWhatTheTargetTakes) {
  struct TCase {
    const char* mWhat;
    bool mFiles;
    int32_t mModifiers;
    bool mAccepts;
    int32_t mCursor;
    TLog mAtRelease;
  };
  // Operation 1 is a copy and shows cursor 4, operation 0 is a move and shows cursor 3, and 7
  // shows over a target that refuses. Control asks for the copy, with Shift held as well; Alt
  // alone does not, and files stay at operation 0 even with Control. A release over the refusing
  // target drops nothing, and the source hears of a cancel instead.
  const TCase cases[] = {
      {"control copies",
       false,
       kKeyModifierControl,
       true,
       4,
       {"a over 60,10", "a drop 60,10 operation 1", "source dropped operation 1"}},
      {"files are never copied",
       true,
       kKeyModifierControl,
       true,
       3,
       {"a over 60,10", "a drop 60,10 operation 0", "source dropped operation 0"}},
      {"control with shift copies",
       false,
       kKeyModifierControl | kKeyModifierShift,
       true,
       4,
       {"a over 60,10", "a drop 60,10 operation 1", "source dropped operation 1"}},
      {"alt alone moves",
       false,
       kKeyModifierAlt,
       true,
       3,
       {"a over 60,10", "a drop 60,10 operation 0", "source dropped operation 0"}},
      {"a target that refuses", false, kKeyModifierNone, false, 7, {"source cancelled"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mpA->mAcceptsMove = mpA->mAcceptsCopy = c.mAccepts;
    mKeyboard.mModifiers = c.mModifiers;
    StartDrag(c.mFiles ? static_cast<TDragContent*>(new TFileDragContent(mpSource.Get(), {}, {}))
                       : new TCopyableContent(mpSource.Get(), {}));
    Mouse(kMouseMove, {60, 10});
    EXPECT_EQ(ShownCursorId(), c.mCursor);
    // Throws away what the move logged, so the lines compared below come from the release alone.
    TakeLog();
    PhysicalButtons(0);
    Mouse(kMouseLeftUp, {60, 10});
    TLog log = TakeLog();
    // Leave and capture lines are cut, so the table holds just the over, the drop and the source's
    // answer. The kept lines move forward and erase removes the rest.
    log.erase(std::remove_if(log.begin(), log.end(),
                             [](const std::string& line) {
                               return line.find("leave") != std::string::npos ||
                                      line.find("capture") != std::string::npos;
                             }),
              log.end());
    EXPECT_EQ(log, c.mAtRelease);
    EXPECT_FALSE(IsDragging());
    EXPECT_FALSE(HasMouseCapture());
    EXPECT_EQ(ShownCursorId(), 0);
  }
  // The loop leaves the modifiers of its last case behind.
  mKeyboard.mModifiers = 0;
}

TEST_F(DragAndDropTest, TheNewTargetHearsOfTheDragBeforeTheOldOneHearsItLeft) {
  StartDrag(new TCopyableContent(mpSource.Get(), {}));
  Mouse(kMouseMove, {60, 10});
  Mouse(kMouseMove, {61, 10});
  Mouse(kMouseMove, {110, 10});
  // The second move stays inside a and gives an over, not another enter. On the way to b both
  // messages carry the new point, so a hears that it was left at 110,10, which is outside it.
  EXPECT_EQ(TakeLog(), (TLog{"a enter 60,10", "a over 61,10", "b enter 110,10", "a leave 110,10"}));
  // A right-button release drops like the left one.
  PhysicalButtons(0);
  // The drag began with the left button. The release first sends an over with its own point and
  // then the drop, and the source hears the result before its capture ends.
  Mouse(kMouseRightUp, {110, 12});
  EXPECT_EQ(TakeLog(), (TLog{"b over 110,12", "b drop 110,12 operation 0",
                             "source dropped operation 0", "source capture ended 110,12"}));
  EXPECT_FALSE(IsDragging());
}

TEST_F(DragAndDropTest, AContentThatStaysInItsSourceKeepsItAsCandidateAndItsWindow) {
  const TPtr<TDropTarget> source = Add<TDropTarget>("inner", TRect{0, 50, 40, 40});
  const TPtr<TViewWindow> other = mRig.Window(kMainWindowKind);
  mRig.FrameIn(*other);
  WindowUnder() = other.Get();
  // StartDrag would press at (5, 6) on the outer source. The inner one begins at y 50, so the
  // press is made by hand.
  PhysicalButtons(1 << kMouseButtonLeft);
  Mouse(kMouseLeftDown, {5, 55});
  // The third argument ties the content to its source. The point (60, 10) is outside the inner
  // view, yet that view hears the enter, and the drag keeps its first frame although the finder
  // names the other window.
  SetDragContent(new TCopyableContent(source.Get(), {}, true));
  TakeLog();
  // Over a, which accepts: still the source is the target.
  Mouse(kMouseMove, {60, 10});
  EXPECT_EQ(TakeLog(), TLog{"inner enter 60,10"});
  EXPECT_EQ(MouseHandler().DragWindow(), mpFrame.Get());
  // Any other content follows the window under the mouse.
  CancelDrag();
  TakeLog();
  SetDragContent(new TCopyableContent(source.Get(), {}));
  Mouse(kMouseMove, {61, 10});
  EXPECT_EQ(MouseHandler().DragWindow(), other->MainFrameView());
  // Over no toolkit window it stays.
  WindowUnder() = nullptr;
  Mouse(kMouseMove, {62, 10});
  EXPECT_EQ(MouseHandler().DragWindow(), other->MainFrameView());
}

TEST_F(DragAndDropTest, ADragIntoAnotherWindowUsesItsCoordinatesAndTakesTheImagesAlong) {
  const TPtr<TViewWindow> other = mRig.Window(kMainWindowKind);
  other->Impl()->SetClientSize(TSurfaceSize{200, 100});
  // The other client area begins at x 300, so the mouse at (330, 20) is at (30, 20) in it. Less
  // the offset (10, 5), the image belongs at (20, 15).
  other->Impl()->SetClientPosition(TPoint{300, 0});
  const TPtr<ViewsTest::TTestMainFrame> frame = mRig.FrameIn(*other);
  const TPtr<TDropTarget> target = Add<TDropTarget>("there", TRect{0, 0, 50, 50}, frame.Get());
  const TPtr<TView> image(new TView());
  image->SetSize(20, 10);
  StartDrag(new TCopyableContent(mpSource.Get(), Images({image})));
  // The image joins the frame as soon as the drag starts, before the first move.
  EXPECT_EQ(image->Parent(), mpFrame.Get());
  WindowUnder() = other.Get();
  Mouse(kMouseMove, {330, 20});
  EXPECT_EQ(MouseHandler().DragPosition(), (TPoint{30, 20}));
  // The target hears of the drag first; only then does the image leave one frame and join the
  // other.
  EXPECT_EQ(TakeLog(), (TLog{"there enter 30,20", "frame child removed ?", "frame child added ?"}));
  EXPECT_EQ(image->Parent(), frame.Get());
  EXPECT_EQ(image->Position(), (TPoint{20, 15}));
  PhysicalButtons(0);
  Mouse(kMouseLeftUp, {330, 20});
  // The drop releases the content, and with it the image.
  EXPECT_EQ(image->Parent(), nullptr);
  EXPECT_FALSE(IsDragging());
}

TEST_F(DragAndDropTest, ASingleImageKeepsInsideTheWindowTwoAreNotClamped) {
  struct TCase {
    const char* mWhat;
    int mImages;
    bool mKeepInside;
    TPoint mAt;
    TPoint mExpected;
  };
  // The offset is (10, 5), the images 20 x 10 in a window of 200 x 100.
  const TCase cases[] = {
      {"left edge", 1, true, {2, 50}, {4, 45}},     {"right edge", 1, true, {199, 50}, {176, 45}},
      {"bottom edge", 1, true, {60, 99}, {50, 86}}, {"told not to", 1, false, {2, 50}, {-8, 45}},
      {"two images", 2, true, {2, 50}, {-8, 45}},
  };
  // Clamping keeps 4 pixels to the window's edge. With the mouse at x 2 the image would lie at 2 -
  // 10 = -8 and goes to 4. At x 199 it would lie at 189 and is held at 200 - 20 - 4 = 176; at y 99
  // it would lie at 94 and is held at 100 - 10 - 4 = 86. With the flag cleared, or with a second
  // image, -8 stands.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    TPtr<TView> first(new TView());
    first->SetSize(20, 10);
    TPtr<TView> second(new TView());
    second->SetSize(20, 10);
    TDragContent::TDragImages images = c.mImages == 1 ? Images({first}) : Images({first, second});
    // The flag belongs to the image entry, so it is cleared before the list goes into the content.
    if (!c.mKeepInside) images[0].ClearKeepInside();
    StartDrag(new TCopyableContent(mpSource.Get(), images));
    Mouse(kMouseMove, c.mAt);
    EXPECT_EQ(first->Position(), c.mExpected);
    CancelDrag();
    EXPECT_EQ(first->Parent(), nullptr);
    // No button-up message is sent. Clearing the held state and moving away lets the next case
    // begin with a fresh press.
    PhysicalButtons(0);
    Mouse(kMouseMove, {1, 1});
  }
}

TEST_F(DragAndDropTest, TheHintNamesControlForACopyableContentInTheStatusLine) {
  struct TCase {
    const char* mWhat;
    bool mFiles;
    bool mAccepts;
    const char16_t* mTargetHint;
    const char16_t* mExpected;
  };
  // A target's own hint replaces only the part after the colon. Files write an empty line, which
  // is not the same as writing nothing: where no target takes the content, the dash stays.
  const TCase cases[] = {
      {"copyable", false, true, u"", u"Hold down modifiers: CONTROL to copy, instead of moving."},
      {"files", true, true, u"", u""},
      {"the target's own hint", false, true, u"SHIFT to replace",
       u"Hold down modifiers: SHIFT to replace"},
      {"no target takes it: the line stays", false, false, u"", u"-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    // The dash marks a line that nobody has written to. It is set anew because the case before may
    // have left its hint.
    StatusLine() = TString(u"-");
    mpA->mAcceptsMove = mpA->mAcceptsCopy = c.mAccepts;
    mpA->mHint = TString(c.mTargetHint);
    StartDrag(c.mFiles ? static_cast<TDragContent*>(new TFileDragContent(mpSource.Get(), {}, {}))
                       : new TCopyableContent(mpSource.Get(), {}));
    Mouse(kMouseMove, {60, 10});
    EXPECT_EQ(StatusLine(), TString(c.mExpected));
    CancelDrag();
    PhysicalButtons(0);
    Mouse(kMouseMove, {1, 1});
  }
}

TEST_F(DragAndDropTest, TheWheelDuringADragScrollsTheViewUnderIt) {
  mpB->mSetup.mHandles = true;
  StartDrag(new TCopyableContent(mpSource.Get(), {}));
  Mouse(kMouseWheelAway, {110, 10});
  // The frame sees the wheel first and then b, the view at that point. No enter or over is logged,
  // so the wheel does not count as a move of the drag.
  EXPECT_EQ(TakeLog(), (TLog{"frame wheel 110,10", "b wheel 110,10"}));
  EXPECT_TRUE(IsDragging());
}

TEST_F(DragAndDropTest, ControlPressedUpdatesTheCursorBeforeTheMouseMoves) {
  StartDrag(new TCopyableContent(mpSource.Get(), {}));
  Mouse(kMouseMove, {60, 10});
  EXPECT_EQ(ShownCursorId(), 3);
  // The keyboard state changes before the key message, on the way down and on the way up, so both
  // tell the same modifiers. With no mouse message in between, the cursor's way from 3 to 4 and
  // back comes from the keys alone.
  mKeyboard.mModifiers = kKeyModifierControl;
  Key(kKeyCodeLControl, 0, kKeyModifierControl);
  EXPECT_EQ(ShownCursorId(), 4);
  mKeyboard.mModifiers = 0;
  Key(kKeyCodeLControl, 1);
  EXPECT_EQ(ShownCursorId(), 3);
}

TEST_F(DragAndDropTest, ContentsImagesAndCapturesWithoutPartsDoLess) {
  // An image entry without a view, and a content without a source.
  TDragContent::TDragImages images;
  images.Append(TDragContent::TDragImage(TPtr<TView>(), {0, 0}));
  StartDrag(new TCopyableContent(mpSource.Get(), images));
  // Nothing is compared here: the move and the cancel just have to get past an entry whose view is
  // null.
  Mouse(kMouseMove, {60, 10});
  CancelDrag();
  StartDrag(new TCopyableContent(nullptr, {}));
  Mouse(kMouseMove, {61, 10});
  EXPECT_TRUE(IsDragging());
  CancelDrag();
  // A capture without a surface of the graph port draws nothing.
  const TPtr<TCaptureView> capture(new TCaptureView(mpA.Get()));
  // Only the picture is missing. The capture still has the view's size, and drawing it leaves the
  // fill as it was at (5, 5), a point inside that size.
  EXPECT_EQ(capture->Snapshot(), nullptr);
  EXPECT_EQ(capture->Size(), mpA->Size());
  TMemorySurface surface(TSurfaceSize{60, 60}, TPixelFormatId::kBgra32);
  surface.Lock();
  surface.Fill(TColor(1, 2, 3));
  capture->Draw(surface);
  EXPECT_EQ(surface.Pixel({5, 5}), TColor(1, 2, 3));
  const TPtr<TCaptureView> none(new TCaptureView(nullptr));
  EXPECT_EQ(none->Size(), (TSurfaceSize{0, 0}));
}

TEST_F(DragAndDropTest, ACaptureOfAHugeViewSnapshotsOneAndAHalfWorkAreasOfIt) {
  SkinRig::TImageFilePort port;
  // The limit holds for each side by itself: 1.5 * 100 = 150 cuts the width of 200, while 1.5 * 80
  // = 120 leaves the height of 50 alone.
  SetScreenGeometry(TScreenGeometry{[] { return TRect{0, 0, 100, 80}; }, nullptr});
  const TPtr<TProbeView> wide = Add("wide", TRect{0, 0, 200, 50});
  wide->mSetup.mHasColor = true;
  wide->mSetup.mColor = TColor(250, 250, 250);
  const TPtr<TCaptureView> capture(new TCaptureView(wide.Get()));
  // The capture has been made by now, so the geometry is put back here, ahead of the ASSERT that
  // could end the test early.
  SetScreenGeometry(TScreenGeometry{});
  ASSERT_NE(capture->Snapshot(), nullptr);
  EXPECT_EQ(capture->Snapshot()->Size(), (TSurfaceSize{150, 50}));
  EXPECT_EQ(capture->Size(), (TSurfaceSize{200, 50}));
  // Taking the snapshot must leave the view with its parent and in its place.
  EXPECT_EQ(wide->Parent(), mpFrame.Get());
  EXPECT_EQ(wide->AbsoluteOrigin(), (TPoint{0, 0}));
  // Bright pixels copy; the blend factor then fades them.
  TMemorySurface surface(TSurfaceSize{220, 60}, TPixelFormatId::kBgra32);
  surface.Lock();
  surface.Fill(TColor(0, 0, 0));
  capture->SetPosition(10, 5);
  capture->Draw(surface);
  EXPECT_EQ(surface.Pixel({12, 7}), TColor(250, 250, 250));
  // The capture starts at x 10, so its 150 pixels of snapshot end at 159. At 170 the point is
  // still within the capture's width of 200 but has no picture.
  EXPECT_EQ(surface.Pixel({170, 7}), TColor(0, 0, 0));  // beyond the snapshot
  capture->SetBlendFactor(0.5f);
  // Half of 250 over black is about 125, well inside the loose bounds. Without the new fill the
  // blend would fall on the 250 of the first draw and stay bright.
  surface.Fill(TColor(0, 0, 0));
  capture->Draw(surface);
  EXPECT_LT(surface.Pixel({12, 7}).mRed, 200);
  EXPECT_GT(surface.Pixel({12, 7}).mRed, 60);
}

}  // namespace

}  // namespace velmora
