/*
 * Drives the basic views with real pointer input on an X display and checks their layout, looks
 * and handlers, and the undo steps that the clicks leave. SetUp generates the skin's textures,
 * opens a window on a document and fills it with one panel; the handlers of that panel bump the
 * fixture's counters or change the document. Input arrives some time after it is sent, so a test
 * waits for a look, a counter or the capture before it checks or sends more. Where nothing is
 * meant to happen, it settles or takes a screenshot first and then compares the counters. Without
 * a display the tests are skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "document/undo/UndoChain.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinImageGenerator.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/RackView.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/views/SwitchableView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using ViewsXvfbTest::TBodyWindowFixture;

// The document the window's gestures record into.
class TLevelDocument : public TDocumentRoot {
 public:
  TLevelDocument() {
    // The undoable flag lets a change of the level enter the undo chain that the tests count.
    VELMORA_ADD_MEMBER(mLevel, kMemberStored | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mLevel;
};

// A window of 420 x 200 on the skin's generated textures and default theme:
// a column rack on the body shade holding a dynamic row of buttons and an
// inc/dec pair with a spring, a switchable view of two pages and a row of two panes with a
// resize separator between them.
class BasicViewsXvfbTest : public TBodyWindowFixture {
 protected:
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  void SetUp() override {
    // A skip leaves SetUp here, but TearDown still runs, as it does after a failed assertion
    // below. Its steps therefore have to cope with members that were never set.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mFolder = VelmoraTest::CurrentTestFolder("views-");
    TString error;
    ASSERT_TRUE(SkinImages::WriteSkinImages(VelmoraTest::Text(mFolder), error))
        << VelmoraTest::Utf8(error);
    SetSkinResourceFolder(VelmoraTest::Text(mFolder));
    // The parts are joined without a separator, so mFolder must end with a slash.
    SetFontSkinFolder(TDirectory(VelmoraTest::Text(mFolder + "Skin/")));
    TFontEngine::CreateInstance();
    // Made after the resource folders are set and the font engine exists; TearDown takes these
    // down in the reverse order.
    mSkin.emplace();
    mpDocument = new TLevelDocument();

    mShotPrefix = "basic-views-";
    OpenWindow(TSurfaceSize{420, 200}, mpDocument.Get());
    // Built before the window is shown, so that the first paint already has the whole panel.
    BuildPanel();

    ASSERT_TRUE(ShowWindow());
  }
  void TearDown() override {
    // A test that stops between press and release may leave a view holding the capture, and that
    // must be given up while the views still exist.
    ReleaseMouseCapture(0, 0, 0);
    mpFrame.Reset();
    mRoots.clear();
    mpWindow.Reset();
    mSkin.reset();
    TFontEngine::DestroyInstance();
    SetFontSkinFolder(TDirectory());
    SetSkinResourceFolder(TString());
  }

  TPtr<TButton> MakeButton(const char* caption, int32_t width, std::function<void()> handler) {
    TPtr<TButton> button(new TButton());
    button->SetCaption(VelmoraTest::Text(caption));
    button->SetSize(width, 22);
    button->SetClickedCallback(std::move(handler));
    return button;
  }

  // The order of the AddChild calls sets the places, from left to right in the rows and from top
  // to bottom in the rack. The rows are 404 wide, and the rack's spacing of 4 on both sides makes
  // 412.
  void BuildPanel() {
    mpRack = new TColumnRack();
    mpRack->SetBackgroundStyle(kBackgroundBodyShade);
    mpRack->SetSpacing(4, 4);
    mpFrame->AddChild(mpRack);

    // Buttons in a dynamic row, the spring pushing the last two right.
    TPtr<TDynamicRowLayoutView> buttons(new TDynamicRowLayoutView());
    buttons->SetSpacing(4);
    buttons->SetVerticalAlignment(kLayoutAlignCenter);
    buttons->SetSize(404, 22);
    mpLevelButton = MakeButton("Set level", 90, [this] {
      ++mLevelClicks;
      // Runs inside the step that the window's mouse gesture opened, so one click leaves one entry
      // in the undo chain.
      mpDocument->mLevel = mpDocument->mLevel.Value() + 1;
    });
    buttons->AddChild(mpLevelButton);
    // Takes what the others leave: 404 less three buttons of 90, the stepper's 24 and four gaps of
    // 4 is 94. The stepper and both buttons after it end up on the right.
    buttons->AddChild(TPtr<TView>(new TDynamicLayoutView::THorizontalSpring()));
    mpStepper = new TIncDecButtonPair();
    // The first handler belongs to the right arrow and the second to the left one.
    mpStepper->SetClickHandlers([this] { ++mSteps; }, [this] { --mSteps; });
    buttons->AddChild(mpStepper);
    mpPageButton = MakeButton("Next page", 90, [this] {
      ++mPageClicks;
      const TList<TPtr<TView>>& pages = mpPages->Views();
      // Switches between the two pages; anything other than the first page being current leads
      // back to the first.
      mpPages->SetCurrentView(mpPages->CurrentView() == pages[0].Get() ? pages[1].Get()
                                                                       : pages[0].Get());
    });
    buttons->AddChild(mpPageButton);
    // Has a counting handler although it is disabled, so that a click getting through would show.
    mpOffButton = MakeButton("Disabled", 90, [this] { ++mOffClicks; });
    mpOffButton->SetEnabled(false);
    buttons->AddChild(mpOffButton);
    mpRack->AddChild(buttons);

    // Two pages of text on panels.
    mpPages = new TSwitchableView();
    mpPages->SetSize(404, 30);
    for (const char* text : {"The first page", "The second page"}) {
      TPtr<TRowRack> page(new TRowRack());
      page->SetBackgroundStyle(kBackgroundBodyPanel);
      page->AddChild(TPtr<TView>(new TTextView(VelmoraTest::Text(text), kTextColorStrongBody)));
      mpPages->AddView(page);
    }
    // Fixes the starting page, from which one click on the page button must lead to the second.
    mpPages->SetCurrentView(mpPages->Views()[0].Get());
    mpRack->AddChild(mpPages);

    // Two panes with a separator between them.
    TPtr<TDynamicRowLayoutView> panes(new TDynamicRowLayoutView());
    panes->SetSize(404, 90);
    mpLeftPane = new TBackgroundView(kBackgroundInnerBodyPanel);
    mpLeftPane->SetCaption(VelmoraTest::Text("Left"));
    mpLeftPane->SetCaptionAlignment(2);
    mpLeftPane->SetSize(150, 90);
    panes->AddChild(mpLeftPane);
    mpSeparator = new TResizeSeparator(kSeparatorRaised);
    mpSeparator->SetLengths(TPtr<TLengthPolicy>(new TFixedLength(6)),
                            TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
    // Adds each delta to the pane's present width, so a delta has to count from the last report
    // and not from the start of the drag.
    mpSeparator->SetDragHandler([this](int32_t delta, int32_t, int32_t) {
      mDeltas.push_back(delta);
      mpLeftPane->SetSize(mpLeftPane->Width() + delta, mpLeftPane->Height());
    });
    panes->AddChild(mpSeparator);
    TPtr<TBackgroundView> right(new TBackgroundView(kBackgroundInnerBodyPanel));
    right->SetCaption(VelmoraTest::Text("Right"));
    right->SetCaptionAlignment(2);
    // Both axes are dynamic, so this pane gives way when the left one changes its width.
    right->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                      TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
    panes->AddChild(right);
    mpRack->AddChild(panes);
  }

  // The centre of a view in client coordinates.
  static std::vector<TColor> PixelsOf(const TSurface& surface, const TRect& rect) {
    std::vector<TColor> pixels;
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) pixels.push_back(surface.Pixel({x, y}));
    }
    return pixels;
  }

  // Decodes the generated textures into memory surfaces, which the
  // window draws into too.
  SkinRig::TImageFilePort mPort;
  std::string mFolder;
  TPtr<TLevelDocument> mpDocument;
  TPtr<TColumnRack> mpRack;
  TPtr<TButton> mpLevelButton;
  TPtr<TButton> mpPageButton;
  TPtr<TButton> mpOffButton;
  TPtr<TIncDecButtonPair> mpStepper;
  TPtr<TSwitchableView> mpPages;
  TPtr<TBackgroundView> mpLeftPane;
  TPtr<TResizeSeparator> mpSeparator;
  std::vector<int32_t> mDeltas;
  int mLevelClicks = 0;
  int mPageClicks = 0;
  int mOffClicks = 0;
  int mSteps = 0;
};

TEST_F(BasicViewsXvfbTest, TheLayoutsPlaceThePanelAndTheBodyShadeShows) {
  // The height is the three rows of 22, 30 and 90 with a spacing of 4 above, between and below
  // them.
  EXPECT_EQ(mpRack->Size(), (TSurfaceSize{412, 4 + 22 + 4 + 30 + 4 + 90 + 4}));
  EXPECT_EQ(mpLevelButton->AbsoluteRect(), (TRect{4, 4, 90, 22}));
  EXPECT_EQ(mpOffButton->AbsoluteRect(), (TRect{318, 4, 90, 22}));  // the spring took the rest
  // Counted back from the disabled button: 318 less the gap of 4 and the width of 90.
  EXPECT_EQ(mpPageButton->AbsoluteRect(), (TRect{224, 4, 90, 22}));
  // The stepper is 18 high in a row of 22, so centring moves it down by 2, from 4 to 6.
  EXPECT_EQ(mpStepper->AbsoluteRect(), (TRect{196, 6, 24, 18}));
  EXPECT_EQ(mpPages->CurrentView()->Size(), (TSurfaceSize{404, 30}));
  TMemorySurface* surface = Screenshot("normal");
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Pixel(TPoint{1, 1}), TSkin::Instance()->BodyShadeColor());
  // The button row ends at y 26 and the pages start at 30, so y 28 shows the rack itself.
  EXPECT_EQ(surface->Pixel(TPoint{200, 28}), TSkin::Instance()->BodyShadeColor());  // a gap
  const std::vector<TColor> enabledLook = PixelsOf(*surface, mpLevelButton->AbsoluteRect());

  mpLevelButton->SetEnabled(false);
  mpStepper->SetEnabled(false);
  surface = Screenshot("disabled");
  EXPECT_NE(PixelsOf(*surface, mpLevelButton->AbsoluteRect()), enabledLook);
}

TEST_F(BasicViewsXvfbTest, EachClickRunsItsHandlerOnceAndADocumentChangeIsOneStep) {
  const TPoint level = CentreOf(*mpLevelButton);
  MoveTo(level);
  Settle();
  ASSERT_TRUE(WaitUntil([&] { return mpLevelButton->LookState() == TSkin::kButtonLookUpHovered; }));
  TMemorySurface* hovered = Screenshot("hovered");
  ASSERT_NE(hovered, nullptr);
  // Half the button is 45 wide, so this point is 15 pixels in from its left edge. It is read
  // before the press, to be compared with the same point afterwards.
  const TColor hoveredFace = hovered->Pixel(TPoint{level.mX - 30, level.mY});
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return mpLevelButton->LookState() == TSkin::kButtonLookDown; }));
  TMemorySurface* pressed = Screenshot("pressed");
  EXPECT_NE(pressed->Pixel(TPoint{level.mX - 30, level.mY}), hoveredFace);
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return mLevelClicks == 1; }));
  // Gives a second, unwanted call time to arrive before the count is compared again.
  Settle();
  EXPECT_EQ(mLevelClicks, 1);
  EXPECT_EQ(mpDocument->mLevel.Value(), 1);
  EXPECT_EQ(mpDocument->UndoChain()->Count(), 1);

  Click(CentreOf(*mpPageButton));
  ASSERT_TRUE(WaitUntil([&] { return mPageClicks == 1; }));
  EXPECT_EQ(mpPages->CurrentView(), mpPages->Views()[1].Get());
  Click(CentreOf(mpStepper->RightArrow()));
  ASSERT_TRUE(WaitUntil([&] { return mSteps == 1; }));
  Click(CentreOf(mpStepper->LeftArrow()));
  Click(CentreOf(mpStepper->LeftArrow()));
  // One step up and two down: the counter passes 0 on its way from 1 to -1.
  ASSERT_TRUE(WaitUntil([&] { return mSteps == -1; }));
  Click(CentreOf(*mpOffButton));  // disabled: nothing
  Screenshot("second-page");
  EXPECT_EQ(mOffClicks, 0);
  EXPECT_EQ(mPageClicks, 1);
  EXPECT_EQ(mLevelClicks, 1);
  EXPECT_EQ(mSteps, -1);
  // Still the one step: the clicks on the page button and the arrows were gestures too, but
  // changed nothing in the document.
  EXPECT_EQ(mpDocument->UndoChain()->Count(), 1);
}

TEST_F(BasicViewsXvfbTest, APressDraggedOutOfTheButtonClicksNothing) {
  MoveTo(CentreOf(*mpLevelButton));
  Settle();
  Button(1, true);
  // An EXPECT lets the test go on to the release below even if the wait fails, so the button is
  // not left down.
  EXPECT_TRUE(WaitUntil([&] { return mpLevelButton->LookState() == TSkin::kButtonLookDown; }));
  // A point over the panes, whose row covers y 64 to 154, and well away from the button.
  MoveTo(TPoint{200, 150});
  Settle();
  Button(1, false);
  // No click will come to wait for; the end of the capture tells that the release was handled.
  EXPECT_TRUE(WaitUntil([&] { return !HasMouseCapture(); }));
  EXPECT_EQ(mLevelClicks, 0);
  EXPECT_EQ(mpDocument->UndoChain()->Count(), 0);
  EXPECT_EQ(mpLevelButton->LookState(), TSkin::kButtonLookUp);
}

TEST_F(BasicViewsXvfbTest, TheSeparatorReportsItsDeltas) {
  // Taken once before the drag, since the separator moves along with the left pane.
  const TPoint bar = CentreOf(*mpSeparator);
  const int32_t leftWidth = mpLeftPane->Width();
  MoveTo(bar);
  Settle();
  Button(1, true);
  EXPECT_TRUE(WaitUntil([&] { return HoldsMouseCapture(mpSeparator.Get()); }));
  MoveTo(TPoint{bar.mX + 5, bar.mY});
  // Waiting for the first report keeps the two moves apart; otherwise they could arrive as a
  // single delta of 2.
  EXPECT_TRUE(WaitUntil([&] { return !mDeltas.empty(); }));
  MoveTo(TPoint{bar.mX + 2, bar.mY});
  EXPECT_TRUE(WaitUntil([&] { return mDeltas.size() == 2; }));
  Button(1, false);
  Settle();
  // The pointer goes to 5 and then back to 2 from the start, so the second delta is 2 - 5 = -3 and
  // the pane gains 2 in all.
  EXPECT_EQ(mDeltas, (std::vector<int32_t>{5, -3}));
  EXPECT_EQ(mpLeftPane->Width(), leftWidth + 2);
  Screenshot("separator-moved");
}

}  // namespace

}  // namespace velmora
