#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/DragBoxView.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/Widgets.h"
#include "gui/widgets/XYPadView.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

using ViewsXvfbTest::TBodyWindowFixture;
using WidgetsXvfbTest::TScopedRealCursor;

// The X key code of the server's evdev Control key.
constexpr int kXKeyControl = 37;

// Two undoable levels the widgets edit.
class TLevelDocument : public TDocumentRoot {
 public:
  TLevelDocument() {
    AddMember(&mLevel, u"Level", kMemberWritten | kMemberUndoable);
    AddMember(&mPan, u"Pan", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<float> mLevel{0.5f};
  TObservableBaseType<float> mPan{0.5f};
};

// Notes the drag reports of its boxes.
class TNotingContainer : public TDragBoxParentContainerView {
 public:
  bool OnlyCurrentBoxShowsHandleCursors(const TPoint&) override { return false; }
  void OnBoxDragBegins(TDragBoxView*, TDragBoxHandle handle) override {
    mLog.push_back("begin " + std::to_string(handle));
  }
  void OnBoxDragMoves(TDragBoxView*, TDragBoxHandle, int32_t, int32_t) override {
    if (mLog.empty() || mLog.back() != "move") mLog.push_back("move");
  }
  void OnBoxDragEnds(TDragBoxView*) override { mLog.push_back("end"); }
  std::vector<std::string> mLog;
};

// A main window of 320 x 160 at (100, 100) on the widgets' handlers with
// the real pointer, the base views' preferences and a document: a slider
// on its level at (20, 20) (knob track x 56..156, 101 pixels) and a pad
// on level and pan at (200, 20), 100 x 100.
class SlidersXvfbTest : public TBodyWindowFixture {
 protected:
  static void SetUpTestSuite() {
    RegisterDocumentCoreClasses();
    RegisterSkinColorsUpgrades();
  }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    // Drags start by distance alone.
    TGuiEventTarget::SetClock(&FrozenClock);
    mSkin.emplace();
    TFontEngine::CreateInstance();
    TBaseViewsPrefs::Create(false);
    mpCursor = std::make_unique<TScopedRealCursor>();
    StartWidgets();
    mpDocument = new TLevelDocument();
    OpenWindow(TSurfaceSize{320, 160}, mpDocument.Get());
    mShotPrefix = "sliders-";
    const TRange<float> unit{0.0f, 1.0f};
    mpSlider = new TSlider<float>(&mpDocument->mLevel, unit, 0.5f, false);
    mpSlider->SetPosition(20, 20);
    mpFrame->AddChild(mpSlider);
    mpPad = new TXYPadView<float>();
    mpPad->SetUp(&mpDocument->mLevel, &mpDocument->mPan, unit, unit, 0.5f, 0.5f);
    mpPad->SetPosition(200, 20);
    mpPad->SetSize(100, 100);
    mpFrame->AddChild(mpPad);
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    ReleaseMouseCapture(0, 0, 0);
    Key(kXKeyControl, false);
    Button(1, false);
    Settle();
    mpSlider.Reset();
    mpPad.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    StopWidgets();
    TGuiEventTarget::SetClock(nullptr);
    mpCursor.reset();
    TBaseViewsPrefs::Destroy();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }
  void Show() {
    ASSERT_TRUE(ShowWindow());
    MoveTo(310, 150);
    Settle();
  }
  static uint64_t FrozenClock() { return 5000; }
  void Warping(bool on) { TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = on; }
  // The real pointer in window coordinates, read from the server.
  TPoint QueryPointer() const {
    const TPoint screen = PointerOnScreen();
    return TPoint{screen.mX - mOrigin.mX, screen.mY - mOrigin.mY};
  }
  int32_t ShownCursor() const { return TCursor::Instance()->CurrentCursor(); }
  // A press there, a move by (dx, dy), then the release where the pointer
  // ended; each step handled before the next.
  void DragBy(const TPoint& press, int dx, int dy) {
    MoveTo(press);
    Settle();
    Button(1, true);
    Settle();
    MoveTo(press.mX + dx, press.mY + dy);
    Settle();
  }
  void ReleaseButton() {
    Button(1, false);
    Settle();
  }

  std::unique_ptr<TScopedRealCursor> mpCursor;
  SkinRig::TImageFilePort mPort;
  TPtr<TLevelDocument> mpDocument;
  TPtr<TSlider<float>> mpSlider;
  TPtr<TXYPadView<float>> mpPad;
};

TEST_F(SlidersXvfbTest, AWarpedSliderDragHidesThePointerPutsItOnTheKnobAndIsOneUndoStep) {
  Warping(true);
  mpDocument->ClearUndoHistory();
  Show();
  // The knob of 0.5 lies at x 106; 25 pixels right are a tenth of the range.
  DragBy(TPoint{106, 29}, 25, 0);
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mLevel.Value() > 0.55f; }));
  EXPECT_NEAR(mpDocument->mLevel.Value(), 0.6f, 1e-5);
  EXPECT_EQ(ShownCursor(), TCursor::kEmptyCursor);
  // The server's pointer is back on the knob.
  EXPECT_EQ(QueryPointer(), (TPoint{56 + int32_t(0.6f * 101.0f), 29}));
  Screenshot("dragged");
  // The warp's own motion moves nothing; a second step goes on from there.
  MoveTo(QueryPointer().mX - 50, 29);
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mLevel.Value() < 0.5f; }));
  EXPECT_NEAR(mpDocument->mLevel.Value(), 0.4f, 1e-5);
  ReleaseButton();
  EXPECT_NE(ShownCursor(), TCursor::kEmptyCursor);
  EXPECT_EQ(QueryPointer(), (TPoint{56 + int32_t(0.4f * 101.0f), 29}));
  ASSERT_TRUE(mpDocument->CanUndo());
  mpDocument->Undo();
  EXPECT_EQ(mpDocument->mLevel.Value(), 0.5f);
  EXPECT_FALSE(mpDocument->CanUndo());
}

TEST_F(SlidersXvfbTest, WithControlHeldAWarpedStepIs25TimesFiner) {
  Warping(true);
  Show();
  Key(kXKeyControl, true);
  Settle();
  // 50 pixels over 250 x 25 of the range.
  DragBy(TPoint{106, 29}, 50, 0);
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mLevel.Value() > 0.5f; }));
  EXPECT_NEAR(mpDocument->mLevel.Value(), 0.508f, 1e-5);
  ReleaseButton();
  Key(kXKeyControl, false);
  Settle();
}

TEST_F(SlidersXvfbTest, AnAbsoluteDragFollowsThePointerAndLeavesItAlone) {
  Warping(false);
  mpDocument->ClearUndoHistory();
  Show();
  // Beside the knob: the value jumps to the press, then follows.
  DragBy(TPoint{76, 29}, 40, 0);
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mLevel.Value() > 0.5f; }));
  EXPECT_NEAR(mpDocument->mLevel.Value(), 60.0f / 101.0f, 1e-5);
  EXPECT_EQ(QueryPointer(), (TPoint{116, 29}));
  EXPECT_NE(ShownCursor(), TCursor::kEmptyCursor);
  ReleaseButton();
  mpDocument->Undo();
  EXPECT_EQ(mpDocument->mLevel.Value(), 0.5f);
  EXPECT_FALSE(mpDocument->CanUndo());
}

TEST_F(SlidersXvfbTest, ThePadFollowsThePointerOrWarpsItOntoTheHandle) {
  struct TCase {
    bool mWarping;
    TPoint mPress;
    int mDx, mDy;
    float mLevel, mPan;
    TPoint mPointer;
  };
  // The handle of (0.5, 0.5) lies at (250, 70). Warped, 20 pixels right
  // and 10 up are 0.1 and 0.05 of the ranges.
  const TCase cases[] = {
      {false, {230, 40}, 10, 0, 0.4f, 0.8f, {240, 40}},
      {true, {250, 70}, 20, -10, 0.6f, 0.55f, {260, 65}},
  };
  Show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWarping);
    Warping(c.mWarping);
    mpDocument->mLevel = 0.5f;
    mpDocument->mPan = 0.5f;
    mpDocument->ClearUndoHistory();
    DragBy(c.mPress, c.mDx, c.mDy);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(mpDocument->mLevel.Value() - c.mLevel) < 1e-4f; }));
    EXPECT_NEAR(mpDocument->mPan.Value(), c.mPan, 1e-4);
    EXPECT_EQ(QueryPointer(), c.mPointer);
    ReleaseButton();
    mpDocument->Undo();
    EXPECT_EQ(mpDocument->mLevel.Value(), 0.5f);
    EXPECT_EQ(mpDocument->mPan.Value(), 0.5f);
    EXPECT_FALSE(mpDocument->CanUndo());
  }
}

TEST_F(SlidersXvfbTest, ADragBoxShowsItsCursorsAndReportsARealDrag) {
  const TPtr<TNotingContainer> container(new TNotingContainer());
  container->SetPosition(0, 60);
  container->SetSize(180, 100);
  mpFrame->AddChild(container);
  const TPtr<TDragBoxView> box(new TDragBoxView(container.Get()));
  box->SetPosition(20, 10);
  box->SetSize(60, 40);
  box->SetCaption(TString(u"C-4"));
  box->SetSelectionState(kDragBoxCurrent);
  container->AddChild(box);
  Show();
  struct TCase {
    TPoint mAt;
    int32_t mCursor;
  };
  const TCase cursors[] = {{{50, 90}, 15}, {{22, 90}, 19}, {{50, 72}, 18}, {{150, 150}, 0}};
  for (const TCase& c : cursors) {
    MoveTo(c.mAt);
    ASSERT_TRUE(WaitUntil([&] { return ShownCursor() == c.mCursor; }))
        << c.mAt.mX << "," << c.mAt.mY;
  }
  DragBy(TPoint{50, 90}, 2, 0);
  EXPECT_TRUE(container->mLog.empty());
  MoveTo(70, 100);
  Settle();
  MoveTo(90, 110);
  Settle();
  ReleaseButton();
  EXPECT_EQ(container->mLog, (std::vector<std::string>{"begin 0", "move", "end"}));
}

}  // namespace

}  // namespace velmora
