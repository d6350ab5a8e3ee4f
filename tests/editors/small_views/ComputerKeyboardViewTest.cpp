#include "editors/small_views/ComputerKeyboardView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "editors/small_views/SmallViewsTestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using SmallViewsTest::THeldKeys;
using SmallViewsTest::TPostedKeys;
using VelmoraTest::Utf8;

constexpr int32_t kZ = 36;
constexpr int32_t kX = 34;
constexpr int32_t kP = 26;

class ComputerKeyboardViewTest : public ControlsFixture {
 protected:
  static constexpr int32_t kW = 1000;
  static constexpr int32_t kH = 100;

  ComputerKeyboardViewTest() : mOctave(4) {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{kW, kH});
    mpFrame->SetSize(kW, kH);
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = MainThemeColor(TSkinColors::kBodyBack);
    SetFocus(true);
    // The log hears the posted keys before the window takes them.
    TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
    queue->RemoveListener(mpWindow.Get());
    queue->AddListener(mpWindow.Get());
    mpKeyboard = Place(TPtr<TComputerKeyboardView>(new TComputerKeyboardView(nullptr, &mOctave)),
                       TRect{0, 0, kW, kH});
  }
  ~ComputerKeyboardViewTest() override { mpFrame->RemoveChild(mpKeyboard.Get()); }

  void SetFocus(bool focus) {
    static_cast<WindowTest::TTestWindowImpl*>(mpWindow->Impl())->mFocus = focus;
  }
  TComputerKeyboardView::TKeyView& Key(int32_t code) { return *mpKeyboard->KeyOf(code); }
  // The middle of a key's hexagon, in window terms.
  TPoint Centre(const TComputerKeyboardView::TKeyView& key) {
    const TRect rect = key.AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  void Press(const TComputerKeyboardView::TKeyView& key) {
    const TPoint at = Centre(key);
    Mouse(at.mX, at.mY, kMouseLeftDown, kMouseFlagLeftHeld);
  }
  void DragTo(const TComputerKeyboardView::TKeyView& key) {
    const TPoint at = Centre(key);
    Mouse(at.mX, at.mY, kMouseMove, kMouseFlagLeftHeld);
  }
  void Release() { Mouse(5, 5, kMouseLeftUp, 0); }
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  TColor PixelAt(const TPoint& at) { return Draw()->Pixel(at); }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "keyboard-screenshots", name).empty());
  }

  ControlsTest::TScopedFonts mFonts;
  THeldKeys mKeyboardState;
  TObservableBaseType<int> mOctave;
  TPtr<TComputerKeyboardView> mpKeyboard;
  TPostedKeys mPosted;
};

TEST_F(ComputerKeyboardViewTest, HexagonsFollowTheHeightAndAreCentredSideways) {
  // 1000 x 100: min(98 / 5.196, 998 / 39), limited by the height.
  EXPECT_NEAR(mpKeyboard->Side(), 98.0 / (6.0 * std::cos(M_PI / 6.0)), 1e-4);
  EXPECT_NEAR(mpKeyboard->Side(), 18.86, 0.005);
  const float s = mpKeyboard->Side();
  const float b = s * float(std::cos(M_PI / 6.0));
  EXPECT_NEAR(mpKeyboard->Grid().ExtentWidth(), 38.0f * s, 1e-3);
  EXPECT_NEAR(mpKeyboard->Grid().ExtentHeight(), 6.0f * b, 1e-3);
  const int32_t offsetX = (kW - int32_t(mpKeyboard->Grid().ExtentWidth())) / 2;
  // The first key of row 0 starts at the grid's left edge, the last of
  // row 3 ends at its right one.
  EXPECT_EQ(Key(2).Position().mX, offsetX);
  const TComputerKeyboardView::TKeyView& slash = Key(kKeyCodeSlash);
  EXPECT_EQ(slash.Row(), 3);
  const TComputerKeyboardView::TKeyView& lastPlace = *mpKeyboard->Keys()[47];
  EXPECT_NEAR(float(lastPlace.Position().mX + lastPlace.Width()), float(offsetX) + 38.0f * s, 2.0f);
  // Rows at heights 0, b, 3b and 4b; 1 and 2 aligned, 0 and 3 half a key
  // to either side.
  const int32_t offsetY = (kH - int32_t(mpKeyboard->Grid().ExtentHeight())) / 2;
  std::vector<std::tuple<int32_t, float, float>> rows = {
      {2, 0.0f, 0.0f}, {27, b, 1.5f * s}, {11, 3 * b, 1.5f * s}, {kZ, 4 * b, 3.0f * s}};
  for (const auto& [code, top, shift] : rows) {
    SCOPED_TRACE(code);
    EXPECT_NEAR(float(Key(code).Position().mY - offsetY), top, 1.0f);
    EXPECT_NEAR(float(Key(code).Position().mX - offsetX), shift, 1.0f);
  }
  // Every key keeps to the view.
  for (const TPtr<TComputerKeyboardView::TKeyView>& key : mpKeyboard->Keys()) {
    EXPECT_GE(key->Position().mX, 0);
    EXPECT_LE(key->Position().mY + key->Height(), kH + 1);
  }
  // Sizes the owner derives the width from.
  for (const auto& [height, width] : std::vector<std::pair<int32_t, int32_t>>{
           {100, 825}, {18, 150}, {3, 25}, {2, 0}, {0, 0}, {-6, -50}}) {
    EXPECT_EQ(TComputerKeyboardView::WidthForHeight(height), width) << height;
  }
  // Views of no size or one pixel lay out without dividing by zero.
  for (const TSurfaceSize size : {TSurfaceSize{0, 0}, TSurfaceSize{1, 1}, TSurfaceSize{3, 200}}) {
    mpKeyboard->SetSize(size.mWidth, size.mHeight);
    EXPECT_GE(mpKeyboard->Side(), 0.0f);
    EXPECT_EQ(mpKeyboard->Keys().size(), 48u);
    EXPECT_NE(Draw(), nullptr);
  }
}

TEST_F(ComputerKeyboardViewTest, HitsFollowTheHexagonNotTheRectangle) {
  const TComputerKeyboardView::TKeyView& z = Key(kZ);
  const TRect rect = z.AbsoluteRect();
  EXPECT_EQ(mpKeyboard->KeyAt(Centre(z).mX, Centre(z).mY), &z);
  // The rectangle's corners lie outside the hexagon: they belong to the
  // neighbours above or to nothing.
  for (const TPoint& corner :
       {TPoint{rect.mX, rect.mY + 1}, TPoint{rect.mX + 1, rect.mY + rect.mHeight - 2},
        TPoint{rect.mX + rect.mWidth - 2, rect.mY + 1}}) {
    EXPECT_FALSE(z.ContainsPoint(corner.mX, corner.mY)) << corner.mX << "," << corner.mY;
  }
  // The left and right tips and the edges' middles are inside.
  const int32_t middle = rect.mY + rect.mHeight / 2;
  EXPECT_TRUE(z.ContainsPoint(rect.mX + 2, middle));
  EXPECT_TRUE(z.ContainsPoint(rect.mX + rect.mWidth - 3, middle));
  EXPECT_TRUE(z.ContainsPoint(Centre(z).mX, rect.mY + 1));
  // Above Z's top left corner lies S (row 2 interlocks with row 3).
  const TComputerKeyboardView::TKeyView* above = mpKeyboard->KeyAt(rect.mX + 1, rect.mY + 1);
  ASSERT_NE(above, nullptr);
  EXPECT_EQ(above->KeyCode(), 11);
  // No two keys claim one point.
  for (int32_t y = 0; y < kH; y += 3) {
    for (int32_t x = 0; x < kW; x += 3) {
      int32_t claims = 0;
      for (const TPtr<TComputerKeyboardView::TKeyView>& key : mpKeyboard->Keys()) {
        claims += key->ContainsPoint(x, y) ? 1 : 0;
      }
      ASSERT_LE(claims, 1) << x << "," << y;
    }
  }
}

TEST_F(ComputerKeyboardViewTest, PressesPostTheKeyAndEveryPressEndsInARelease) {
  Press(Key(kZ));
  EXPECT_TRUE(Key(kZ).IsLit());
  EXPECT_EQ(mPosted.Take(), std::vector<std::string>{"36 down"});
  EXPECT_EQ(mPosted.mWindows, std::set<TWindow*>{mpWindow.Get()});
  // A press reaching Z while it is held, over X: Z is let go, X pressed.
  const TPoint x = Centre(Key(kX));
  Mouse(x.mX, x.mY, kMouseLeftDown, kMouseFlagLeftHeld);
  EXPECT_EQ(mPosted.Take(), (std::vector<std::string>{"36 up", "34 down"}));
  EXPECT_FALSE(Key(kZ).IsLit());
  EXPECT_TRUE(Key(kX).IsLit());
  // Dragging on over C and back within it.
  DragTo(Key(13));
  DragTo(Key(13));
  Release();
  EXPECT_EQ(mPosted.Take(), (std::vector<std::string>{"34 up", "13 down", "13 up"}));
  EXPECT_FALSE(HasMouseCapture());
  // Across the gap between Z and X the keyboard keeps the gesture.
  Press(Key(kZ));
  const TRect zed = Key(kZ).AbsoluteRect();
  const TRect ex = Key(kX).AbsoluteRect();
  const TPoint gap{(zed.mX + zed.mWidth + ex.mX) / 2, Centre(Key(kZ)).mY + 3};
  EXPECT_EQ(mpKeyboard->KeyAt(gap.mX, gap.mY), nullptr);
  Mouse(gap.mX, gap.mY, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_TRUE(HoldsMouseCapture(mpKeyboard.Get()));
  DragTo(Key(kX));
  Release();
  EXPECT_EQ(mPosted.Take(), (std::vector<std::string>{"36 down", "36 up", "34 down", "34 up"}));
  EXPECT_FALSE(HasMouseCapture());
  // The empty places post nothing and name no note.
  for (const TPtr<TComputerKeyboardView::TKeyView>& key : mpKeyboard->Keys()) {
    if (key->KeyCode() != -1) continue;
    EXPECT_TRUE(key->ToolTipText().IsEmpty());
    Press(*key);
    Release();
  }
  EXPECT_TRUE(mPosted.Take().empty());
  // A press with modifiers held types the plain key.
  const TPoint shifted = Centre(Key(kZ));
  Mouse(shifted.mX, shifted.mY, kMouseLeftDown,
        kMouseFlagLeftHeld | kMouseFlagShift | kMouseFlagControl);
  Mouse(5, 5, kMouseLeftUp, kMouseFlagShift | kMouseFlagControl);
  EXPECT_EQ(mPosted.Take(), (std::vector<std::string>{"36 down", "36 up"}));
  // Losing the capture ends the key as well.
  Press(Key(kP));
  ReleaseMouseCapture(0, 0, 0);
  EXPECT_EQ(mPosted.Take(), (std::vector<std::string>{"26 down", "26 up"}));
  // Outside a window nothing is posted.
  mpFrame->RemoveChild(mpKeyboard.Get());
  Key(kZ).OnMouseDown(0, 0, 0);
  ReleaseMouseCapture(0, 0, 0);
  Key(kZ).OnCaptureEnded(0, 0, 0);
  EXPECT_TRUE(mPosted.Take().empty());
  mpFrame->AddChild(mpKeyboard);
}

TEST_F(ComputerKeyboardViewTest, TooltipsNameTheNotesAtTheOctave) {
  EXPECT_EQ(Utf8(Key(kZ).ToolTipText()), "C-4");
  EXPECT_EQ(Utf8(Key(27).ToolTipText()), "C-5");  // Q
  EXPECT_EQ(Utf8(Key(kKeyCodeRBracket).ToolTipText()), "G-6");
  EXPECT_TRUE(Key(11).ToolTipText().IsEmpty());  // A plays no note
  mOctave.SetValue(3);
  EXPECT_EQ(Key(kZ).Note(), 36);
  EXPECT_EQ(Utf8(Key(kZ).ToolTipText()), "C-3");
  // At octave 9 the keys past 119 name nothing but still post.
  mOctave.SetValue(9);
  EXPECT_EQ(Utf8(Key(23).ToolTipText()), "B-9");  // M
  EXPECT_TRUE(Key(kKeyCodeComma).ToolTipText().IsEmpty());
  EXPECT_TRUE(Key(kP).ToolTipText().IsEmpty());
  Press(Key(kP));
  Release();
  EXPECT_EQ(mPosted.Take(), (std::vector<std::string>{"26 down", "26 up"}));
}

TEST_F(ComputerKeyboardViewTest, AssignmentsColourLabelAndRouteClicksToTheOwner) {
  std::vector<int32_t> handled;
  mpKeyboard->SetKeyHandler([&](int32_t code) { handled.push_back(code); });
  mpKeyboard->SetKeyAssignments({{-1, TColor(255, 0, 0), TString("skipped")},
                                 {2, TColor(200, 40, 40), TString("one")},
                                 {3, TColor(230, 230, 100), TString("two")},
                                 {2, TColor(0, 0, 255), TString("later")}});
  EXPECT_EQ(Utf8(Key(2).ToolTipText()), "one");
  EXPECT_EQ(Key(2).Assignment().mColor, TColor(200, 40, 40));
  EXPECT_EQ(Utf8(Key(3).ToolTipText()), "two");
  // Keys outside the list: black, no text.
  EXPECT_TRUE(Key(kZ).IsAssigned());
  EXPECT_EQ(Key(kZ).Assignment().mColor, TColor(0, 0, 0));
  EXPECT_TRUE(Key(kZ).ToolTipText().IsEmpty());
  // Clicks go to the handler, never to the queue.
  Press(Key(2));
  Release();
  Press(Key(kZ));
  Release();
  EXPECT_EQ(handled, (std::vector<int32_t>{2, kZ}));
  EXPECT_TRUE(mPosted.Take().empty());
  // Colours: the fill, and the text dark or light by the fill.
  const TPoint one = Centre(Key(2));
  const TPoint two = Centre(Key(3));
  const TPoint zed = Centre(Key(kZ));
  TMemorySurface* surface = Draw();
  EXPECT_EQ(surface->Pixel(TPoint{one.mX, one.mY - 6}), TColor(200, 40, 40));
  EXPECT_EQ(surface->Pixel(TPoint{two.mX, two.mY - 6}), TColor(230, 230, 100));
  EXPECT_EQ(surface->Pixel(TPoint{zed.mX, zed.mY - 6}), MainThemeColor(TSkinColors::kBodyBack));
  Screenshot("labelled");
  mpKeyboard->ClearKeyAssignments();
  EXPECT_FALSE(Key(2).IsAssigned());
  EXPECT_EQ(Utf8(Key(kZ).ToolTipText()), "C-4");
  Press(Key(kZ));
  Release();
  EXPECT_EQ(mPosted.Take(), (std::vector<std::string>{"36 down", "36 up"}));
}

TEST_F(ComputerKeyboardViewTest, KeysWithoutANoteAreOutlinesAndEveryCodedKeyShowsItsCharacter) {
  const TColor body = MainThemeColor(TSkinColors::kBodyBack);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  // Z white, S black; A (no note) and the empty places only outlined.
  EXPECT_EQ(surface->Pixel(TPoint{Centre(Key(kZ)).mX, Centre(Key(kZ)).mY - 6}),
            TColor(255, 255, 255));
  EXPECT_EQ(surface->Pixel(TPoint{Centre(Key(29)).mX, Centre(Key(29)).mY - 6}), TColor(0, 0, 0));
  std::vector<const TComputerKeyboardView::TKeyView*> outlined = {&Key(11)};
  for (const TPtr<TComputerKeyboardView::TKeyView>& key : mpKeyboard->Keys()) {
    if (key->KeyCode() == -1) outlined.push_back(key.Get());
  }
  ASSERT_EQ(outlined.size(), 4u);
  for (const TComputerKeyboardView::TKeyView* key : outlined) {
    const TPoint at = Centre(*key);
    EXPECT_EQ(surface->Pixel(TPoint{at.mX, at.mY - 6}), body) << key->KeyCode();
  }
  // The character sits in the middle of the key, in the key's text
  // colour; the empty places stay blank.
  const auto inkAround = [&](const TComputerKeyboardView::TKeyView& key, const TColor& fill) {
    const TPoint at = Centre(key);
    int32_t ink = 0;
    for (int32_t y = at.mY - 5; y <= at.mY + 5; ++y) {
      for (int32_t x = at.mX - 5; x <= at.mX + 5; ++x) ink += surface->Pixel(TPoint{x, y}) != fill;
    }
    return ink;
  };
  EXPECT_GT(inkAround(Key(kZ), TColor(255, 255, 255)), 4);
  EXPECT_GT(inkAround(Key(29), TColor(0, 0, 0)), 4);
  EXPECT_GT(inkAround(Key(11), body), 4);
  EXPECT_EQ(inkAround(*outlined.back(), body), 0);
  Screenshot("plain");
}

TEST_F(ComputerKeyboardViewTest, ScaleKeysAreTintedAndHeldKeysLightWhileTheWindowHasFocus) {
  mpKeyboard->SetScalePitchClasses({0, 1});
  EXPECT_TRUE(Key(kZ).IsInScale());
  EXPECT_TRUE(Key(29).IsInScale());             // S: C#
  EXPECT_TRUE(Key(kKeyCodeComma).IsInScale());  // C again
  EXPECT_FALSE(Key(kX).IsInScale());
  EXPECT_FALSE(Key(11).IsInScale());
  const TColor selection = MainThemeColor(TSkinColors::kSelectionBack);
  const TPoint z = Centre(Key(kZ));
  const TPoint s = Centre(Key(29));
  const TPoint x = Centre(Key(kX));
  mpFrame->RefreshRecursive();
  TMemorySurface* surface = Draw();
  const auto near = [](const TColor& a, const TColor& b) {
    return std::abs(a.mRed - b.mRed) <= 2 && std::abs(a.mGreen - b.mGreen) <= 2 &&
           std::abs(a.mBlue - b.mBlue) <= 2;
  };
  EXPECT_TRUE(near(surface->Pixel(TPoint{z.mX, z.mY - 6}),
                   BlendColors(selection, TColor(255, 255, 255), int(0.35f * 256))));
  EXPECT_TRUE(near(surface->Pixel(TPoint{s.mX, s.mY - 6}),
                   BlendColors(selection, TColor(0, 0, 0), int(0.65f * 256))));
  EXPECT_EQ(surface->Pixel(TPoint{x.mX, x.mY - 6}), TColor(255, 255, 255));
  Screenshot("tinted");
  // A key held on the keyboard lights while the window has the focus.
  mKeyboardState.mHeld = {kX};
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(Key(kX).IsLit());
  EXPECT_FALSE(Key(kZ).IsDimmed());
  EXPECT_EQ(Draw()->Pixel(TPoint{x.mX, x.mY - 6}), TColor(120, 120, 120));
  Screenshot("plain-held");
  SetFocus(false);
  mpFrame->RefreshRecursive();
  EXPECT_FALSE(Key(kX).IsLit());
  for (const TPtr<TComputerKeyboardView::TKeyView>& key : mpKeyboard->Keys()) {
    EXPECT_TRUE(key->IsDimmed());
  }
  // A white key at 0.35 over the body.
  EXPECT_TRUE(near(Draw()->Pixel(TPoint{x.mX, x.mY - 6}),
                   BlendColors(TColor(255, 255, 255), MainThemeColor(TSkinColors::kBodyBack),
                               int(0.35f * 256))));
  Screenshot("dimmed");
  // Shown again after being hidden, no key stays held.
  SetFocus(true);
  mpFrame->RefreshRecursive();
  mpKeyboard->SetVisible(false);
  mKeyboardState.mHeld.clear();
  mpKeyboard->SetVisible(true);
  EXPECT_FALSE(Key(kX).IsLit());
}

TEST_F(ComputerKeyboardViewTest, AnIdleFrameAllocatesAndInvalidatesNothing) {
  ExpectIdleRefreshPass();
  EXPECT_EQ(DirtyAfter([&] {
              mKeyboardState.mHeld = {kZ};
              mpFrame->RefreshRecursive();
            }),
            std::vector<TRect>{Key(kZ).VisibleRect()});
}

}  // namespace

}  // namespace velmora
