/*
 * Tests the view test support itself in three parts: the rig's path from input to a drawn surface,
 * the golden image comparison, and the undo step that a window's gesture records. The comparison
 * tests draw the same shapes on a small surface, store a deliberately altered copy and look at the
 * verdict, the message and the files written. The gesture tests register the document classes for
 * the suite and reach their document through a global pointer, which has to be cleared again
 * before the document goes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "document/observables/Serializable.h"
#include "document/undo/UndoChain.h"
#include "foundation/application/ApplicationState.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/support/GoldenImage.h"
#include "gui/support/ViewRig.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {
namespace {

using ViewTest::MatchesGolden;
using ViewTest::ReadPng;
using ViewTest::TGoldenCheck;
using ViewTest::TRgbImage;
using ViewTest::TTestWindow;
using ViewTest::TViewRig;
using ViewTest::TWindowLog;
using ViewTest::WritePng;

// A few shapes over the whole surface, some of them anti-aliased.
void DrawShapes(TSurface& surface) {
  surface.Fill(TColor(20, 30, 40));
  surface.FillRect(TRect{2, 3, 10, 6}, TColor(200, 40, 40), 1.0f);
  surface.DrawLine(TPoint{0, 29}, TPoint{39, 12}, TColor(240, 240, 80), 1.0f);
  surface.FillCircle(TPointF{28.5f, 9.5f}, 6.0f, TColor(60, 160, 220), 0.75f);
}

TEST(ViewRig, AViewTestGetsAWindowInputAndADrawnSurfaceWithoutX) {
  TViewRig rig;
  TTestWindow* window = rig.Make("view");
  // Make emptied the log, so this click is its first entry in the comparison below.
  rig.Mouse(kMouseLeftDown, window, false, TPoint{7, 8});
  window->mDraw = [](TSurface& surface) { surface.Fill(TColor(1, 2, 3)); };
  TMemorySurface* surface = rig.Draw(window);

  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Size().mWidth, 40);
  EXPECT_EQ(surface->Size().mHeight, 30);
  // The last pixel of the 40x30 surface, so a fill that stopped short of the right or bottom edge
  // would show.
  EXPECT_EQ(surface->Pixel(TPoint{39, 29}), TColor(1, 2, 3));
  EXPECT_FALSE(surface->IsLocked());  // drawing is over
  // The first drawing makes the surface, which paints it whole.
  EXPECT_EQ(rig.TakeLog(),
            (TWindowLog{"view mouse " + std::to_string(kMouseLeftDown) + " at 7,8", "view resized",
                        "view invalidated", "view painted", "view presented 0,0,40,30",
                        "view painted", "view presented 1,2,3,4"}));
  // The surface made earlier stays with the window, so Draw still answers it; the empty log is
  // what shows that nothing was painted.
  window->Platform().mShown = false;
  EXPECT_EQ(rig.Draw(window), window->Surface());  // a hidden window draws nothing
  EXPECT_EQ(rig.TakeLog(), TWindowLog{});
}

TEST(ViewRig, TheRigsDrawingMatchesItsStoredImage) {
  TViewRig rig;
  TTestWindow* window = rig.Make("view");
  window->mDraw = &DrawShapes;
  TMemorySurface* surface = rig.Draw(window);
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(MatchesGolden(*surface, VELMORA_GUI_GOLDEN_FOLDER "view-rig-shapes.png"));
}

// ---- the golden comparison itself, against images the test stores

class GoldenImage : public testing::Test {
 protected:
  // The stored images get a folder prefix other than the "golden-" that MatchesGolden uses for its
  // output, so the two don't mix.
  GoldenImage() : mFolder(VelmoraTest::CurrentTestFolder("stored-")) {
    // On 12x8 pixels the line and the circle of DrawShapes fall outside, which leaves the
    // background and the rectangle from (2, 3).
    mpSurface = MakeLockedSurface(12, 8, TPixelFormatId::kBgra32);
    DrawShapes(*mpSurface);
  }
  // The stored image: the drawing, with one pixel's red channel moved.
  std::string Store(int redChange, int width = 12) {
    TRgbImage image = ViewTest::ImageOf(*mpSurface);
    // Row 3, column 4 of a 12 pixel wide image, byte 120. It lies inside the rectangle filled with
    // red 200, so the small shifts used here, such as 200 to 197, don't wrap around in the byte.
    image.mRgb[(3 * 12 + 4) * 3] = uint8_t(image.mRgb[(3 * 12 + 4) * 3] + redChange);
    if (width != 12) {
      image.mWidth = width;
      // For width 10 this keeps 240 of the 288 bytes, as many as WritePng reads for 10x8. The rows
      // no longer line up, which doesn't matter because the size alone decides the comparison.
      image.mRgb.resize(size_t(width) * 8 * 3);
    }
    const std::string path = mFolder + "golden.png";
    EXPECT_TRUE(WritePng(path, image));
    return path;
  }
  static std::vector<std::string> Written(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string mFolder;
  TPtr<TMemorySurface> mpSurface;
};

TEST_F(GoldenImage, ChannelsMatchWithinTheToleranceAndOtherwiseWriteTheDrawingAndTheDiff) {
  // Has to name the same folder that MatchesGolden gets from CurrentTestFolder for this test,
  // since the written files are read back from here.
  const std::string failures = VelmoraTest::TempRoot() + "/golden-" +
                               testing::UnitTest::GetInstance()->current_test_info()->name();
  struct TCase {
    int mRedChange;
    int mTolerance;
    bool mMatches;
  } const cases[] = {
      {0, 0, true},
      {-2, 2, true},
      {-3, 2, false},
      {-1, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mRedChange) + " within " + std::to_string(c.mTolerance));
    const std::string golden = Store(c.mRedChange);
    TGoldenCheck check;
    check.mTolerance = c.mTolerance;
    // Set explicitly because the default follows the environment: with VELMORA_REGENERATE_GOLDEN=1
    // the altered image would be overwritten and each case would match.
    check.mRegenerate = false;
    const testing::AssertionResult result = MatchesGolden(*mpSurface, golden, check);
    EXPECT_EQ(bool(result), c.mMatches) << result.message();
    if (c.mMatches) continue;
    EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos)
        << result.message();
    // Red marks the pixel that differs; the rest is the dimmed drawing.
    const TRgbImage diff = ReadPng(failures + "/golden.diff.png");
    ASSERT_EQ(diff.mWidth, 12);
    const size_t marked = (3 * 12 + 4) * 3;
    EXPECT_EQ(std::vector<uint8_t>(diff.mRgb.begin() + marked, diff.mRgb.begin() + marked + 3),
              (std::vector<uint8_t>{255, 0, 0}));
    // The first pixel is background outside the rectangle: its red of 20 becomes 20 / 3 = 6.
    EXPECT_EQ(diff.mRgb[0], ViewTest::ImageOf(*mpSurface).mRgb[0] / 3);
    const TRgbImage drawn = ReadPng(failures + "/golden.drawn.png");
    EXPECT_EQ(drawn.mRgb, ViewTest::ImageOf(*mpSurface).mRgb);
  }
}

TEST_F(GoldenImage, AMissingOrOtherSizedImageFailsAndRegeneratingStoresTheDrawing) {
  TGoldenCheck check;
  check.mRegenerate = false;
  const std::string missing = mFolder + "missing.png";
  testing::AssertionResult result = MatchesGolden(*mpSurface, missing, check);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("no stored image"), std::string::npos);

  result = MatchesGolden(*mpSurface, Store(0, 10), check);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("is 10x8, the drawing 12x8"), std::string::npos)
      << result.message();

  check.mRegenerate = true;
  // The folder "new" doesn't exist yet, so this also covers that regenerating creates it.
  EXPECT_TRUE(MatchesGolden(*mpSurface, mFolder + "new/stored.png", check));
  check.mRegenerate = false;
  EXPECT_TRUE(MatchesGolden(*mpSurface, mFolder + "new/stored.png", check));
  // Asks for equal bytes, as the match above would also accept channels that are off by up to the
  // default tolerance of 2.
  EXPECT_EQ(ReadPng(mFolder + "new/stored.png").mRgb, ViewTest::ImageOf(*mpSurface).mRgb);
}

// ---- the window's gesture

class TGestureDocument : public TDocumentRoot {
 public:
  TGestureDocument() {
    VELMORA_ADD_MEMBER(mLevel, kMemberStored | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mLevel;
};

// A global because the query below is a lambda without captures and can't reach a local. It
// doesn't own the document; pDocument does.
TGestureDocument* gGestureDocument = nullptr;

class WindowGesture : public testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }
};

TEST_F(WindowGesture, AGestureIsOneStepOfTheApplicationsDocumentNamedWhenItNamesIt) {
  TViewRig rig;
  TTestWindow* window = rig.Make("view");
  window->Gesture([] {});  // no document: nothing to record, nothing breaks

  TPtr<TGestureDocument> pDocument(new TGestureDocument());
  gGestureDocument = pDocument.Get();
  SetApplicationDocumentQuery([]() -> TDocumentRoot* { return gGestureDocument; });
  int calls = 0;
  window->Gesture(TString(u"Drag Level"), [&] {
    ++calls;
    pDocument->mLevel = 1;
    pDocument->mLevel = 2;
  });
  // Two writes to the level, but one step, because both happened inside one gesture.
  EXPECT_EQ(pDocument->UndoChain()->Count(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(pDocument->UndoChain()->UndoName()), "Drag Level");

  // A gesture inside an open step joins it and leaves its name.
  window->Gesture(TString(u"Outer"), [&] {
    ++calls;
    pDocument->mLevel = 3;
    window->Gesture(TString(u"Inner"), [&] {
      ++calls;
      pDocument->mLevel = 4;
    });
  });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(pDocument->UndoChain()->Count(), 2);
  EXPECT_EQ(VelmoraTest::Utf8(pDocument->UndoChain()->UndoName()), "Outer");
  pDocument->Undo();
  // One undo takes back both 4 and 3, returning to the value the first gesture left.
  EXPECT_EQ(pDocument->mLevel.Value(), 2);

  // pDocument is declared after the rig and is destroyed before it, so the query must be gone by
  // then or it would hand out a dangling pointer.
  SetApplicationDocumentQuery(nullptr);
  gGestureDocument = nullptr;
}

}  // namespace
}  // namespace velmora
