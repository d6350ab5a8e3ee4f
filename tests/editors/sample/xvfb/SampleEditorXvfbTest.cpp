/*
 * Checks the whole editor in a real window: its layout at two sizes, the scroll bar's thumb, a
 * ruler's format menu and the zoom buttons that repeat while held. Input goes in through the
 * pointer, and results are read from the sample's display range and zoom factor or from the shared
 * preferences. The repeat test needs its own fixture, because repeats depend on time: it replaces
 * the GUI clock and sends the frame events by hand.
 */
#include <gtest/gtest.h>

#include <optional>

#include "SampleEditorLayoutCheck.h"
#include "SampleXvfbTestSupport.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/widgets/HandlersTestSupport.h"
#include "gui/widgets/Widgets.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "model/instrument/SampleBuffer.h"

namespace velmora {

TEST_F(SampleEditorXvfbTest, LayoutFollowsTheWindowAcrossResizes) {
  for (const TSurfaceSize size : {TSurfaceSize{800, 400}, TSurfaceSize{1920, 1080}}) {
    SCOPED_TRACE(size.mWidth);
    Resize(size);
    SampleEditorLayout::ExpectEditorLayout(*mpEditor, size);
    ASSERT_NE(Shot(std::to_string(size.mWidth) + "x" + std::to_string(size.mHeight)), nullptr);
  }
}

TEST_F(SampleEditorXvfbTest, DraggingTheThumbMovesAndDraggingAnEndZooms) {
  mpSample->SetDisplayRange(TRange<int>{0, kFrames / 4});
  // The display range was set on the model, so the views are refreshed before the thumb's geometry
  // is read from them.
  mpFrame->RefreshRecursive();
  Settle();
  const TThumbGeometry thumb = mpEditor->ScrollBar().ThumbTrack()->Geometry();
  const int y = mpEditor->ScrollBar().AbsoluteRect().mY + 8;
  const int middle = thumb.mStart + thumb.mLength / 2;
  // A drag of 100 pixels should move the display start by 100 times mScale, the frames one thumb
  // pixel stands for. The tolerance is two pixels' worth, and the length must stay the same
  // because the middle only scrolls.
  Drag(TPoint{middle, y}, TPoint{middle + 100, y});
  EXPECT_NEAR(mpSample->DisplayStart().Value(), 100 * thumb.mScale, 2 * thumb.mScale);
  EXPECT_EQ(mpSample->DisplayLength().Value(), kFrames / 4);

  // The first drag moved the thumb, so its geometry is read again. Gripping it three pixels inside
  // its right end stretches the range while the start stays where the first drag left it.
  const TThumbGeometry moved = mpEditor->ScrollBar().ThumbTrack()->Geometry();
  const int end = moved.mStart + moved.mLength - 3;
  Drag(TPoint{end, y}, TPoint{end + 80, y});
  EXPECT_GT(mpSample->DisplayLength().Value(), kFrames / 4);
  EXPECT_NEAR(mpSample->DisplayStart().Value(), 100 * thumb.mScale, 2 * thumb.mScale);
  Shot("scrolled-and-zoomed");
}

TEST_F(SampleEditorXvfbTest, ARightClickOnARulerChoosesItsFormat) {
  TSampleEditorPrefs& prefs = *TSampleEditorPrefs::Instance();
  // Starting from beats gives the menu a known checked entry, index 1, and makes the later switch
  // to minutes a real change.
  prefs.mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
  const TRect ruler = mpEditor->LowerRuler().AbsoluteRect();
  MoveTo(ruler.mX + 200, ruler.mY + 8);
  Button(3, true);
  Settle();
  Button(3, false);
  // The menu appears some time after the release, so the test polls for it instead of looking
  // once.
  ASSERT_TRUE(WaitUntil([&] { return MeterTest::OpenMenusOf(*mpWindow).size() == 1; }));
  TContextMenu* menu = MeterTest::OpenMenusOf(*mpWindow)[0];
  ASSERT_TRUE(WaitViewable(HandleOf(menu)));
  TContextMenuScrollableContentView* content = menu->RootLevel()->Content();
  ASSERT_EQ(content->Entries().Count(), 4);
  EXPECT_TRUE(content->Entries()[1]->IsChecked());
  ViewsXvfbTest::WindowScreenshot(*menu, "sample-editor-x11-ruler-menu");
  // The menu is a window of its own, hence the click in screen coordinates. Picking entry 3 must
  // change the preference, and the ruler's converter must then follow it.
  ClickOnScreen(ViewsXvfbTest::MenuEntryOnScreen(*this, *menu->RootLevel(), 3));
  ASSERT_TRUE(WaitUntil([&] {
    return prefs.mLowerRulerFormat.Value() == int(TSampleEditorPrefs::kRulerMinutes);
  }));
  EXPECT_EQ(mpEditor->LowerRuler().Converter().mFormat, int(TSampleEditorPrefs::kRulerMinutes));
}

// The toolkit's mouse handler (which repeats a held press) in the window
// with the real pointer, the GUI's clock on the test's time.
class SampleEditorWidgetsXvfbTest : public SampleEditorXvfbTest {
 protected:
  // The test clock and the widget toolkit are in place before the base builds the editor; TearDown
  // undoes this in reverse, destroying the editor first.
  void SetUp() override {
    HandlersTest::TestNow() = 1000;
    TGuiEventTarget::SetClock(&HandlersTest::TestClock);
    if (HasDisplay()) mCursor.emplace();
    StartWidgets();
    SampleEditorXvfbTest::SetUp();
  }
  void TearDown() override {
    SampleEditorXvfbTest::TearDown();
    StopWidgets();
    mCursor.reset();
    TGuiEventTarget::SetClock(nullptr);
  }
  // Time advances before the frame event is sent, so a handler that reads the clock during the
  // event sees the new time.
  void Frame(uint64_t afterMs) {
    HandlersTest::TestNow() += afterMs;
    Settle();
    TApplicationEventQueue::Instance()->SendEvent(new TBeginOfNewFrameEvent());
  }

  // The pointer's buttons as X holds them, for the handler's repeats.
  std::optional<WidgetsXvfbTest::TScopedRealCursor> mCursor;
};

// Held down, a vertical zoom button keeps zooming until it is released.
TEST_F(SampleEditorWidgetsXvfbTest, HeldVerticalZoomButtonsRepeat) {
  // The factor after one step of each button.
  mpEditor->ZoomInVertical();
  const float oneIn = mpSample->VZoomFactor().Value();
  // Returning to the full view makes the held button start from the same factor as the single step
  // measured above.
  mpEditor->ZoomOutFull();
  mpFrame->RefreshRecursive();
  Frame(20);
  ASSERT_LT(oneIn, 1.0f);

  const auto hold = [&](TButton& button) {
    const TRect rect = button.AbsoluteRect();
    MoveTo(rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2);
    Button(1, true);
    // Twenty frames of 100 ms hold the button for 2000 ms of test time, without any real waiting.
    for (int i = 0; i < 20; ++i) Frame(100);
    Button(1, false);
    Frame(20);
  };
  hold(mpEditor->ZoomInVerticalButton());
  const float zoomed = mpSample->VZoomFactor().Value();
  EXPECT_LT(zoomed, oneIn) << "repeats while held";
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_EQ(mpSample->VZoomFactor().Value(), zoomed) << "released: no more";
  EXPECT_TRUE(mpEditor->ViewAllButton().IsEnabled());
  Shot("zoomed-in-vertically");

  // Holding zoom out for as long as zoom in brings the factor back to exactly 1, where the button
  // is disabled.
  hold(mpEditor->ZoomOutVerticalButton());
  EXPECT_EQ(mpSample->VZoomFactor().Value(), 1.0f);
  EXPECT_FALSE(mpEditor->ZoomOutVerticalButton().IsEnabled());
}

}  // namespace velmora
