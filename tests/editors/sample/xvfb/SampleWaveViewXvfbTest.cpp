/*
 * Tests the waveform view alone, in a bare frame rather than the full editor, so that pixels and
 * handle positions can be computed exactly. The fixture installs a skin with known colours, builds
 * a stereo sample with a forward loop from 200 to 800 and shows the view in an X window. One test
 * reads single pixels from a screenshot; the other drags the loop handles and counts undo steps.
 * PixelOf links the two worlds, giving the window column of a frame at two frames a pixel.
 */
#include <gtest/gtest.h>

#include <optional>

#include "SampleXvfbTestSupport.h"
#include "document/undo/UndoChain.h"
#include "editors/sample/SampleLoopMarkerView.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "model/instrument/SampleBuffer.h"

namespace velmora {

namespace {

// Colours the test can tell apart.
void SetXvfbWaveTheme(TSkinColors& colors) {
  // Each entry gets a colour of its own, so a sampled pixel tells which entry painted it.
  colors.MainColor(TSkinColors::kMainBack) = TColor(20, 24, 28);
  colors.MainColor(TSkinColors::kMainFont) = TColor(200, 210, 220);
  colors.MainColor(TSkinColors::kBodyBack) = TColor(100, 120, 140);
  colors.MainColor(TSkinColors::kSelectionBack) = TColor(40, 90, 160);
  colors.MainColor(TSkinColors::kSelectionFont) = TColor(250, 240, 60);
  colors.MainColor(TSkinColors::kStandBySelectionBack) = TColor(60, 70, 80);
  colors.MainColor(TSkinColors::kStandBySelectionFont) = TColor(230, 150, 40);
  colors.AutomationColor(TSkinColors::kAutomationMarkerPair) = TColor(60, 220, 90);
}

}  // namespace

// The waveform of a song's sample in a real X window at (20, 20), 600 x
// 200, two frames a column; input through XTest.
class SampleWaveViewXvfbTest : public SampleXvfbTest {
 protected:
  static constexpr int kX = 20;
  static constexpr int kY = 20;
  // The 600-pixel view less two 6-pixel borders leaves 588 columns, and two frames in each make
  // 1176.
  static constexpr int kFrames = 1176;

  void SetUp() override {
    // GoogleTest still runs TearDown after a skip, which is why TearDown checks for the display
    // too.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace(ViewsTest::TSkinTextures::kDefault, &SetXvfbWaveTheme);
    // The sign flips with each frame, so every two-frame column holds both a peak and a trough and
    // the waveform draws as an even band. The left channel is twice as loud as the right, which
    // tells them apart.
    mpSample = &AddSample(kFrames, 2, 16, 44100, [](int c, int i) {
      return (i % 2 ? -1.0f : 1.0f) * (c ? 6000.0f : 12000.0f);
    });
    mpSample->UpdateOverviewRange(0, kFrames);
    mpSample->LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    mpSample->SetLoopStart(200);
    mpSample->SetLoopEnd(800);
    // Comes after the loop is set, so preparing the sample leaves no undo steps behind.
    mpSong->ClearUndoHistory();

    mpWindow = new TViewWindow(nullptr, kMainWindowKind);
    mRoots.emplace_back(mpWindow.Get());
    Impl(mpWindow.Get()).SetClientRect(TRect{100, 100, 640, 240});
    mpWindow->SetDocumentRoot(mpSong.Get());
    mpFrame = new ViewsTest::TTestMainFrame(mViewLog, "frame");
    mpWindow->SetMainFrameView(mpFrame);
    mpView = new TSampleWaveView(mpSong.Get());
    mpView->SetPosition(kX, kY);
    mpView->SetSize(600, 200);
    mpFrame->AddChild(mpView);
    mpFrame->RefreshRecursive();
    ShowAndWait(mpWindow.Get());
    // The window takes its size asynchronously; the screen origin is read only after the frame has
    // reached 640 x 240.
    ASSERT_TRUE(WaitUntil([&] { return mpFrame->Size() == TSurfaceSize{640, 240}; }));
    mOrigin = ScreenOriginOf(mpWindow.Get());
    Settle();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    // Capture is released while the view still exists, then the view leaves its frame before
    // either is dropped. The skin goes last, after the views and the window.
    ReleaseMouseCapture(0, 0, 0);
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    mSkin.reset();
  }
  // Frame 500 gives 20 + 6 + 250 = 276. Odd frames share the column of the even frame before them.
  static int PixelOf(int frame) { return kX + 6 + frame / 2; }
  void MoveTo(int x, int y) {
    MovePointer(mOrigin.mX + x, mOrigin.mY + y);
    Settle();
  }
  TMemorySurface* Shot(const std::string& name) {
    mpFrame->RefreshRecursive();
    return ViewsXvfbTest::WindowScreenshot(*mpWindow, "sample-wave-x11-" + name);
  }

  std::optional<ViewsTest::TScopedSkin> mSkin;
  ViewsTest::TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TSampleWaveView> mpView;
  TPoint mOrigin;
  TSample* mpSample = nullptr;
};

TEST_F(SampleWaveViewXvfbTest, DrawsInTheThemeOnAnXWindow) {
  mpSample->SetSelectionRange(TRange<int>{400, 600});
  mpSample->SetSelectedChannel(TAudioTypes::kChannelLeft);
  TMemorySurface* surface = Shot("stereo-left-selected");
  ASSERT_NE(surface, nullptr);
  const TColor mainBack(20, 24, 28);
  EXPECT_EQ(surface->Pixel(TPoint{kX + 2, kY + 5}),
            BlendColors(TColor(100, 120, 140), mainBack, 64));
  // Inside the selection: the top band takes the selection, the bottom not.
  const int x = PixelOf(500);
  // The selection colours follow the focus the window gave the view.
  EXPECT_EQ(surface->Pixel(TPoint{x, kY + 50 - 10}), mpView->SelectionTextColor());
  // Ten pixels above the channel's centre falls within the wave and takes the text colour; 45
  // pixels above lies beyond its peaks, so the selection background shows.
  EXPECT_EQ(surface->Pixel(TPoint{x, kY + 50 - 45}), mpView->SelectionBackColor());
  // The right channel swings half as far (8 pixels).
  EXPECT_EQ(surface->Pixel(TPoint{x, kY + 151 - 5}), TColor(200, 210, 220));
  // Only the left channel is selected, so the same column keeps the plain background here.
  EXPECT_EQ(surface->Pixel(TPoint{x, kY + 151 - 45}), mainBack);
  // The loop lines.
  EXPECT_EQ(surface->Pixel(TPoint{PixelOf(200), kY + 100}), TColor(60, 220, 90));
}

TEST_F(SampleWaveViewXvfbTest, LoopHandlesDragWithRealInputInOneStepEach) {
  // Steps are counted from this starting value, so the checks hold whatever the history contains.
  const int steps = mpSong->UndoChain()->Count();
  MoveTo(PixelOf(200), kY + 5);
  Button(1, true);
  Settle();
  // Two moves before the release show that a drag makes one step, not one for each movement.
  MoveTo(PixelOf(300), kY + 5);
  MoveTo(PixelOf(400), kY + 5);
  Button(1, false);
  Settle();
  EXPECT_EQ(mpSample->LoopStart().Value(), 400u);
  EXPECT_EQ(mpSong->UndoChain()->Count(), steps + 1);
  // The end handle takes hits in its bottom square only.
  MoveTo(PixelOf(800), kY + 100);
  // Pressing halfway down the end line must leave the loop end at 800, although the pointer
  // travels to frame 1000. The same drag from row 195 hits the handle and moves it.
  Button(1, true);
  Settle();
  MoveTo(PixelOf(1000), kY + 100);
  Button(1, false);
  Settle();
  EXPECT_EQ(mpSample->LoopEnd().Value(), 800u);
  MoveTo(PixelOf(800), kY + 195);
  Button(1, true);
  Settle();
  MoveTo(PixelOf(900), kY + 195);
  MoveTo(PixelOf(1000), kY + 195);
  Button(1, false);
  Settle();
  EXPECT_EQ(mpSample->LoopEnd().Value(), 1000u);
  EXPECT_EQ(mpSong->UndoChain()->Count(), steps + 2);
  Shot("loop-dragged");
  // One undo takes back the end handle's drag alone.
  Undo();
  EXPECT_EQ(mpSample->LoopEnd().Value(), 800u);
}

}  // namespace velmora
