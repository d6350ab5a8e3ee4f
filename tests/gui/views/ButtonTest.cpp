/*
 * Drives a button and a field of buttons with synthetic mouse events and checks their clicks,
 * looks, drawing and sizes. The fixture puts one button into its frame, and handlers append short
 * words to a global list that the tests compare with the sequence they expect. The list outlives a
 * test, so the fixture empties it on construction and the tests that run several click cases on
 * one button empty it again per case. The drawing tests paint the button onto one surface, call
 * the skin directly on a second one and compare the two, so they hold no stored pictures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using SkinRig::TTextSurface;
using VelmoraTest::Text;

// At namespace scope because a plain function such as RecordButtonFunction has no captures through
// which it could reach a list in the fixture.
std::vector<std::string> gButtonCalls;
// The two digits are down and repeated, in that order: a repeated release gives "function 01", the
// final release "function 00".
void RecordButtonFunction(bool down, bool repeated) {
  gButtonCalls.push_back(std::string("function ") + (down ? "1" : "0") + (repeated ? "1" : "0"));
}

// A button at (10, 10) of 40 x 20 in the fixture's frame that records its
// clicks.
class ButtonTest : public ControlsFixture {
 protected:
  ButtonTest() {
    gButtonCalls.clear();
    // The rectangle covers x 10 to 49 and y 10 to 29 of the frame; the points in the tests below
    // count on that.
    mpButton = Place(TPtr<TButton>(new TButton()), TRect{10, 10, 40, 20});
    mpButton->SetClickedCallback([] { gButtonCalls.push_back("click"); });
  }

  // Press in the middle, release at the point.
  void ClickReleasingAt(int32_t x, int32_t y) {
    // (30, 20) is the middle: 10 + 40 / 2 and 10 + 20 / 2.
    Mouse(30, 20, kMouseLeftDown);
    // The move comes first so that the button has seen the pointer at the release point before the
    // release arrives.
    Mouse(x, y, kMouseMove);
    Mouse(x, y, kMouseLeftUp);
  }

  TPtr<TButton> mpButton;
};

TEST_F(ButtonTest, AReleaseClicksOnlyOnePixelInsideTheEdge) {
  struct TCase {
    int32_t mX, mY;
    bool mClicks;
  };
  // The outermost pixel row or column on each side does not click: y 10 and 29 and x 10 and 49
  // fail, while y 11 and 28 and x 11 and 48 click.
  const TCase cases[] = {
      {30, 29, false}, {30, 28, true}, {30, 10, false}, {30, 11, true},
      {10, 20, false}, {11, 20, true}, {49, 20, false}, {48, 20, true},
  };
  for (const TCase& c : cases) {
    gButtonCalls.clear();
    ClickReleasingAt(c.mX, c.mY);
    EXPECT_EQ(gButtonCalls.size(), c.mClicks ? 1u : 0u) << c.mX << "," << c.mY;
    // The capture has to end with a release that clicks nothing as well; otherwise it would carry
    // over into the next case.
    EXPECT_FALSE(HasMouseCapture());
  }
}

TEST_F(ButtonTest, LooksFollowTheMouseFromEitherRestLook) {
  // Steps: move over, press, drag out, drag back, release over, leave.
  struct TCase {
    int32_t mRest;
    std::vector<int32_t> mLooks;
  };
  // The first row rests at 1, lights up to 2 and shows 0 from the press to the release, even while
  // dragged outside. The second rests at 0 and keeps 3 until the pointer leaves after the release,
  // so a press makes no visible difference to it.
  const TCase cases[] = {
      {TSkin::kButtonLookUp, {2, 0, 0, 0, 2, 1}},
      {TSkin::kButtonLookDown, {3, 3, 3, 3, 3, 0}},
  };
  for (const TCase& c : cases) {
    mpButton->SetRestState(c.mRest);
    std::vector<int32_t> looks;
    Mouse(30, 20, kMouseMove);
    looks.push_back(mpButton->LookState());
    Mouse(30, 20, kMouseLeftDown);
    looks.push_back(mpButton->LookState());
    Mouse(150, 80, kMouseMove);
    looks.push_back(mpButton->LookState());
    Mouse(30, 20, kMouseMove);
    looks.push_back(mpButton->LookState());
    Mouse(30, 20, kMouseLeftUp);
    looks.push_back(mpButton->LookState());
    // Leaving shows the rest look again and also takes the pointer off the button before the next
    // row starts.
    Mouse(150, 80, kMouseMove);
    looks.push_back(mpButton->LookState());
    EXPECT_EQ(looks, c.mLooks) << "rest " << c.mRest;
  }
}

TEST_F(ButtonTest, MovingOrShowingTheButtonRecomputesItsLookFromThePointer) {
  mpFrame->HandleMouseEvent(30, 20, kMouseMove, 0);  // the frame's last point
  // No mouse event follows the one above, so each change of look from here on has to come from the
  // setters themselves. While hidden, the button is not hovered although the pointer still lies
  // over its area.
  mpButton->SetVisible(false);
  EXPECT_EQ(mpButton->LookState(), TSkin::kButtonLookUp);
  mpButton->SetVisible(true);
  EXPECT_EQ(mpButton->LookState(), TSkin::kButtonLookUpHovered);
  // At (100, 60) the button covers x 100 to 139 and y 60 to 79, which leaves the pointer at (30,
  // 20) outside.
  mpButton->SetPosition(100, 60);
  EXPECT_EQ(mpButton->LookState(), TSkin::kButtonLookUp);
  mpButton->SetRestState(TSkin::kButtonLookDown);
  // Back under the pointer the button is hovered again, now in the variant that belongs to the new
  // rest look.
  mpButton->SetPosition(10, 10);
  EXPECT_EQ(mpButton->LookState(), TSkin::kButtonLookDownHovered);
}

TEST_F(ButtonTest, PressDragOutAndReleaseClicksNothingAndRestoresTheRestLook) {
  Mouse(30, 20, kMouseMove);
  Mouse(30, 20, kMouseLeftDown);
  EXPECT_EQ(mpButton->LookState(), TSkin::kButtonLookDown);
  Mouse(150, 80, kMouseMove);
  Mouse(150, 80, kMouseLeftUp);
  EXPECT_TRUE(gButtonCalls.empty());
  // The pointer is at (150, 80) by now, so this is the plain rest look and not the hovered one.
  EXPECT_EQ(mpButton->LookState(), TSkin::kButtonLookUp);
  // A disabled button neither presses nor lights up.
  mpButton->SetEnabled(false);
  Mouse(30, 20, kMouseMove);
  Mouse(30, 20, kMouseLeftDown);
  Mouse(30, 20, kMouseLeftUp);
  EXPECT_TRUE(gButtonCalls.empty());
  EXPECT_EQ(mpButton->LookState(), TSkin::kButtonLookUp);
}

TEST_F(ButtonTest, RepeatedReleasesClickWithTheRepeatFlagOnlyWithAutoRepeat) {
  // The fixture's clicked callback has not been cleared, yet the expected lists hold no "click":
  // with a click function set, that function alone is called.
  mpButton->SetClickFunction(&RecordButtonFunction);
  struct TCase {
    bool mAutoRepeat;
    std::vector<std::string> mCalls;
  };
  const TCase cases[] = {
      {true, {"function 01", "function 01", "function 00"}},
      {false, {"function 00"}},
  };
  for (const TCase& c : cases) {
    gButtonCalls.clear();
    mpButton->SetAutoRepeat(c.mAutoRepeat);
    Mouse(30, 20, kMouseLeftDown);
    // Both cases expect true: without auto-repeat a repeated release still counts as handled, it
    // merely calls nothing.
    EXPECT_TRUE(Mouse(30, 20, kMouseLeftUp, kMouseFlagRepeated));
    // Repeats go on with the pointer moved away.
    EXPECT_TRUE(Mouse(150, 80, kMouseLeftUp, kMouseFlagRepeated));
    // Repeated releases leave the capture with the button, which is why the second one reaches it
    // from (150, 80).
    EXPECT_TRUE(HoldsMouseCapture(mpButton.Get()));
    Mouse(30, 20, kMouseLeftUp);
    EXPECT_EQ(gButtonCalls, c.mCalls) << "auto-repeat " << c.mAutoRepeat;
  }
}

// Handlers are added one at a time and the earlier ones stay set, so the order of the recorded
// calls shows the precedence: right-click function, then right-clicked callback, then the ordinary
// click function.
TEST_F(ButtonTest, RightClicksTakeTheFirstSetHandlerAndEmptyHandlersAnswerFalse) {
  TButton& button = *mpButton;
  // The fixture's callback has to go first, or the step with nothing set would not be tested.
  button.SetClickedCallback(nullptr);
  // The release goes straight to the button because its return value is what the test wants. Since
  // it bypasses the normal release, the test ends the capture itself after each call.
  const auto rightClick = [&] {
    Mouse(30, 20, kMouseRightDown);
    return button.OnRightMouseUp(30, 20, 0);
  };
  EXPECT_FALSE(rightClick());  // nothing set
  ReleaseMouseCapture(0, 0, 0);
  button.SetClickFunction(&RecordButtonFunction);
  EXPECT_TRUE(rightClick());
  ReleaseMouseCapture(0, 0, 0);
  button.SetRightClickedCallback([] { gButtonCalls.push_back("right handler"); });
  EXPECT_TRUE(rightClick());
  ReleaseMouseCapture(0, 0, 0);
  button.SetRightClickFunction([](bool, bool) { gButtonCalls.push_back("right function"); });
  EXPECT_TRUE(rightClick());
  ReleaseMouseCapture(0, 0, 0);
  EXPECT_EQ(gButtonCalls,
            (std::vector<std::string>{"function 00", "right handler", "right function"}));
  // The click function is the key-binding handler too.
  EXPECT_EQ(button.KeyBindingHandler(), TKeyBindingHandler(&RecordButtonFunction));
}

TEST_F(ButtonTest, DrawKindsPickTheSkinsFaces) {
  TSkin& skin = *TSkin::Instance();
  mpButton->SetCaption(Text("Go"));
  const TString caption = Text("Go");
  struct TCase {
    const char* mWhat;
    int32_t mKind;
    TRect mRect;
    std::function<void(TTextSurface&, const TRect&)> mExpected;
  };
  // Kind 1 stands here twice because the shape decides its face: 20 x 20 is round, 40 x 20 a
  // rounded button. For kind 10 the expected drawing is empty, so the button must leave its
  // surface untouched.
  const TCase cases[] = {
      {"square kind 1: the round face", kButtonDrawRound, TRect{10, 10, 20, 20},
       [&](TTextSurface& s, const TRect& r) {
         skin.DrawRoundButton(s, r, 1, nullptr, caption, 2, TFontRole::kStandard, false, true);
       }},
      {"oblong kind 1: a rounded button", kButtonDrawRound, TRect{10, 10, 40, 20},
       [&](TTextSurface& s, const TRect& r) {
         skin.DrawButton(s, r, 1, TSkin::kButtonShapeRounded, nullptr, caption, 2,
                         TFontRole::kStandard, false, true);
       }},
      {"kind 4: rounded right", kButtonDrawRoundedRight, TRect{10, 10, 40, 20},
       [&](TTextSurface& s, const TRect& r) {
         skin.DrawButton(s, r, 1, TSkin::kButtonShapeRoundedRight, nullptr, caption, 2,
                         TFontRole::kStandard, false, true);
       }},
      {"kind 9: a tab standing on a bar", kButtonDrawTabAbove, TRect{10, 10, 40, 20},
       [&](TTextSurface& s, const TRect& r) {
         skin.DrawTabButton(s, r, 1, 1, nullptr, caption, 2, TFontRole::kStandard, true);
       }},
      {"kind 10: nothing", 10, TRect{10, 10, 40, 20}, [](TTextSurface&, const TRect&) {}},
  };
  for (const TCase& c : cases) {
    mpButton->SetDrawKind(c.mKind);
    // Setting the size is enough, since the rectangles in the table share the fixture's position
    // (10, 10).
    mpButton->SetSize(c.mRect.mWidth, c.mRect.mHeight);
    const TPtr<TTextSurface> drawn = SkinRig::MakeTextSurface(60, 40);
    const TPtr<TTextSurface> expected = SkinRig::MakeTextSurface(60, 40);
    mpButton->Draw(*drawn);
    c.mExpected(*expected, c.mRect);
    bool same = true;
    // Both loops stop at the first difference, so a wrong face gives one failure per case instead
    // of one per pixel.
    for (int y = 0; y < 40 && same; ++y) {
      for (int x = 0; x < 60 && same; ++x) {
        same = drawn->Pixel(TPoint{x, y}) == expected->Pixel(TPoint{x, y});
      }
    }
    EXPECT_TRUE(same) << c.mWhat;
    // The surfaces also note the texts drawn on them, so a wrong or misplaced caption is caught
    // apart from the pixels.
    EXPECT_EQ(drawn->mTexts, expected->mTexts) << c.mWhat;
  }
}

TEST_F(ButtonTest, TabsStretchTheirOverlayOnePixelBeyondTopAndBottom) {
  const TPtr<TView> overlay(new TView());
  mpButton->SetOverlayView(overlay);
  // The overlay's position is relative to the button: (0, 0) although the button itself stands at
  // (10, 10).
  EXPECT_EQ(overlay->Position(), (TPoint{0, 0}));
  EXPECT_EQ(overlay->Size(), (TSurfaceSize{40, 20}));
  for (const int32_t kind : {kButtonDrawTabBelow, kButtonDrawTabAbove}) {
    mpButton->SetDrawKind(kind);
    // One pixel more at the top and one at the bottom: y goes from 0 to -1 and the height from 20
    // to 22.
    EXPECT_EQ(overlay->Position(), (TPoint{0, -1})) << kind;
    EXPECT_EQ(overlay->Size(), (TSurfaceSize{40, 22})) << kind;
  }
  // The stretch must not stick: going back to a plain kind restores the button's own rectangle.
  mpButton->SetDrawKind(kButtonDrawPlain);
  EXPECT_EQ(overlay->Position(), (TPoint{0, 0}));
  EXPECT_EQ(overlay->Size(), (TSurfaceSize{40, 20}));
}

TEST_F(ButtonTest, AColouredFaceDrawsTheCaptionInTheSecondColour) {
  TSkin& skin = *TSkin::Instance();
  mpButton->SetCaption(Text("Go"));
  mpButton->SetColors(TColor{200, 40, 40}, TColor{250, 250, 0});
  const TPtr<TTextSurface> drawn = SkinRig::MakeTextSurface(60, 40);
  const TPtr<TTextSurface> expected = SkinRig::MakeTextSurface(60, 40);
  mpButton->Draw(*drawn);
  // The skin takes the two colours in the opposite order from SetColors, so the second one given
  // to the button comes first here.
  skin.DrawColoredButton(*expected, TRect{10, 10, 40, 20}, 1, TSkin::kButtonShapeNearlySquare,
                         TColor{250, 250, 0}, TColor{200, 40, 40}, nullptr, Text("Go"), 2,
                         TFontRole::kStandard, true);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      ASSERT_EQ(drawn->Pixel(TPoint{x, y}), expected->Pixel(TPoint{x, y})) << x << "," << y;
    }
  }
}

TEST_F(ButtonTest, CaptionsAndBitmapsSizeAButtonThatHasNoSizeYet) {
  const TPtr<TButton> fresh(new TButton());
  fresh->SetCaption(Text("Play"));
  // 4 pixels are added to the text's width; the height is 18 whatever the text.
  EXPECT_EQ(fresh->Size(),
            (TSurfaceSize{TextWidthInRole(Text("Play"), TFontRole::kStandard) + 4, 18}));
  const TPtr<TBitmap> left(new TBitmap(Text("Icons/ArrowLeft.bmp")));
  const TPtr<TBitmap> down(new TBitmap(Text("Icons/ArrowDown.bmp")));
  const TPtr<TButton> sized(new TButton());
  sized->SetBitmaps(left, down, true);
  // The wider of the two bitmaps decides, so the button has room for either of them.
  EXPECT_EQ(sized->Size(),
            (TSurfaceSize{std::max(left->Size().mWidth, down->Size().mWidth) + 4, 18}));
  EXPECT_TRUE(left->HasColorKey());
  EXPECT_EQ(left->ColorKey(), (TColor{0, 0, 0}));
  // A damaged bitmap draws the button without it.
  const std::string damaged = VelmoraTest::CurrentTestFolder("button-") + "damaged.bmp";
  VelmoraTest::WriteFileText(damaged, "not a bitmap");
  const TPtr<TBitmap> broken(new TBitmap(Text(damaged)));
  // One damaged bitmap serves for both looks. Draw must get through without throwing, and the
  // bitmap's size reads as 0 x 0.
  mpButton->SetBitmaps(broken, broken, true);
  const TPtr<TTextSurface> surface = SkinRig::MakeTextSurface(60, 40);
  mpButton->Draw(*surface);
  EXPECT_EQ(SafeBitmapSize(broken.Get()), (TSurfaceSize{0, 0}));
}

// ---- the field

TEST_F(ButtonTest, AFieldSharesItsLengthAndGivesTheLastButtonTheRemainder) {
  struct TCase {
    int32_t mCount;
    bool mVertical;
    int32_t mDistance;
    int32_t mLength;
    std::vector<int32_t> mStarts;
    std::vector<int32_t> mLengths;
  };
  // The gap between neighbours is the distance less 2. With distance 2 there is none: 100 / 3 is
  // 33 and the last button gets 34. With distance 4 two gaps of 2 leave 96, or 32 for each. With
  // distance 1 the buttons overlap by a pixel, so 101 is shared as 50 and 51. A field without
  // buttons must cope with a size too.
  const TCase cases[] = {
      {3, false, 2, 100, {0, 33, 66}, {33, 33, 34}},
      {3, true, 2, 100, {0, 33, 66}, {33, 33, 34}},
      {3, false, 4, 100, {0, 34, 68}, {32, 32, 32}},
      {2, false, 1, 100, {0, 49}, {50, 51}},
      {0, false, 2, 100, {}, {}},
  };
  for (const TCase& c : cases) {
    const TPtr<TButtonField> field(new TButtonField(c.mCount, c.mVertical));
    field->SetButtonDistance(c.mDistance);
    if (c.mVertical) {
      field->SetSize(20, c.mLength);
    } else {
      field->SetSize(c.mLength, 20);
    }
    std::vector<int32_t> starts;
    std::vector<int32_t> lengths;
    for (int32_t i = 0; i < field->ButtonCount(); ++i) {
      const TButton& button = *field->ButtonAt(i);
      starts.push_back(c.mVertical ? button.Position().mY : button.Position().mX);
      lengths.push_back(c.mVertical ? button.Height() : button.Width());
      // Across its direction a field gives its buttons its full extent.
      EXPECT_EQ(c.mVertical ? button.Width() : button.Height(), 20);
    }
    EXPECT_EQ(starts, c.mStarts) << c.mCount << " distance " << c.mDistance;
    EXPECT_EQ(lengths, c.mLengths) << c.mCount << " distance " << c.mDistance;
  }
  const TPtr<TButtonField> row(new TButtonField(4, false));
  // Without a size set, four buttons come to 72, or 18 each. Default captions count from 1, so
  // index 3 shows "4".
  EXPECT_EQ(row->Size(), (TSurfaceSize{72, 18}));
  EXPECT_EQ(VelmoraTest::Utf8(row->ButtonAt(3)->Caption()), "4");
}

TEST_F(ButtonTest, AFieldReportsTheIndexOfTheClickedButton) {
  const TPtr<TButtonField> field =
      Place(TPtr<TButtonField>(new TButtonField(3, false)), TRect{10, 50, 90, 18});
  // The 90 pixels give about 30 to each button, so x 45, 75 and 15 fall on the indexes 1, 2 and 0.
  std::vector<std::string> clicks;
  field->SetClickHandler([&](int32_t index) { clicks.push_back("left " + std::to_string(index)); });
  Mouse(45, 58, kMouseLeftDown);
  Mouse(45, 58, kMouseLeftUp);
  Mouse(75, 58, kMouseRightDown);
  Mouse(75, 58, kMouseRightUp);  // no right handler: the left one
  field->SetRightClickHandler(
      [&](int32_t index) { clicks.push_back("right " + std::to_string(index)); });
  Mouse(15, 58, kMouseRightDown);
  Mouse(15, 58, kMouseRightUp);
  EXPECT_EQ(clicks, (std::vector<std::string>{"left 1", "left 2", "right 0"}));
  // The field passes its disabled state on to its buttons, and the one that is left after the
  // caption change below must still have it.
  field->SetEnabled(false);
  EXPECT_FALSE(field->ButtonAt(2)->IsEnabled());
  // Fewer captions remove buttons from the end.
  TStringList captions;
  captions.Append(Text("A"));
  field->SetButtonCaptions(captions);
  EXPECT_EQ(field->ButtonCount(), 1);
  // The remaining button takes over the whole width of the field.
  EXPECT_EQ(field->ButtonAt(0)->Width(), 90);
  EXPECT_FALSE(field->ButtonAt(0)->IsEnabled());
}

TEST_F(ButtonTest, FitToContentGivesEachButtonItsNaturalWidthInARow22High) {
  const ControlsTest::TScopedFonts fonts;
  const TPtr<TButtonField> field(new TButtonField(3, false));
  field->SetButtonDistance(3);  // a gap of 1
  TStringList captions;
  captions.Append(Text("One"));
  captions.Append(Text("Second"));
  // The third button has an empty caption, so its width comes from the bitmap alone.
  captions.Append(Text(""));
  field->SetButtonCaptions(captions);
  field->SetBoldCaptions();
  const TPtr<TBitmap> left(new TBitmap(Text("Icons/ArrowLeft.bmp")));
  field->SetButtonBitmaps(2, left, left, true);
  // Captions, bold type and bitmaps have to be in place before this call, which measures them.
  field->FitToContent();
  const int32_t one = TextWidthInRole(Text("One"), TFontRole::kBold) + 12;
  const int32_t second = TextWidthInRole(Text("Second"), TFontRole::kBold) + 12;
  const int32_t icon = left->Size().mWidth + 8;
  // Makes sure that the two texts really measure differently; with equal widths a field that gave
  // its buttons one common width could pass.
  ASSERT_GT(second, one);
  // The 2 stands for the two gaps of 1 between three buttons.
  EXPECT_EQ(field->Size(), (TSurfaceSize{one + second + icon + 2, 22}));
  EXPECT_EQ(field->ButtonAt(1)->Position(), (TPoint{one + 1, 0}));
  EXPECT_EQ(field->ButtonAt(2)->Position(), (TPoint{one + second + 2, 0}));
  EXPECT_EQ(field->ButtonAt(2)->Size(), (TSurfaceSize{icon, 22}));
  EXPECT_EQ(field->ButtonAt(0)->CaptionFontRole(), TFontRole::kBold);
}

TEST_F(ButtonTest, ConstructionHelpersPlaceAndWireTheirViews) {
  const TPtr<TButton> text = AddTextButton(
      *mpFrame, TPoint{5, 60}, TSurfaceSize{50, 18}, Text("Text"),
      [] { gButtonCalls.push_back("text"); }, nullptr);
  const TPtr<TButton> function = AddTextButtonWithFunction(
      *mpFrame, TPoint{60, 60}, TSurfaceSize{50, 18}, Text("Fn"), &RecordButtonFunction);
  // The spacer covers 7 x 9 pixels at the frame's origin, clear of the points clicked below.
  const TPtr<TView> spacer = AddSpacer(*mpFrame, TSurfaceSize{7, 9});
  EXPECT_EQ(text->Parent(), mpFrame.Get());
  EXPECT_EQ(text->Position(), (TPoint{5, 60}));
  EXPECT_EQ(spacer->Size(), (TSurfaceSize{7, 9}));
  EXPECT_EQ(spacer->Position(), (TPoint{0, 0}));
  // (30, 69) lies in the first button, x 5 to 54 and y 60 to 77; (80, 69) lies in the second, x 60
  // to 109.
  Mouse(30, 69, kMouseLeftDown);
  Mouse(30, 69, kMouseLeftUp);
  Mouse(80, 69, kMouseLeftDown);
  Mouse(80, 69, kMouseLeftUp);
  EXPECT_EQ(gButtonCalls, (std::vector<std::string>{"text", "function 00"}));
  EXPECT_EQ(function->KeyBindingHandler(), TKeyBindingHandler(&RecordButtonFunction));
}

}  // namespace

}  // namespace velmora
