/*
 * Drives button views with real X pointer events and checks handler runs, look states and sampled
 * pixels. The fixture builds the same window for each test and parks the pointer away from the
 * buttons. Handlers feed counters, a string or an undoable document value, so a test can tell how
 * often each one ran. Input arrives asynchronously: tests wait for a visible effect, then settle
 * before asserting that nothing more happened.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ViewsXvfbTest::TThemedWindowFixture;

// What the buttons change: one undoable count.
class TCountDocument : public TDocumentRoot {
 public:
  TCountDocument() {
    // The undoable flag matters to the first test: its click handler merely assigns the value, yet
    // the change must appear as an undo step.
    AddMember(&mCount, u"Count", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mCount;
};

// A window of 320 x 90 in the theme: a button that counts in the document,
// a disabled one, one shown switched on, an icon button, an inc/dec pair
// and a field of three, on a graph port that loads the skin's icons.
class ControlsXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpDocument = new TCountDocument();
    OpenThemedWindow(TSurfaceSize{320, 90}, mpDocument.Get());

    mpCount = AddTextButton(
        *mpFrame, TPoint{10, 10}, TSurfaceSize{80, 22}, TString(u"Count"),
        [this] { mpDocument->mCount = mpDocument->mCount.Value() + 1; }, nullptr);
    mpOff = AddTextButton(
        *mpFrame, TPoint{100, 10}, TSurfaceSize{80, 22}, TString(u"Off"), [this] { ++mOffClicks; },
        nullptr);
    mpOff->SetEnabled(false);
    mpOn = AddTextButton(*mpFrame, TPoint{190, 10}, TSurfaceSize{80, 22}, TString(u"On"), nullptr,
                         nullptr);
    mpOn->SetRestState(TSkin::kButtonLookDown);
    mpRound = AddTextButton(*mpFrame, TPoint{280, 10}, TSurfaceSize{22, 22}, TString(u"R"), nullptr,
                            nullptr);
    mpRound->SetDrawKind(kButtonDrawRound);

    const TPtr<TRecolorableBitmap> icon(new TRecolorableBitmap(TString(u"Icons/ArrowDown.bmp")));
    mpIcon = new TRecolorableBitmapView(icon);
    mpIcon->SetPosition(10, 50);
    mpIcon->SetSize(22, 22);
    mpIcon->UseColorKey(TColor(0, 0, 0));
    // A second bitmap object from the same file, on purpose: the hover test compares
    // BitmapToDraw() with HoverBitmap(), and one shared object would match without any hovering.
    mpIcon->SetHoverBitmap(new TRecolorableBitmap(TString(u"Icons/ArrowDown.bmp")));
    mpIcon->SetRecolorColors(TColor(60, 90, 140), TColor(0, 0, 0));
    mpIcon->SetClickHandler([this] { ++mIconClicks; });
    mpFrame->AddChild(mpIcon);
    mpPair = new TIncDecButtonPair();
    mpPair->SetPosition(40, 52);
    mpPair->SetClickHandlers([this] { ++mUpSteps; }, [this] { ++mDownSteps; });
    mpFrame->AddChild(mpPair);
    mpField = new TButtonField(3, false);
    mpField->SetPosition(100, 50);
    mpField->SetSize(120, 22);
    // Appends instead of counting, so the string shows which button ran, in what order and how
    // often: one click on the second gives "1", a double run "11".
    mpField->SetClickHandler([this](int32_t index) { mFieldClicks += std::to_string(index); });
    mpFrame->AddChild(mpField);

    ASSERT_TRUE(ShowWindow());
    // Clear of the buttons, the icon and the field, so that the first screenshot of a test shows
    // no hovered look.
    MoveTo(310, 80);
    Settle();
  }
  // gtest runs this after a skipped SetUp too, when no window was opened.
  void TearDown() override { CloseThemedWindow(); }

  TPoint IconCentre() const {
    // With the frame at the window's origin this is (10 + 22 / 2, 50 + 22 / 2) = (21, 61).
    return TPoint{mpIcon->AbsoluteOrigin().mX + mpIcon->Width() / 2,
                  mpIcon->AbsoluteOrigin().mY + mpIcon->Height() / 2};
  }
  TColor PixelOf(const std::string& name, const TPoint& at) {
    TMemorySurface* surface = Screenshot(name);
    // A missing screenshot gives the -1 colour instead of a null dereference. Should all shots
    // fail, the colours are equal and the EXPECT_NE checks report it.
    return surface ? surface->Pixel(at) : TColor(-1, -1, -1);
  }

  // Declared before the views and constructed with the fixture, so it exists before SetUp creates
  // the icon bitmaps and outlives the pointers below.
  SkinRig::TImageFilePort mPort;
  TPtr<TCountDocument> mpDocument;
  TPtr<TButton> mpCount;
  TPtr<TButton> mpOff;
  TPtr<TButton> mpOn;
  TPtr<TButton> mpRound;
  TPtr<TRecolorableBitmapView> mpIcon;
  TPtr<TIncDecButtonPair> mpPair;
  TPtr<TButtonField> mpField;
  int mOffClicks = 0;
  int mIconClicks = 0;
  int mUpSteps = 0;
  int mDownSteps = 0;
  std::string mFieldClicks;
};

TEST_F(ControlsXvfbTest, EachClickRunsItsHandlerOnceAndTheDocumentChangeIsOneUndoStep) {
  Click({50, 21});
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mCount.Value() == 1; }));
  // Time for a second run of the handler to show up; the wait above ends as soon as the count
  // reaches 1.
  Settle();
  EXPECT_EQ(mpDocument->mCount.Value(), 1);
  ASSERT_TRUE(mpDocument->CanUndo());
  mpDocument->Undo();
  EXPECT_EQ(mpDocument->mCount.Value(), 0);
  EXPECT_FALSE(mpDocument->CanUndo());

  Click({140, 21});  // disabled
  Click(IconCentre());
  const TRecolorableBitmapView& left = mpPair->LeftArrow();
  Click({left.AbsoluteOrigin().mX + left.Width() / 2, 61});
  // The field starts at x = 100 and is 120 wide, so an even split gives its second button 140 to
  // 180. It is clicked last: once its handler has run, the earlier clicks have had their turn,
  // including the one that must do nothing.
  Click({175, 61});  // the field's second button
  ASSERT_TRUE(WaitUntil([&] { return !mFieldClicks.empty(); }));
  EXPECT_EQ(mOffClicks, 0);
  EXPECT_EQ(mIconClicks, 1);
  EXPECT_EQ(mDownSteps, 1);
  EXPECT_EQ(mUpSteps, 0);
  EXPECT_EQ(mFieldClicks, "1");
}

TEST_F(ControlsXvfbTest, APressDraggedOutRunsNothingAndEveryLookIsDrawn) {
  // Inside the Count button, 4 pixels below its top edge. The same point is read in each shot, so
  // a colour difference comes from the look alone.
  const TPoint face{30, 14};
  const TColor normal = PixelOf("controls-normal", face);
  MoveTo(50, 21);
  ASSERT_TRUE(WaitUntil([&] { return mpCount->LookState() == TSkin::kButtonLookUpHovered; }));
  const TColor hovered = PixelOf("controls-hovered", face);
  EXPECT_NE(hovered, normal);
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return mpCount->LookState() == TSkin::kButtonLookDown; }));
  const TColor pressed = PixelOf("controls-pressed", face);
  EXPECT_NE(pressed, normal);
  EXPECT_NE(pressed, hovered);
  MoveTo(300, 85);
  Settle();
  Button(1, false);
  // The end of the capture shows that the release was handled; checking the count earlier could
  // pass merely because the event was still on its way.
  ASSERT_TRUE(WaitUntil([&] { return !HasMouseCapture(); }));
  Settle();
  EXPECT_EQ(mpDocument->mCount.Value(), 0);
  EXPECT_FALSE(mpDocument->CanUndo());
  EXPECT_EQ(mpCount->LookState(), TSkin::kButtonLookUp);
  EXPECT_EQ(PixelOf("controls-released-outside", face), normal);
  // The icon lights up under the mouse.
  MoveTo(IconCentre().mX, IconCentre().mY);
  ASSERT_TRUE(WaitUntil([&] { return mpIcon->BitmapToDraw() == mpIcon->HoverBitmap(); }));
  Screenshot("controls-icon-hovered");
  mpPair->SetEnabled(false);
  Screenshot("controls-pair-disabled");
}

}  // namespace

}  // namespace velmora
