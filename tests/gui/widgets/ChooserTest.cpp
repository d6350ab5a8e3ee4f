#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/platform/fonts/Font.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/widgets/Chooser.h"
#include "gui/widgets/SidebarChooser.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using VelmoraTest::Text;

// Every character 8 pixels wide, drawing nothing: names measure exactly.
class TEightPixelFont : public TFont {
 public:
  float Height() const override { return 12; }
  float Width() const override { return 8; }
  bool IsBold() const override { return false; }
  bool IsItalic() const override { return false; }
  float UnderlinePosition() const override { return 10; }
  float MaxAdvance() const override { return 8; }
  float Ascender() const override { return 10; }
  float ExtraHorizontalSpacing() const override { return 0; }
  float ExtraVerticalSpacing() const override { return 0; }
  int CharWidth(char16_t) override { return 8; }
  // Strictly linear in the length, with no kerning or rounding: "Abcde" gives 40, the figure the
  // width case of the first test builds on.
  int TextWidth(const TString& text) override { return 8 * text.Length(); }
  int TextHeight(const TString&) override { return 12; }
  TPoint DrawTwoToneText(TPoint& end, TSurface&, const TPoint& at, const TString&, const TColor&,
                         const TColor&, const float[2], float) override {
    // As nothing is drawn, the text ends where it began; the out parameter and the result both
    // carry that point. The other drawing methods do the same.
    return end = at;
  }
  TPoint DrawText(TPoint& end, TSurface&, const TPoint& at, const TString&, const TColor&, float,
                  TGlyphMaskMode, float) override {
    return end = at;
  }
  TPoint DrawStrokedText(TPoint& end, TSurface&, const TPoint& at, const TString&, const TColor&,
                         int, float, TGlyphMaskMode, float) override {
    return end = at;
  }
  TPoint DrawRotatedText(TPoint& end, TSurface&, const TPoint& at, const TString&, const TColor&,
                         TTextDirection, float, TGlyphMaskMode, float) override {
    return end = at;
  }
  TPoint DrawStrokedRotatedText(TPoint& end, TSurface&, const TPoint& at, const TString&,
                                const TColor&, int, TTextDirection, float, TGlyphMaskMode,
                                float) override {
    return end = at;
  }
};

// The image port of the controls' fixture measuring with the font above.
class TEightPixelFontPort : public SkinRig::TImageFilePort {
 public:
  // The role is ignored, so a widget measures the same in every role. The port keeps the font
  // alive through mpFont; callers get a bare pointer.
  TFont* FontOfRole(TFontRole) const override { return mpFont.Get(); }
  TPtr<TEightPixelFont> mpFont{new TEightPixelFont()};
};

// An enumeration whose names the test sets.
class TNamedEnum : public TObservableEnumBase {
 public:
  explicit TNamedEnum(std::vector<std::string> names) : mNames(std::move(names)) {}
  void ValueNames(TList<TString>& names) const override {
    // Appends in the order of mNames without clearing the list first. A name's position is the
    // value that selects it, counted from 0.
    for (const std::string& name : mNames) names.Append(Text(name));
  }
  std::vector<std::string> mNames;
};

class ChooserTest : public ControlsFixture {
 protected:
  // A chooser of the names at (10, 10).
  TPtr<TChooser> PlaceChooser(TNamedEnum& value) {
    // The size stays as the constructor measured it from the names. For mThree that is 58 by 42,
    // so in the frame its rows start at y 10, 24 and 38 and end at 52.
    TPtr<TChooser> chooser(new TChooser(&value));
    chooser->SetPosition(10, 10);
    mpFrame->AddChild(chooser);
    return chooser;
  }
  // Paints what is dirty and answers it.
  TList<TRect> PaintDirty() {
    // The surface is made afresh for each call because only the returned rectangles matter.
    // Painting also uses up the dirty state, so a second call reports just what changed since the
    // first.
    const TPtr<TMemorySurface> surface = MakeLockedSurface(200, 100, TPixelFormatId::kBgra32);
    return ViewsTest::PaintInto(*mpFrame, *surface);
  }

  TEightPixelFontPort mFontPort;
  // Value 0 is "Abcde", 1 is "Ab" and 2 is "A". It starts at 0, which the repaint test counts on
  // for its old row.
  TNamedEnum mThree{{"Abcde", "Ab", "A"}};
};

TEST_F(ChooserTest, IsAsWideAsItsWidestNameAndFourteenPixelsARow) {
  struct TCase {
    std::vector<std::string> mNames;
    TSurfaceSize mSize;
  };
  // The width is the widest name, or 18 if that is more, plus 18; the height is 14 a row. "A" and
  // "B" measure 8, so they give 18 + 18 = 36 by 28. Without names the size is empty, the minimum
  // width included.
  const TCase cases[] = {
      // The widest is 40 pixels: 40 + 18 by three rows.
      {{"Abcde", "Ab", "A"}, {58, 42}},
      // Names narrower than 18 pixels still leave 18 for the name.
      {{"A", "B"}, {36, 28}},
      {{}, {0, 0}},
  };
  for (const TCase& c : cases) {
    // Declared before the chooser and so destroyed after it: the value outlives the widget bound
    // to it.
    TNamedEnum value(c.mNames);
    const TPtr<TChooser> chooser(new TChooser(&value));
    EXPECT_EQ(chooser->Size(), c.mSize) << c.mNames.size() << " names";
    EXPECT_EQ(chooser->RowCount(), static_cast<int32_t>(c.mNames.size()));
  }
}

TEST_F(ChooserTest, APressPicksTheRowUnderItAndNothingBelowTheRows) {
  const TPtr<TChooser> chooser = PlaceChooser(mThree);
  // Taller than its rows, as a layout may make it.
  chooser->SetSize(58, 60);
  struct TCase {
    int32_t mY;
    bool mHandled;
    int mValue;
  };
  // The row is the distance from the chooser's top divided by 14: 3 gives row 0, 30 gives row 2
  // and 14, the first pixel of the next row, gives row 1. At 47 the quotient is 3, past the last
  // row though inside the height of 60. That case expects the 1 left by the case before it, so the
  // order of the cases matters.
  const TCase cases[] = {
      {10 + 3, true, 0},
      {10 + 30, true, 2},
      {10 + 14, true, 1},
      // 5 pixels below the last row.
      {10 + 42 + 5, false, 1},
  };
  for (const TCase& c : cases) {
    // Through the frame: the press takes the capture first.
    Mouse(20, c.mY, kMouseLeftDown);
    // The capture is taken even by the press below the rows, which picks nothing.
    EXPECT_TRUE(HoldsMouseCapture(chooser.Get()));
    EXPECT_EQ(mThree.Value(), c.mValue) << c.mY;
    // The same press once more, straight to the handler, to read its own answer. It hits the same
    // row, so the value checked above does not move.
    EXPECT_EQ(chooser->OnMouseDown(20, c.mY, 0), c.mHandled) << c.mY;
    // Lets the next case start without a capture, as its press must take one itself.
    ReleaseMouseCapture(0, 0, 0);
  }
  // Without the capture a press picks nothing.
  EXPECT_FALSE(chooser->OnMouseDown(20, 13, 0));
  // y 13 lies over row 0, so an accepted press would have changed the 1 to 0.
  EXPECT_EQ(mThree.Value(), 1);
}

TEST_F(ChooserTest, TheReleasePicksTheRowItEndsOn) {
  const TPtr<TChooser> chooser = PlaceChooser(mThree);
  Mouse(20, 13, kMouseLeftDown);
  EXPECT_EQ(mThree.Value(), 0);
  Mouse(20, 40, kMouseMove);
  EXPECT_TRUE(Mouse(20, 40, kMouseLeftUp));
  // The release at y 40 is 30 below the top, hence row 2, although the press had picked row 0.
  EXPECT_EQ(mThree.Value(), 2);
  // Ending below the rows keeps the value.
  Mouse(20, 13, kMouseLeftDown);
  // y 80 is 70 below the top, which would be row 5 of three. The handler declines, and the 0
  // picked by the press stays through the frame's own release as well.
  EXPECT_FALSE(chooser->OnMouseUp(20, 80, 0));
  Mouse(20, 80, kMouseMove);
  Mouse(20, 80, kMouseLeftUp);
  EXPECT_EQ(mThree.Value(), 0);
}

TEST_F(ChooserTest, AClickOnRowTwoRepaintsOnlyTheOldAndTheNewRow) {
  const TPtr<TChooser> chooser = PlaceChooser(mThree);
  // Uses up the dirty area left by placing the chooser; otherwise the second paint would report
  // that too.
  PaintDirty();
  Mouse(20, 10 + 30, kMouseLeftDown);
  ASSERT_EQ(mThree.Value(), 2);
  const TList<TRect> painted = PaintDirty();
  std::vector<TRect> rects(painted.begin(), painted.end());
  // Row 0 was chosen before and row 2 is chosen now. Row 1, at y 24 between them, must not appear,
  // and the two must come as separate rectangles rather than one that spans all three rows.
  const std::vector<TRect> rows{TRect{10, 10, 58, 14}, TRect{10, 10 + 28, 58, 14}};
  EXPECT_EQ(rects, rows);
}

TEST_F(ChooserTest, TheWheelStepsWithinTheRowsOfAnEnabledChooser) {
  const TPtr<TChooser> chooser = PlaceChooser(mThree);
  struct TCase {
    bool mEnabled;
    int mStart;
    TMouseAction mWheel;
    bool mHandled;
    int mEnd;
  };
  // Turning the wheel towards the user adds one and turning it away takes one off. At either end
  // the value neither wraps nor moves and the event counts as not handled. A disabled chooser
  // declines both directions, even from the middle row where both steps would be possible.
  const TCase cases[] = {
      {true, 0, kMouseWheelAway, false, 0},    {true, 0, kMouseWheelTowards, true, 1},
      {true, 2, kMouseWheelTowards, false, 2}, {true, 2, kMouseWheelAway, true, 1},
      {false, 1, kMouseWheelAway, false, 1},   {false, 1, kMouseWheelTowards, false, 1},
  };
  for (const TCase& c : cases) {
    chooser->SetEnabled(c.mEnabled);
    mThree.SetValue(c.mStart);
    EXPECT_EQ(Mouse(20, 20, c.mWheel), c.mHandled) << c.mStart << " " << c.mWheel;
    EXPECT_EQ(mThree.Value(), c.mEnd) << c.mStart << " " << c.mWheel;
  }
}

TEST_F(ChooserTest, ADyingValueLeavesAChooserThatPicksNothing) {
  // Declared outside the block so that it outlives the value, which dies at the closing brace.
  TPtr<TChooser> chooser;
  {
    TNamedEnum value({"One", "Two"});
    chooser = PlaceChooser(value);
  }
  Mouse(20, 13, kMouseLeftDown);
  EXPECT_TRUE(HoldsMouseCapture(chooser.Get()));
  // The capture is held at this point, so the refusal comes from the lost value and not from a
  // missing capture.
  EXPECT_FALSE(chooser->OnMouseDown(20, 13, 0));
  EXPECT_FALSE(chooser->OnMouseWheelDown(20, 13, 0));
  // Nothing is compared here: the paint pass only has to get through without a value to read.
  PaintDirty();
}

// ---- the sidebar

class SidebarChooserTest : public ControlsFixture {
 protected:
  SidebarChooserTest() {
    TList<TPtr<TRecolorableBitmap>> bitmaps;
    TList<TString> names;
    for (const char* name : {"Audio", "MIDI", "Look"}) {
      // All three icons use one image and so have equal sizes, which the stacking test relies on
      // when it multiplies the height of icon 0.
      bitmaps.Append(TPtr<TRecolorableBitmap>(new TRecolorableBitmap(Text("Icons/ArrowLeft.bmp"))));
      names.Append(Text(name));
    }
    mpSidebar = new TSidebarChooser(&mPage, bitmaps, names, kSidebarStylePanel);
    mpSidebar->SetPosition(0, 0);
    mpFrame->AddChild(mpSidebar);
  }
  // The result is dereferenced at once, so the index must be that of an existing icon, 0 to 2.
  TSidebarChooserIconView& Icon(int32_t index) const { return *mpSidebar->Icon(index); }
  // Centred only across the icon; vertically it lies 4 pixels above the bottom edge, on the
  // caption and not on the bitmap. With icons of 40 by 30, icon 2 starts at y 64 and the point is
  // (20, 90).
  TPoint Centre(int32_t index) const {
    const TRect rect = Icon(index).AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight - 4};
  }

  TObservableBaseType<int> mPage{0};
  TPtr<TSidebarChooser> mpSidebar;
};

TEST_F(SidebarChooserTest, IconsStackWithTwoPixelGapsAndTakeTheSizeTheyAreGiven) {
  const TSurfaceSize bitmap = Icon(0).BitmapView()->Size();
  // The bitmap sits 2 pixels in from the left and top. That leaves 2 at the right and, of the 18
  // extra in height, 16 below it for the caption.
  EXPECT_EQ(Icon(0).Size(), (TSurfaceSize{bitmap.mWidth + 4, bitmap.mHeight + 18}));
  EXPECT_EQ(Icon(0).BitmapView()->Position(), (TPoint{2, 2}));
  EXPECT_EQ(Icon(1).Position().mY, Icon(0).Height() + 2);
  // Three icons have two gaps of 2 pixels between them, hence the 4.
  EXPECT_EQ(mpSidebar->Size(), (TSurfaceSize{Icon(0).Width(), 3 * Icon(0).Height() + 4}));
  // Replaces the size measured from the bitmap and stacks the icons again: 3 * 30 + 4 makes the
  // sidebar 94 high.
  mpSidebar->SetIconSize(40, 30);
  EXPECT_EQ(Icon(2).Size(), (TSurfaceSize{40, 30}));
  EXPECT_EQ(mpSidebar->Size(), (TSurfaceSize{40, 3 * 30 + 4}));
}

TEST_F(SidebarChooserTest, AClickOnAnIconOrItsCaptionChoosesIt) {
  mpSidebar->SetIconSize(40, 30);
  const TPoint caption = Centre(2);
  EXPECT_TRUE(Mouse(caption.mX, caption.mY, kMouseLeftDown));
  EXPECT_EQ(mPage.Value(), 2);
  // The page has already changed on the press; the release just ends this click before the next
  // one begins.
  Mouse(caption.mX, caption.mY, kMouseLeftUp);
  // On the bitmap the click goes through the bitmap view's handler.
  const TRect bitmap = Icon(1).BitmapView()->AbsoluteRect();
  Mouse(bitmap.mX + 2, bitmap.mY + 2, kMouseLeftDown);
  Mouse(bitmap.mX + 2, bitmap.mY + 2, kMouseLeftUp);
  EXPECT_EQ(mPage.Value(), 1);
  EXPECT_TRUE(Icon(1).IsChosen());
  EXPECT_FALSE(Icon(2).IsChosen());
}

TEST_F(SidebarChooserTest, TheWheelStepsAndAlwaysAnswersTrue) {
  struct TCase {
    int mStart;
    TMouseAction mWheel;
    int mEnd;
  };
  // The first two cases stand at an end, where the value stays but the event still counts as
  // handled, unlike with the text chooser.
  const TCase cases[] = {
      {2, kMouseWheelTowards, 2},
      {0, kMouseWheelAway, 0},
      {1, kMouseWheelTowards, 2},
      {1, kMouseWheelAway, 0},
  };
  // The pointer stays over icon 0 in every case, so the steps count from the chosen page and not
  // from the icon under the pointer.
  const TPoint at = Centre(0);
  for (const TCase& c : cases) {
    mPage.SetValue(c.mStart);
    EXPECT_TRUE(Mouse(at.mX, at.mY, c.mWheel)) << c.mStart << " " << c.mWheel;
    EXPECT_EQ(mPage.Value(), c.mEnd) << c.mStart << " " << c.mWheel;
  }
}

TEST_F(SidebarChooserTest, AnIconIsNotLitWhileAnotherViewHoldsTheCapture) {
  const TPtr<ViewsTest::TProbeView> other = mRig.Add(mpFrame.Get(), "other", TRect{150, 0, 40, 40});
  mRig.TakeViewLog();
  const TPoint at = Centre(1);
  // While the other view has the capture, a move across icon 1 must not light it.
  SetMouseCapture(other.Get(), 160, 10, 0);
  Mouse(at.mX, at.mY, kMouseMove);
  EXPECT_FALSE(Icon(1).IsIconHovered());
  ReleaseMouseCapture(at.mX, at.mY, 0);
  // Takes the pointer off the icon first, so that the next move enters it anew now that the
  // capture is free.
  Mouse(160, 10, kMouseMove);
  Mouse(at.mX, at.mY, kMouseMove);
  EXPECT_TRUE(Icon(1).IsIconHovered());
  Mouse(160, 10, kMouseMove);
  EXPECT_FALSE(Icon(1).IsIconHovered());
}

TEST_F(SidebarChooserTest, ChosenHoveredAndPlainIconsTakeTheirRecolourColours) {
  // Works on a copy of the theme colour. Only the two recolour colours of a plain icon are dimmed;
  // its caption keeps the full colour.
  const auto dimmed = [](int index) {
    TColor color = MainThemeColor(index);
    color.Scale(0.85f);
    return color;
  };
  struct TCase {
    const char* mName;
    int32_t mIcon;
    TColor mCaption, mFirst, mSecond;
  };
  const TPoint hovered = Centre(1);
  // Must come before the checks: it is what makes icon 1 the hovered one, while icon 0 is chosen
  // because mPage starts at 0.
  Mouse(hovered.mX, hovered.mY, kMouseMove);
  const TCase cases[] = {
      {"chosen", 0, MainThemeColor(TSkinColors::kSelectionFont),
       MainThemeColor(TSkinColors::kSelectionFont), MainThemeColor(TSkinColors::kSelectionBack)},
      {"hovered", 1, MainThemeColor(TSkinColors::kStrongBodyFont),
       MainThemeColor(TSkinColors::kStrongBodyFont), MainThemeColor(TSkinColors::kBodyBack)},
      {"plain", 2, MainThemeColor(TSkinColors::kStrongBodyFont), dimmed(TSkinColors::kBodyFont),
       dimmed(TSkinColors::kBodyBack)},
  };
  for (const TCase& c : cases) {
    const TSidebarChooserIconView& icon = Icon(c.mIcon);
    EXPECT_EQ(icon.CaptionColor(), c.mCaption) << c.mName;
    EXPECT_EQ(icon.FirstRecolorColor(), c.mFirst) << c.mName;
    EXPECT_EQ(icon.SecondRecolorColor(), c.mSecond) << c.mName;
  }
  // Choosing recolours both the old and the new choice.
  mPage.SetValue(2);
  EXPECT_EQ(Icon(2).FirstRecolorColor(), MainThemeColor(TSkinColors::kSelectionFont));
  // Icon 0 is neither chosen nor under the pointer any more, so it drops to the dimmed plain
  // colours. The page was set directly, which shows that the icons follow the value and not just
  // clicks.
  EXPECT_EQ(Icon(0).FirstRecolorColor(), dimmed(TSkinColors::kBodyFont));
}

TEST_F(SidebarChooserTest, ACaptionFontChangeRepaintsOnlyThatIcon) {
  const TPtr<TMemorySurface> surface = MakeLockedSurface(200, 100, TPixelFormatId::kBgra32);
  ViewsTest::PaintInto(*mpFrame, *surface);
  mpSidebar->SetCaptionFont(1, TFontRole::kBold);
  // There is no icon 7. The call must be ignored, which the single painted rectangle below
  // confirms.
  mpSidebar->SetCaptionFont(7, TFontRole::kBold);
  EXPECT_EQ(Icon(1).CaptionFont(), TFontRole::kBold);
  const TList<TRect> painted = ViewsTest::PaintInto(*mpFrame, *surface);
  ASSERT_EQ(painted.Count(), 1);
  // The expected rectangle is cut to the surface, because a stacked icon may reach below its 100
  // rows.
  EXPECT_EQ(painted[0], IntersectRects(Icon(1).AbsoluteRect(), TRect{0, 0, 200, 100}));
  // Setting the font the icon already has must leave nothing to repaint.
  mpSidebar->SetCaptionFont(1, TFontRole::kBold);
  EXPECT_TRUE(ViewsTest::PaintInto(*mpFrame, *surface).IsEmpty());
}

// ---- how they look

class ChooserGalleryTest : public ControlsFixture {
 protected:
  TScopedFonts mFonts;
};

TEST_F(ChooserGalleryTest, DrawsTheChooserAndTheSidebar) {
  mpWindow->Impl()->SetClientSize(TSurfaceSize{260, 200});
  mpFrame->SetSize(260, 200);
  TNamedEnum mode({"Normalize", "Fade in", "Fade out"});
  mode.SetValue(1);
  const TPtr<TChooser> chooser(new TChooser(&mode));
  chooser->SetPosition(110, 12);
  TNamedEnum disabledMode({"Left", "Right"});
  const TPtr<TChooser> disabled(new TChooser(&disabledMode));
  disabled->SetPosition(110, 70);
  disabled->SetEnabled(false);
  // Makes the middle icon the chosen one. With the pointer later placed on icon 2, the picture
  // shows a plain, a chosen and a hovered icon at once.
  TObservableBaseType<int> page{1};
  TList<TPtr<TRecolorableBitmap>> bitmaps;
  TList<TString> names;
  for (const char* name : {"Audio", "MIDI", "Look"}) {
    bitmaps.Append(TPtr<TRecolorableBitmap>(new TRecolorableBitmap(Text("Icons/PrefsThemes.bmp"))));
    names.Append(Text(name));
  }
  const TPtr<TSidebarChooser> sidebar(
      new TSidebarChooser(&page, bitmaps, names, kSidebarStylePanel));
  const TSurfaceSize icon = bitmaps[0]->Size();
  // As the preferences dialog sizes them.
  sidebar->SetIconSize(icon.mWidth + 7, icon.mHeight + 21);
  for (int32_t index = 0; index < 3; ++index) sidebar->SetCaptionFont(index, TFontRole::kBold);
  sidebar->SetPosition(8, 8);
  // Added before the widgets so that they are drawn on top of the panel.
  const TPtr<TView> back =
      AddBackgroundView(mpFrame.Get(), TPoint{0, 0}, TSurfaceSize{260, 200}, kBackgroundBodyPanel);
  mpFrame->AddChild(sidebar);
  mpFrame->AddChild(chooser);
  mpFrame->AddChild(disabled);
  // Position() is relative to the sidebar, which itself starts at y 8, so the point lies 6 pixels
  // below the icon's top edge.
  Mouse(8 + 10, sidebar->Icon(2)->Position().mY + 14, kMouseMove);
  EXPECT_TRUE(sidebar->Icon(2)->IsIconHovered());
  const TPtr<TMemorySurface> surface = MakeLockedSurface(260, 200, TPixelFormatId::kBgra32);
  surface->Fill(TColor{0, 0, 0});
  // Marks the whole frame dirty, so that the pass below draws everything and not just what the
  // hover changed.
  mpFrame->Invalidate();
  ViewsTest::PaintInto(*mpFrame, *surface);
  SkinRig::WriteScreenshot(*surface, "chooser-and-sidebar");
  // The chosen icon draws as a selection.
  const TRect chosen = sidebar->Icon(1)->AbsoluteRect();
  // Sampled one pixel inside the left edge, half-way down, where the selection's fill is expected.
  EXPECT_EQ(surface->Pixel(TPoint{chosen.mX + 1, chosen.mY + chosen.mHeight / 2}),
            MainThemeColor(TSkinColors::kSelectionBack));
}

}  // namespace

}  // namespace velmora
