#include <gtest/gtest.h>

#include <optional>

#include "SampleEditorLayoutCheck.h"
#include "SampleXvfbTestSupport.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/ContextMenu.h"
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
  mpFrame->RefreshRecursive();
  Settle();
  const TThumbGeometry thumb = mpEditor->ScrollBar().ThumbTrack()->Geometry();
  const int y = mpEditor->ScrollBar().AbsoluteRect().mY + 8;
  const int middle = thumb.mStart + thumb.mLength / 2;
  Drag(TPoint{middle, y}, TPoint{middle + 100, y});
  EXPECT_NEAR(mpSample->DisplayStart().Value(), 100 * thumb.mScale, 2 * thumb.mScale);
  EXPECT_EQ(mpSample->DisplayLength().Value(), kFrames / 4);

  const TThumbGeometry moved = mpEditor->ScrollBar().ThumbTrack()->Geometry();
  const int end = moved.mStart + moved.mLength - 3;
  Drag(TPoint{end, y}, TPoint{end + 80, y});
  EXPECT_GT(mpSample->DisplayLength().Value(), kFrames / 4);
  EXPECT_NEAR(mpSample->DisplayStart().Value(), 100 * thumb.mScale, 2 * thumb.mScale);
  Shot("scrolled-and-zoomed");
}

TEST_F(SampleEditorXvfbTest, ARightClickOnARulerChoosesItsFormat) {
  TSampleEditorPrefs& prefs = *TSampleEditorPrefs::Instance();
  prefs.mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
  const TRect ruler = mpEditor->LowerRuler().AbsoluteRect();
  MoveTo(ruler.mX + 200, ruler.mY + 8);
  Button(3, true);
  Settle();
  Button(3, false);
  ASSERT_TRUE(WaitUntil([&] { return MeterTest::OpenMenusOf(*mpWindow).size() == 1; }));
  TContextMenu* menu = MeterTest::OpenMenusOf(*mpWindow)[0];
  ASSERT_TRUE(WaitViewable(HandleOf(menu)));
  TContextMenuScrollableContentView* content = menu->RootLevel()->Content();
  ASSERT_EQ(content->Entries().Count(), 4);
  EXPECT_TRUE(content->Entries()[1]->IsChecked());
  ViewsXvfbTest::WindowScreenshot(*menu, "sample-editor-x11-ruler-menu");
  ClickOnScreen(ViewsXvfbTest::MenuEntryOnScreen(*this, *menu->RootLevel(), 3));
  ASSERT_TRUE(WaitUntil([&] {
    return prefs.mLowerRulerFormat.Value() == int(TSampleEditorPrefs::kRulerMinutes);
  }));
  EXPECT_EQ(mpEditor->LowerRuler().Converter().mFormat, int(TSampleEditorPrefs::kRulerMinutes));
}

}  // namespace velmora
