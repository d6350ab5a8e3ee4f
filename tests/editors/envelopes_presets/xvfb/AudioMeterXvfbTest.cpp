/*
 * Runs two audio meters in a real X11 window and operates them with the mouse. The fixture gives
 * both the same mode observable and the same click log, but only the first a mode menu. The test
 * opens that menu with a right click, chooses a mode on the screen and expects both meters to
 * follow. A left click then has to reach the callback in the meter's own coordinates. Without a
 * display the tests are skipped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "document/nodes/DocumentNode.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

namespace velmora {

namespace {

using ViewsXvfbTest::MenuEntryOnScreen;
using ViewsXvfbTest::TThemedWindowFixture;

// The callbacks are plain static functions, so a meter gets the log as its owner pointer and
// `Click` casts it back. The levels are constant, the right half the left, so every drawing shows
// the same bars.
struct TClickLog {
  std::vector<TPoint> mClicks;
  static void Levels(void* /*owner*/, float* left, float* right, float* leftPeak, float* rightPeak,
                     bool* clipped) {
    *left = *leftPeak = 16384.0f;
    *right = *rightPeak = 8192.0f;
    *clipped = false;
  }
  static void Click(void* owner, int32_t x, int32_t y, int32_t /*flags*/) {
    static_cast<TClickLog*>(owner)->mClicks.push_back(TPoint{x, y});
  }
};

// Two meters sharing one mode observable in a 300 x 120 window; the first
// has the mode menu.
class AudioMeterXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    OpenThemedWindow(TSurfaceSize{300, 120}, nullptr, true);
    for (int i = 0; i < 2; ++i) {
      TPtr<TAudioMeterView> meter(
          new TAudioMeterView(&TClickLog::Levels, nullptr, &TClickLog::Click, &mLog, &mMode));
      // The meters span y 20 to 37 and 60 to 77; the click positions in the test depend on this.
      meter->SetPosition(20, 20 + 40 * i);
      meter->SetSize(200, 18);
      mpFrame->AddChild(meter);
      mMeters.push_back(meter);
    }
    mMeters[0]->EnableModeMenu();
    mpFrame->RefreshRecursive();
    mShotPrefix = "meter-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    // Lets go of the meters before the window that contains them is closed.
    mMeters.clear();
    CloseThemedWindow();
  }
  std::vector<TContextMenu*> Menus() const { return MeterTest::OpenMenusOf(*mpWindow); }
  // Moves, presses and releases with the events handled after each step, so the press arrives at a
  // view that already knows the pointer.
  void RightClick(const TPoint& at) {
    MoveTo(at);
    Pump();
    Button(3, true);
    Pump();
    Button(3, false);
    Pump();
  }

  SkinRig::TImageFilePort mPort;
  // Declared before the meters, which keep its address, and thus destroyed after them.
  TObservableMeterMode mMode{TAudioTypes::kMeter48Db};
  TClickLog mLog;
  std::vector<TPtr<TAudioMeterView>> mMeters;
};

TEST_F(AudioMeterXvfbTest, TheModeMenuSetsTheSharedModeAndALeftClickCallsBack) {
  // The second meter has no menu: nothing opens.
  RightClick(TPoint{60, 69});
  EXPECT_TRUE(Menus().empty());
  // Drops any capture the unanswered press may have left, so the next click is not sent to the
  // second meter.
  ReleaseMouseCapture(0, 0, 0);

  RightClick(TPoint{60, 29});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Menus().size() == 1; }));
  ASSERT_TRUE(WaitViewable(HandleOf(Menus()[0])));
  TContextMenuMainFrameView* level = Menus()[0]->RootLevel();
  TContextMenuScrollableContentView* content = level->Content();
  ASSERT_EQ(content->Entries().Count(), 5);
  // The third entry stands for the 48 dB mode that the observable starts with.
  EXPECT_TRUE(content->Entries()[2]->IsChecked());
  EXPECT_TRUE(content->Entries()[1]->mSeparatorAbove);
  ViewsXvfbTest::WindowScreenshot(*Menus()[0], "meter-x11-mode-menu");
  // "Linear": the last row, clicked on the screen.
  ClickOnScreen(MenuEntryOnScreen(*this, *level, 4));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mMode.Value() == TAudioTypes::kMeterLinear; }));
  // Only the first meter's menu was used; the second follows through the shared observable.
  EXPECT_EQ(mMeters[0]->MeterMode(), TAudioTypes::kMeterLinear);
  EXPECT_EQ(mMeters[1]->MeterMode(), TAudioTypes::kMeterLinear);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Menus().empty(); }));

  Click(TPoint{50, 65});
  // The second meter starts at (20, 60), so (50, 65) in the window becomes (30, 5). The list has
  // just this one entry, so none of the right clicks was reported.
  EXPECT_EQ(mLog.mClicks, (std::vector<TPoint>{TPoint{30, 5}}));
  Screenshot("linear");
}

}  // namespace

}  // namespace velmora
