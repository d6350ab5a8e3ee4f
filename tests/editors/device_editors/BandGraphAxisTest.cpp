/*
 * Drags the low line of a band graph while the platform refuses to warp the pointer, and checks
 * that the line still follows the real moves. The same check runs for the exciter's editor and the
 * crossover's. For each, a function adds the device, shows its view and hands back the low
 * parameter, the handle's window position and the graph's width, so the test body needs to know
 * nothing about the editor.
 */
#include "editors/device_editors/BandGraphAxis.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/modulation_character/ExciterDevice.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "editors/device_editors/CrossoverDeviceEditors.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/ExciterDeviceEditors.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

using DeviceEditorTest::PointerDragFixture;

// Either band graph in an editor, its low line at 0.2 and its high one at
// 0.9.
class BandGraphDragTest : public PointerDragFixture {
 protected:
  struct TGraph {
    TFilterDeviceParameter* mpLow;
    TPoint mLowHandle;  // window coordinates
    int32_t mWidth;
  };
  struct TCase {
    std::string mName;
    std::function<TGraph(BandGraphDragTest&)> mShow;
  };

  static TGraph ShowExciter(BandGraphDragTest& test) {
    TExciterDevice* device = test.Add<TExciterDevice>();
    test.mpExciter = test.Show<TExciterDeviceView>(device);
    // The lines are placed before the handle is read, since its position depends on these values.
    device->CrossoverParameter(0)->SetValue(0.2f);
    device->CrossoverParameter(1)->SetValue(0.9f);
    const TExciterResponseView& graph = test.mpExciter->ResponseView();
    return TGraph{device->CrossoverParameter(0), graph.HandlePosition(0), graph.Width()};
  }
  static TGraph ShowCrossover(BandGraphDragTest& test) {
    TCrossoverDevice* device = test.Add<TCrossoverDevice>();
    test.mpCrossover = test.Show<TCrossoverDeviceView>(device);
    device->SplitFrequencyParameter(0)->SetValue(0.2f);
    device->SplitFrequencyParameter(1)->SetValue(0.9f);
    const TCrossoverResponseView& graph = test.mpCrossover->ResponseView();
    const TRect rect = graph.AbsoluteRect();
    const TPoint handle = graph.SplitHandle(0);
    // SplitHandle counts from a point 3 pixels inside the graph's rectangle, so the corner and
    // that inset are added to reach window coordinates.
    return TGraph{device->SplitFrequencyParameter(0),
                  TPoint{rect.mX + 3 + handle.mX, rect.mY + 3 + handle.mY}, graph.Width()};
  }

  // Kept between cases so that the next one can hide the view; null until shown.
  TPtr<TExciterDeviceView> mpExciter;
  TPtr<TCrossoverDeviceView> mpCrossover;
};

TEST_F(BandGraphDragTest, ADisplayRefusingWarpsStillDragsByTheRealMoves) {
  const std::vector<TCase> cases = {{"exciter", &ShowExciter}, {"crossover", &ShowCrossover}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // Both editors stand at (10, 10): only the new one shows.
    for (TView* shown :
         {static_cast<TView*>(mpExciter.Get()), static_cast<TView*>(mpCrossover.Get())})
      if (shown) shown->SetVisible(false);
    const TGraph graph = c.mShow(*this);
    Draw();
    mRig.mpPlatform->mRefusesWarps = true;
    // Each 30-pixel step leaves the pointer beyond the handle's 10 pixels;
    // a drag across the width moves a line by half its range.
    EXPECT_FALSE(Drag(graph.mLowHandle, 30, 0, 3).empty());
    // Three steps of 30 make 90 pixels. On a graph 300 pixels wide that adds 90 / 600 = 0.15,
    // ending at 0.35.
    EXPECT_NEAR(graph.mpLow->Value(), 0.2f + 90.0f / float(2 * graph.mWidth), 1e-5f);
    mRig.mpPlatform->mRefusesWarps = false;
  }
}

}  // namespace

}  // namespace velmora
