/*
 * Draws the Mixer EQ graph in a test window and checks the response it holds, one linear amplitude
 * per column. Both tests write the device's parameters, draw, and then read the response. One
 * judges it in dB at the two ends, the other compares it value by value with what the audio
 * device's core computes from the same model.
 */
#include "editors/device_chain/MixerEqResponseView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MixerEqDspDevice.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;

// An amplitude of 1 gives 0 dB, 2 gives about 6.02 dB. The column is not range-checked, so the
// tests assert the size of 194 first.
float MixerColumnLevel(const TFilterResponseView& view, int column) {
  return 20.0f * std::log10(view.Response()[static_cast<std::size_t>(column)]);
}

// A Mixer EQ graph of 200 x 100 at (20, 20): 194 columns, no handles.
class MixerEqResponseViewTest : public PointingFixture {
 protected:
  MixerEqResponseViewTest()
      : mpEq(new TMixerEqDevice()),
        mpView(Place(TPtr<TMixerEqResponseView>(new TMixerEqResponseView(mpEq.Get())),
                     TRect{20, 20, 200, 100})) {}
  void Draw() { mRig.Draw(mpWindow.Get()); }

  // Declared before the view because members initialise in this order and the view is built from
  // the device.
  TPtr<TMixerEqDevice> mpEq;
  TPtr<TMixerEqResponseView> mpView;
};

TEST_F(MixerEqResponseViewTest, ShelvesRaiseTheirEndsAndEveryChangeRedrawsAll) {
  for (TFilterDeviceParameter* gain :
       {mpEq->mpHiGain.Get(), mpEq->mpMidGain.Get(), mpEq->mpLowGain.Get()})
    gain->GuiValueObservable().SetValue(0.0f);
  Draw();
  ASSERT_EQ(mpView->Response().size(), 194u);
  for (int column = 0; column < 194; ++column)
    EXPECT_NEAR(MixerColumnLevel(*mpView, column), 0.0f, 1e-3f) << column;

  // Without a cache here, the null check after the gain change would prove nothing.
  ASSERT_NE(mpView->BackgroundCache(), nullptr);
  mpEq->mpHiGain->GuiValueObservable().SetValue(6.0f);
  EXPECT_EQ(mpView->BackgroundCache(), nullptr);
  Draw();
  // the shelves' slopes are the core's: the raised end well up, the other
  // about flat
  EXPECT_GT(MixerColumnLevel(*mpView, 193), 4.0f);
  EXPECT_NEAR(MixerColumnLevel(*mpView, 0), 0.0f, 0.2f);

  mpEq->mpHiGain->GuiValueObservable().SetValue(0.0f);
  mpEq->mpLowGain->GuiValueObservable().SetValue(-6.0f);
  Draw();
  EXPECT_LT(MixerColumnLevel(*mpView, 0), -3.0f);
  EXPECT_NEAR(MixerColumnLevel(*mpView, 193), 0.0f, 0.2f);

  // no handles: the mouse goes past it
  EXPECT_FALSE(mpView->WantsMouseCapture(100, 60, kMouseFlagLeftHeld));
  mpView->OptionsMenuEntries()[1]->Invoke();
  EXPECT_EQ(mpEq->mMaxVisualizedGain.Value(), 48.0f);
}

TEST_F(MixerEqResponseViewTest, TheCurveIsTheAudioSidesOwnCore) {
  struct TSetting {
    TFilterDeviceParameter* mParameter;
    float mValue;
  };
  for (const TSetting& setting :
       {TSetting{mpEq->mpHiGain.Get(), 4.5f}, TSetting{mpEq->mpMidFreq.Get(), 0.3f},
        TSetting{mpEq->mpMidGain.Get(), -7.0f}, TSetting{mpEq->mpMidQ.Get(), 0.8f},
        TSetting{mpEq->mpLowGain.Get(), 3.0f}}) {
    setting.mParameter->SetValue(setting.mValue);
    // The exact read-back rules out clamping or rounding, so both sides compute from the listed
    // values.
    ASSERT_EQ(setting.mParameter->Value(), setting.mValue);
  }
  Draw();
  ASSERT_EQ(mpView->Response().size(), 194u);
  // The audio side made now takes the model's values at once.
  const TPtr<TMixerEqDspDevice> dsp(new TMixerEqDspDevice(mpEq.Get()));
  // A digital filter's curve depends on the sample rate, so the core has to run at the view's rate
  // before the columns can agree.
  dsp->Core().SetSampleRate(float(mpView->SampleRate()));
  std::vector<float> heard(194, 1.0f);
  dsp->Core().ComputeResponse(heard.data(), 194);
  for (int column = 0; column < 194; ++column)
    EXPECT_NEAR(mpView->Response()[size_t(column)], heard[size_t(column)], 1e-5f) << column;
  // The mid band's dip shows.
  float lowest = 0.0f;
  // The search starts at 0 dB, so only a column below that can lower the result.
  for (int column = 0; column < 194; ++column)
    lowest = std::min(lowest, MixerColumnLevel(*mpView, column));
  EXPECT_LT(lowest, -2.0f);
}

}  // namespace

}  // namespace velmora
