#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ViewsTest::TProbeView;
using ViewsXvfbTest::TBodyWindowFixture;

// Two panes side by side in a row layout of 300 x 120 with margins 6, the
// left one sized by hand (120 wide) and the right one taking the rest, with a separator
// between them that resizes the left pane by what it reports.
class ResizeSeparatorXvfbTest : public TBodyWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace();
    OpenWindow(TSurfaceSize{300, 120});

    mpRow = new TDynamicRowLayoutView();
    mpRow->SetMargin(6);
    mpFrame->AddChild(mpRow);
    mpLeft = Pane("left", TColor(70, 110, 150));
    mpLeft->SetSize(120, 10);
    mpLeft->SetLengths(TPtr<TLengthPolicy>(new TManualLength()),
                       TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
    mpRow->AddChild(mpLeft);
    mpSeparator = new TResizeSeparator(kSeparatorRaised);
    mpSeparator->SetLengths(TPtr<TLengthPolicy>(new TFixedLength(6)),
                            TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
    mpSeparator->SetDragHandler([this](int32_t delta, int32_t, int32_t) {
      mDeltas.push_back(delta);
      mpLeft->SetSize(std::clamp(mpLeft->Width() + delta, 40, 200), mpLeft->Height());
    });
    mpRow->AddChild(mpSeparator);
    mpRight = Pane("right", TColor(150, 120, 70));
    mpRight->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                        TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
    mpRow->AddChild(mpRight);

    ASSERT_TRUE(ShowWindow());
    mpRow->SetSize(300, 120);
  }
  void TearDown() override {
    ReleaseMouseCapture(0, 0, 0);
    mpFrame.Reset();
    mSkin.reset();
  }

  TPtr<TProbeView> Pane(const std::string& name, const TColor& color) {
    TPtr<TProbeView> pane(new TProbeView(mViewLog, name));
    pane->mSetup.mHasColor = true;
    pane->mSetup.mColor = color;
    return pane;
  }
  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TProbeView> mpLeft;
  TPtr<TResizeSeparator> mpSeparator;
  TPtr<TProbeView> mpRight;
  std::vector<int32_t> mDeltas;
};

TEST_F(ResizeSeparatorXvfbTest, DraggingTheSeparatorResizesThePanesByItsDeltas) {
  ASSERT_EQ(mpSeparator->Position(), (TPoint{126, 6}));
  ASSERT_EQ(mpRight->Width(), 162);
  TMemorySurface* before = Screenshot("separator-rest");
  ASSERT_NE(before, nullptr);
  const TColor raised = before->Pixel(TPoint{128, 60});
  EXPECT_NE(raised, TColor(70, 110, 150));
  EXPECT_NE(raised, TColor(150, 120, 70));

  MoveTo(128, 60);
  Settle();
  EXPECT_EQ(mpFrame->FindCursorViewAt(128, 60), mpSeparator.Get());
  if (TCursor* cursor = TCursor::Instance()) {
    EXPECT_TRUE(WaitUntil([&] { return cursor->CurrentCursor() == 17; }));
  }
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return HoldsMouseCapture(mpSeparator.Get()); }));
  MoveTo(133, 60);
  ASSERT_TRUE(WaitUntil([&] { return !mDeltas.empty(); }));
  EXPECT_EQ(mDeltas, (std::vector<int32_t>{5}));
  EXPECT_EQ(mpLeft->Width(), 125);
  EXPECT_EQ(mpSeparator->Position().mX, 131);  // the layout follows the pane
  EXPECT_EQ(mpRight->Width(), 157);
  Screenshot("separator-dragged");

  // Far left: the pane stops at 40, the pointer runs on past the bar; on
  // its way back right nothing moves until it is past the bar again.
  MoveTo(20, 60);
  ASSERT_TRUE(WaitUntil([&] { return mpLeft->Width() == 40; }));
  mDeltas.clear();
  MoveTo(40, 60);
  Settle();
  EXPECT_TRUE(mDeltas.empty());
  EXPECT_EQ(mpLeft->Width(), 40);
  MoveTo(60, 60);  // past the bar's left edge at 46
  ASSERT_TRUE(WaitUntil([&] { return !mDeltas.empty(); }));
  EXPECT_EQ(mpLeft->Width(), 60);
  Button(1, false);
  EXPECT_TRUE(WaitUntil([&] { return !HasMouseCapture(); }));
  Screenshot("separator-released");
}

TEST_F(ResizeSeparatorXvfbTest, ARightButtonDragMovesNothing) {
  MoveTo(128, 60);
  Settle();
  Button(3, true);
  MoveTo(150, 60);
  Settle();
  Button(3, false);
  Settle();
  EXPECT_TRUE(mDeltas.empty());
  EXPECT_EQ(mpLeft->Width(), 120);
}

}  // namespace

}  // namespace velmora
