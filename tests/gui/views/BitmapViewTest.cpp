/*
 * Checks how bitmap views answer the mouse, where and which bitmap they draw, and how failed and
 * shared bitmaps are treated. The mouse tests place a view in the fixture's frame, send it events
 * and compare the strings its handlers appended to mCalls with an expected list, so the order and
 * number of calls both count. The drawing tests look for the first pixel that differs from a plain
 * background, count repainted rectangles, or compare the pointer of the bitmap chosen. Cases that
 * share mCalls clear it before they start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/views/BitmapView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using VelmoraTest::Text;

// Each call makes a new bitmap object, even for a name used before, so tests can tell two icons of
// the same file apart by pointer.
TPtr<TRecolorableBitmap> Icon(const char* name) {
  return TPtr<TRecolorableBitmap>(new TRecolorableBitmap(Text(std::string("Icons/") + name)));
}

// Bitmap views in the fixture's frame; their handlers write to a log.
class BitmapViewTest : public ControlsFixture {
 protected:
  TPtr<TBitmapView> PlaceView(const TRect& rect) {
    const TPtr<TBitmapView> view(new TBitmapView(TPtr<TBitmap>(Icon("ArrowLeft.bmp"))));
    return Place(view, rect);
  }
  TBitmapView::THandler Logs(const std::string& what) {
    // The text is copied into the handler because the argument is often a temporary; the fixture
    // is held by pointer and must outlive the view's use of the handler.
    return [this, what] { mCalls.push_back(what); };
  }
  TBitmapView::TButtonHandler LogsButton(const std::string& what) {
    return [this, what](bool up, bool repeated) {
      // For "button", a release that is repeated gives "button up repeated" and a plain press
      // gives "button down".
      mCalls.push_back(what + (up ? " up" : " down") + (repeated ? " repeated" : ""));
    };
  }
  // Paints what is dirty and answers how many rectangles were painted.
  int32_t Paint() {
    // The surface is thrown away: only the number of painted rectangles matters. Painting also
    // uses up what was dirty, so a second call without a change answers 0.
    TMemorySurface surface(TSurfaceSize{200, 100}, TPixelFormatId::kBgra32);
    return ViewsTest::PaintInto(*mpFrame, surface).Count();
  }

  std::vector<std::string> mCalls;
};

TEST_F(BitmapViewTest, AClickHandlerCapturesOnThePressAndClicksOnAReleaseOverTheView) {
  const TPtr<TBitmapView> view = PlaceView(TRect{10, 10, 20, 20});
  view->SetClickHandler(Logs("click"));
  struct TCase {
    int32_t mReleaseX;
    std::vector<std::string> mCalls;
  };
  // The rectangle is x, y, width and height, so the view covers 10 to 29 across: a release at 25
  // still clicks, and 30 is the first position outside.
  const TCase cases[] = {{20, {"click"}}, {25, {"click"}}, {30, {}}, {150, {}}};
  for (const TCase& c : cases) {
    mCalls.clear();
    EXPECT_TRUE(Mouse(20, 20, kMouseLeftDown));
    EXPECT_TRUE(HoldsMouseCapture(view.Get()));
    Mouse(c.mReleaseX, 20, kMouseLeftUp);
    EXPECT_EQ(mCalls, c.mCalls) << "release at " << c.mReleaseX;
    // The capture ends with the release even where no click was due, as at 150.
    EXPECT_FALSE(HasMouseCapture());
  }
  // A disabled view takes nothing.
  view->SetEnabled(false);
  EXPECT_FALSE(Mouse(20, 20, kMouseLeftDown));
  EXPECT_FALSE(HasMouseCapture());
}

TEST_F(BitmapViewTest, EachButtonTriesItsOwnFunctorsBeforeTheLeftOnes) {
  struct TCase {
    const char* mWhat;
    std::function<void(TBitmapView&)> mSetUp;
    TMouseAction mPress, mRelease;
    std::vector<std::string> mCalls;
  };
  // Each case sets the handler fields directly, then presses and releases at one point inside the
  // view, so a missing call comes from the choice of handler and not from the position.
  const TCase cases[] = {
      {"left pair",
       [&](TBitmapView& v) { v.mButtonHandler = LogsButton("button"); },
       kMouseLeftDown,
       kMouseLeftUp,
       {"button down", "button up"}},
      {"right falls back to the left functors",
       [&](TBitmapView& v) {
         v.mMouseDownHandler = Logs("down");
         v.mClickHandler = Logs("click");
       },
       kMouseRightDown,
       kMouseRightUp,
       {"down", "click"}},
      {"right before left",
       [&](TBitmapView& v) {
         // This left handler stays silent: the right button has functors of its own for both press
         // and release, so neither "button down" nor "button up" is expected.
         v.mButtonHandler = LogsButton("button");
         v.mRightMouseDownHandler = Logs("right down");
         v.mRightClickHandler = Logs("right click");
       },
       kMouseRightDown,
       kMouseRightUp,
       {"right down", "right click"}},
      {"middle with a left functor captures and clicks",
       [&](TBitmapView& v) {
         v.mMiddleButtonHandler = LogsButton("middle");
         // The left click handler is there only to make the view capture the mouse. Its "click" is
         // not expected, since the middle button's own handler takes the release.
         v.mClickHandler = Logs("click");
       },
       kMouseMiddleDown,
       kMouseMiddleUp,
       {"middle down", "middle up"}},
      {"middle only: pressed, never captured, so no click",
       [&](TBitmapView& v) {
         v.mMiddleMouseDownHandler = Logs("middle down");
         v.mMiddleClickHandler = Logs("middle click");
       },
       kMouseMiddleDown,
       kMouseMiddleUp,
       {"middle down"}},
  };
  for (const TCase& c : cases) {
    mCalls.clear();
    const TPtr<TBitmapView> view = PlaceView(TRect{10, 10, 20, 20});
    c.mSetUp(*view);
    Mouse(20, 20, c.mPress);
    Mouse(20, 20, c.mRelease);
    EXPECT_EQ(mCalls, c.mCalls) << c.mWhat;
    // The next case places its view in the same rectangle, so the old one has to go or both would
    // lie under the mouse.
    mpFrame->RemoveChild(view.Get());
  }
}

TEST_F(BitmapViewTest, RepeatedReleasesReachTheHandlersOnlyWithClickRepeatAndOverTheView) {
  for (const bool repeat : {true, false}) {
    mCalls.clear();
    const TPtr<TBitmapView> view = PlaceView(TRect{10, 10, 20, 20});
    view->mButtonHandler = LogsButton("button");
    if (repeat) view->EnableClickRepeat();
    Mouse(20, 20, kMouseLeftDown);
    Mouse(20, 20, kMouseLeftUp, kMouseFlagRepeated);
    Mouse(20, 20, kMouseLeftUp, kMouseFlagRepeated);
    Mouse(150, 20, kMouseLeftUp, kMouseFlagRepeated);  // away: none
    // This plain release still reports "button up", so the repeated ones before it do not end the
    // press.
    Mouse(20, 20, kMouseLeftUp);
    const std::vector<std::string> expected =
        repeat ? std::vector<std::string>{"button down", "button up repeated", "button up repeated",
                                          "button up"}
               : std::vector<std::string>{"button down", "button up"};
    EXPECT_EQ(mCalls, expected) << "repeat " << repeat;
    mpFrame->RemoveChild(view.Get());
  }
}

// The first column and row of the surface that differ from its background.
TPoint FirstDrawnPixel(const TSurface& surface, const TColor& background) {
  for (int x = 0; x < surface.Size().mWidth; ++x) {
    for (int y = 0; y < surface.Size().mHeight; ++y) {
      if (surface.Pixel(TPoint{x, y}) != background) {
        // The column is settled, now the topmost row is sought; columns left of x are known to be
        // background. The two may come from different pixels: with (3, 7) and (5, 2) drawn, the
        // answer is (3, 2).
        for (int top = 0; top < surface.Size().mHeight; ++top) {
          for (int column = x; column < surface.Size().mWidth; ++column) {
            if (surface.Pixel(TPoint{column, top}) != background) return TPoint{x, top};
          }
        }
      }
    }
  }
  // Nothing differs from the background; callers test for this value.
  return TPoint{-1, -1};
}

TEST_F(BitmapViewTest, TheBitmapIsAlignedAcrossAndCentredDown) {
  const TPtr<TRecolorableBitmap> arrow = Icon("ArrowRight.bmp");
  // Black pixels are keyed out, so the first drawn pixel may lie inside the bitmap's edges. That
  // inset is measured on its own surface and added to each expected place.
  arrow->SetColorKey(true, TColor{0, 0, 0});
  const TSurfaceSize size = arrow->Size();
  // Where the arrow's own first pixel lies in its bitmap.
  const TColor grey{90, 90, 90};
  const TPtr<TMemorySurface> alone = MakeLockedSurface(40, 40, TPixelFormatId::kBgra32);
  alone->Fill(grey);
  arrow->DrawWhole(alone.Get(), TPoint{0, 0}, 1.0f);
  const TPoint inset = FirstDrawnPixel(*alone, grey);
  // An inset of -1 would mean that nothing was drawn, and the places computed from it below would
  // be meaningless, so the test stops here.
  ASSERT_GE(inset.mX, 0);
  struct TCase {
    int32_t mAlignment;
    int32_t mX;
  };
  // Left, right and centred, in a view 41 wide at x 10. A bitmap 16 wide would start at 10, at 10
  // + 25 = 35 and at 10 + 12 = 22, the half being rounded down.
  const TCase cases[] = {{0, 10}, {1, 10 + 41 - size.mWidth}, {2, 10 + (41 - size.mWidth) / 2}};
  for (const TCase& c : cases) {
    const TPtr<TBitmapView> view(new TBitmapView(TPtr<TBitmap>(arrow)));
    view->SetPosition(10, 5);
    view->SetSize(41, 31);
    view->SetAlignment(c.mAlignment);
    const TPtr<TMemorySurface> surface = MakeLockedSurface(80, 50, TPixelFormatId::kBgra32);
    surface->Fill(grey);
    view->Draw(*surface);
    EXPECT_EQ(FirstDrawnPixel(*surface, grey),
              (TPoint{c.mX + inset.mX, 5 + (31 - size.mHeight) / 2 + inset.mY}))
        << "alignment " << c.mAlignment;
  }
  // A view made without bitmap takes the size of the first it gets.
  const TPtr<TBitmapView> later(new TBitmapView());
  later->SetBitmap(TPtr<TBitmap>(arrow));
  EXPECT_EQ(later->Size(), size);
}

TEST_F(BitmapViewTest, AMissingOrDamagedBitmapDrawsNothingAndThrowsNothing) {
  const std::string damaged =
      VelmoraTest::CurrentTestFolder("bitmap-view-") + ViewsTest::FreshFileName("damaged", ".bmp");
  VelmoraTest::WriteFileText(damaged, "BM garbage");
  const TPtr<TBitmapView> view(new TBitmapView(TPtr<TBitmap>(new TBitmap(Text(damaged)))));
  EXPECT_FALSE(view->HasSize());
  // The unreadable file gives the view no size, so one is set by hand; otherwise an empty view
  // could be the reason that nothing is drawn.
  view->SetSize(20, 20);
  const TPtr<TMemorySurface> surface = MakeLockedSurface(40, 40, TPixelFormatId::kBgra32);
  surface->Fill(TColor{1, 2, 3});
  view->Draw(*surface);
  EXPECT_EQ(FirstDrawnPixel(*surface, TColor{1, 2, 3}), (TPoint{-1, -1}));
  // Not tried again: its failure is logged once.
  EXPECT_TRUE(HasBitmapFailed(Text(damaged)));
  // Failures are remembered by path, so the name must be one not tried before: the next check
  // expects no failure until the load has been attempted.
  const std::string missing = ViewsTest::FreshFileName("Icons/NoSuchIcon", ".bmp");
  EXPECT_FALSE(HasBitmapFailed(Text(missing)));
  EXPECT_FALSE(LoadSkinBitmap<TRecolorableBitmap>(Text(missing)));
  EXPECT_TRUE(HasBitmapFailed(Text(missing)));
  // Asked for again, the path is no longer checked by the bitmap itself.
  EXPECT_FALSE(LoadSkinBitmap<TRecolorableBitmap>(Text(missing)));
}

// Bitmaps shared by every view of a kind: loaded by the first user only,
// released with the last, loaded again by the next first user.
int gSharedBitmapLoads = 0;
std::vector<TPtr<TRecolorableBitmap>> LoadSharedIcons() {
  // The loader is passed as a plain function pointer and can carry no state, hence the global
  // counter. It outlives a test, so the test sets it to 0 first.
  ++gSharedBitmapLoads;
  return {Icon("ArrowLeft.bmp")};
}

TEST(SharedSkinBitmapsTest, TheFirstUserLoadsAndTheLastReleases) {
  gSharedBitmapLoads = 0;
  TSharedSkinBitmaps<std::vector<TPtr<TRecolorableBitmap>>> shared(&LoadSharedIcons);
  EXPECT_TRUE(shared.Bitmaps().empty());
  shared.AddUser();
  shared.AddUser();
  EXPECT_EQ(gSharedBitmapLoads, 1);
  EXPECT_EQ(shared.Users(), 2);
  ASSERT_EQ(shared.Bitmaps().size(), 1u);
  // Kept to show that the bitmaps stay the same objects, neither released nor loaded anew, while
  // one of the two users remains.
  const TRecolorableBitmap* first = shared.Bitmaps()[0].Get();
  shared.RemoveUser();
  EXPECT_EQ(shared.Bitmaps()[0].Get(), first);
  shared.RemoveUser();
  EXPECT_TRUE(shared.Bitmaps().empty());
  shared.AddUser();
  EXPECT_EQ(gSharedBitmapLoads, 2);
  shared.RemoveUser();
}

TEST_F(BitmapViewTest, TheSameRecolourColoursTwiceInvalidateOnce) {
  const TPtr<TRecolorableBitmapView> view =
      Place(TPtr<TRecolorableBitmapView>(new TRecolorableBitmapView(Icon("ArrowLeft.bmp"))),
            TRect{10, 10, 20, 20});
  // Clears what placing the view made dirty, so that the next count comes from the recolouring
  // alone.
  Paint();
  view->SetRecolorColors(TColor{200, 0, 0}, TColor{0, 0, 40});
  EXPECT_EQ(Paint(), 1);
  view->SetRecolorColors(TColor{200, 0, 0}, TColor{0, 0, 40});
  EXPECT_EQ(Paint(), 0);
  const auto* bitmap = dynamic_cast<TRecolorableBitmap*>(view->Bitmap());
  EXPECT_TRUE(bitmap->IsRecolored());
  EXPECT_EQ(bitmap->RecolorColorA(), (TColor{200, 0, 0}));
  // The hover bitmap takes the colour brightened by 1.25.
  view->SetHoverBitmap(Icon("ArrowLeft.bmp"));
  // The hover bitmap is set after the colours and still receives them: 200 becomes 250 in the
  // first colour, while the second keeps its 40 unscaled.
  EXPECT_EQ(view->HoverBitmap()->RecolorColorA(), ScaleColor(TColor{200, 0, 0}, 1.25f));
  EXPECT_EQ(view->HoverBitmap()->RecolorColorB(), (TColor{0, 0, 40}));
}

TEST_F(BitmapViewTest, OnlyAnEnabledViewSwitchesToItsHoverBitmap) {
  const TPtr<TRecolorableBitmapView> view =
      Place(TPtr<TRecolorableBitmapView>(new TRecolorableBitmapView(Icon("ArrowLeft.bmp"))),
            TRect{10, 10, 20, 20});
  const TPtr<TRecolorableBitmap> hover = Icon("ArrowRight.bmp");
  view->SetHoverBitmap(hover);
  struct TCase {
    bool mEnabled;
    TBitmap* mDrawn;
  };
  // The disabled case keeps the ordinary bitmap under the mouse. Each round ends with the mouse
  // away from the view, so the next one starts without hover.
  const TCase cases[] = {{false, view->Bitmap()}, {true, hover.Get()}};
  for (const TCase& c : cases) {
    view->SetEnabled(c.mEnabled);
    Mouse(20, 20, kMouseMove);
    EXPECT_EQ(view->BitmapToDraw(), c.mDrawn) << "enabled " << c.mEnabled;
    Mouse(150, 80, kMouseMove);
    EXPECT_EQ(view->BitmapToDraw(), view->Bitmap());
  }
}

TEST_F(BitmapViewTest, AMultiBitmapViewDrawsTheBitmapOfTheValueAndNothingPastTheList) {
  // Starts at 1 so that the first case, 0, is already a change. The values run 0, 2, 3, -1, each
  // unlike the one before, and so each must cause a repaint.
  TObservableBaseType<int> state(1);
  TRecolorableMultiBitmapView::TBitmaps bitmaps;
  bitmaps.Append(Icon("ArrowLeft.bmp"));
  bitmaps.Append(Icon("ArrowRight.bmp"));
  bitmaps.Append(Icon("ArrowDown.bmp"));
  const TPtr<TRecolorableMultiBitmapView> view =
      Place(TPtr<TRecolorableMultiBitmapView>(new TRecolorableMultiBitmapView(&state, bitmaps)),
            TRect{10, 10, 20, 20});
  struct TCase {
    int mValue;
    TBitmap* mDrawn;
  };
  // With three bitmaps, 3 is the first index past the end. It and -1 choose no bitmap, yet still
  // redraw, since the picture shown before has to disappear.
  const TCase cases[] = {{0, bitmaps[0].Get()}, {2, bitmaps[2].Get()}, {3, nullptr}, {-1, nullptr}};
  for (const TCase& c : cases) {
    Paint();
    state.SetValue(c.mValue);
    EXPECT_EQ(view->BitmapToDraw(), c.mDrawn) << c.mValue;
    EXPECT_EQ(Paint(), 1) << "a new value redraws";
  }
  // The largest width and height among the bitmaps.
  int32_t width = 0;
  int32_t height = 0;
  // Width and height are taken separately and may come from different bitmaps: 10 by 4 and 6 by 8
  // give 10 by 8.
  for (const TPtr<TRecolorableBitmap>& bitmap : bitmaps) {
    width = std::max(width, bitmap->Size().mWidth);
    height = std::max(height, bitmap->Size().mHeight);
  }
  // A new view is needed here because the placed one was given its size by its rectangle.
  const TPtr<TRecolorableMultiBitmapView> fresh(new TRecolorableMultiBitmapView(&state, bitmaps));
  EXPECT_EQ(fresh->Size(), (TSurfaceSize{width, height}));
  // Hover bitmaps follow the index while the mouse is over the view.
  state.SetValue(1);
  EXPECT_EQ(view->BitmapToDraw(), bitmaps[1].Get());
  TRecolorableMultiBitmapView::TBitmaps hovers;
  // These are the same files as the ordinary bitmaps but new objects, so the pointer check at the
  // end tells hovers[1] from bitmaps[1].
  for (const char* name : {"ArrowLeft.bmp", "ArrowRight.bmp", "ArrowDown.bmp"}) {
    hovers.Append(Icon(name));
  }
  view->SetHoverBitmaps(hovers);
  Mouse(20, 20, kMouseMove);
  EXPECT_EQ(view->BitmapToDraw(), hovers[1].Get());
}

}  // namespace

}  // namespace velmora
