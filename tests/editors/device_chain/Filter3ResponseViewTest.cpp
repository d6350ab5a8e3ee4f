#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "devices/compatibility/Filter3Device.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/ButterworthFilters.h"
#include "dsp/library/filters/FourPoleFilter.h"
#include "editors/device_chain/FilterDeviceResponseViews.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;

// What the graph must show, from the DSP's own |H|: the design itself for
// the kinds without a shelf (inside 0.0001 .. 0.49 of the rate, where
// nothing is held); for a shelf, the magnitude of its low-pass (high
// shelf) or high-pass (low shelf) shape mixed with 1 by the shelf factor.
template <typename TCascade>
double DspGraphMagnitude(const TCascade& filter, double frequency, double cutoff) {
  const double c = filter.ShelfFactor();
  if (c == 0.0) return filter.MagnitudeAt(frequency);
  TCascade shape;
  shape.Design(filter.Kind() == TCascade::kHighShelf ? TCascade::kLowPass : TCascade::kHighPass,
               cutoff, filter.SampleRate(), 0.7, 0.0);
  const double g = shape.MagnitudeAt(frequency);
  return g + (1.0 - g) * c;
}

// A shelf's curve runs from 1 in the pass band to 10^(gain / 20) in the
// shelf band, never leaving that range nor turning back over the sweep.
// `passBand` and `shelfBand` lie deep in each band.
template <typename TCascade>
void ExpectShelfCurve(const TCascade& filter, double gainDb, double passBand, double shelfBand,
                      const std::vector<float>& frequencies) {
  const double shelf = std::pow(10.0, gainDb / 20.0);
  EXPECT_NEAR(CascadeGraphMagnitude(filter, passBand), 1.0, 1e-3);
  EXPECT_NEAR(CascadeGraphMagnitude(filter, shelfBand), shelf, 0.01 * shelf);
  const double low = std::min(1.0, shelf) * 0.999;
  const double high = std::max(1.0, shelf) * 1.001;
  const bool rising = (filter.Kind() == TCascade::kHighShelf) == (shelf > 1.0);
  double last = rising ? 0.0 : 1e9;
  for (const float f : frequencies) {
    const double m = CascadeGraphMagnitude(filter, f);
    EXPECT_GE(m, low) << f;
    EXPECT_LE(m, high) << f;
    EXPECT_TRUE(rising ? m >= last - 1e-9 : m <= last + 1e-9) << f;
    last = m;
  }
}

// A Filter 3 graph of 200 x 100 at (20, 20): 194 columns, no handles.
class Filter3ResponseViewTest : public PointingFixture {
 protected:
  Filter3ResponseViewTest()
      : mpFilter(new TFilter3Device()),
        mpView(Place(TPtr<TFilter3ResponseView>(new TFilter3ResponseView(mpFilter.Get())),
                     TRect{20, 20, 200, 100})) {}
  void Draw() { mRig.Draw(mpWindow.Get()); }
  std::vector<float> Columns(int count) {
    std::vector<float> frequencies;
    for (int i = 0; i < count; ++i) frequencies.push_back(ResponseColumnFrequency(i, count));
    return frequencies;
  }

  TPtr<TFilter3Device> mpFilter;
  TPtr<TFilter3ResponseView> mpView;
};

TEST_F(Filter3ResponseViewTest, EachModelDrawsTheFilterItsDeviceDesigns) {
  mpFilter->mpType->SetValue(float(TFilter3Device::kLowPass));
  // A low cutoff, on the steep part of the device's curve.
  mpFilter->mpFrequency->SetValue(0.2f);
  for (const int model : {0, 1, 2, 3}) {
    SCOPED_TRACE(model);
    mpFilter->mModel.SetValue(TFilter3Device::TFilterModel(model));
    Draw();
    const std::vector<float>& drawn = mpView->Response();
    ASSERT_EQ(drawn.size(), 194u);
    const std::vector<float> frequencies = Columns(194);
    std::vector<float> expected(194, 1.0f);
    if (model == 0) {
      TRbjBiquad biquad;
      mpFilter->ComputeRbjResponse(biquad);
      for (size_t i = 0; i < 194; ++i) expected[i] = float(biquad.MagnitudeAt(frequencies[i]));
    } else if (model == 1) {
      TFourPoleFilter fourPole;
      mpFilter->ComputeFourPoleResponse(fourPole);
      fourPole.ComputeResponse(expected.data(), 194);
    } else if (model == 2) {
      TButterworth4Filter cascade;
      mpFilter->ComputeButterworth4Response(cascade);
      for (size_t i = 0; i < 194; ++i) expected[i] = float(cascade.MagnitudeAt(frequencies[i]));
    } else {
      TButterworth8Filter cascade;
      mpFilter->ComputeButterworth8Response(cascade);
      for (size_t i = 0; i < 194; ++i) expected[i] = float(cascade.MagnitudeAt(frequencies[i]));
    }
    for (size_t i = 0; i < 194; i += 16) {
      EXPECT_NEAR(drawn[i], expected[i], 1e-4f * std::max(1.0f, expected[i])) << frequencies[i];
    }
    // Low-pass: falling towards the top.
    EXPECT_LT(drawn.back(), 0.01f * drawn.front());
  }
}

TEST_F(Filter3ResponseViewTest, TheCascadesDrawTheSectionMagnitudesMixedByTheShelfFactor) {
  // Every type, the shelves with a gain of their own, cutoffs low and high.
  mpFilter->mpGain->SetValue(0.8f);
  mpFilter->mpQ->SetValue(0.5f);
  for (const int model : {2, 3}) {
    mpFilter->mModel.SetValue(TFilter3Device::TFilterModel(model));
    for (int type = 0; type <= 5; ++type) {
      for (const float cutoff : {0.15f, 0.6f}) {
        SCOPED_TRACE(testing::Message() << "model " << model << " type " << type << " cutoff "
                                        << cutoff);
        mpFilter->mpType->SetValue(float(type));
        mpFilter->mpFrequency->SetValue(cutoff);
        Draw();
        const std::vector<float>& drawn = mpView->Response();
        ASSERT_EQ(drawn.size(), 194u);
        const std::vector<float> frequencies = Columns(194);
        const double cutoffHz = mpFilter->CurrentDesign().mFrequency;
        std::vector<double> expected(194);
        if (model == 2) {
          TButterworth4Filter cascade;
          mpFilter->ComputeButterworth4Response(cascade);
          for (size_t i = 0; i < 194; ++i)
            expected[i] = DspGraphMagnitude(cascade, frequencies[i], cutoffHz);
        } else {
          TButterworth8Filter cascade;
          mpFilter->ComputeButterworth8Response(cascade);
          for (size_t i = 0; i < 194; ++i)
            expected[i] = DspGraphMagnitude(cascade, frequencies[i], cutoffHz);
        }
        for (size_t i = 0; i < 194; ++i)
          ASSERT_NEAR(drawn[i], expected[i], 1e-4 * std::max(1.0, expected[i])) << frequencies[i];
      }
    }
  }
}

TEST(CascadeGraphMagnitudeTest, ATableOfFrequenciesHeldToTheRatesLimits) {
  struct TCase {
    int32_t mKind;
    double mCutoff;
    double mGainDb;
  };
  const TCase cases[] = {{TButterworth4Filter::kLowPass, 40.0, 0.0},
                         {TButterworth4Filter::kHighPass, 200.0, 0.0},
                         {TButterworth4Filter::kBandPass, 1000.0, 0.0},
                         {TButterworth4Filter::kHighShelf, 2000.0, 9.0},
                         {TButterworth4Filter::kLowShelf, 300.0, -12.0}};
  const double rate = 44100.0;
  // Below 4.41 Hz and above 21609 Hz the ends are evaluated. The graph sums
  // squares where the DSP multiplies complex values: close, not equal.
  const double frequencies[] = {0.5, 2.0, 4.41, 20.0, 150.0, 999.0, 5000.0, 21609.0, 22000.0, 9e4};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mKind);
    TButterworth4Filter four;
    four.Design(c.mKind, c.mCutoff, rate, 0.7, c.mGainDb);
    TButterworth8Filter eight;
    eight.Design(c.mKind, c.mCutoff, rate, 0.7, c.mGainDb);
    for (const double f : frequencies) {
      if (f < rate * 0.0001 || f > rate * 0.49) continue;
      const double expectFour = DspGraphMagnitude(four, f, c.mCutoff);
      const double expectEight = DspGraphMagnitude(eight, f, c.mCutoff);
      EXPECT_NEAR(CascadeGraphMagnitude(four, f), expectFour, 1e-5 * std::max(1.0, expectFour))
          << f;
      EXPECT_NEAR(CascadeGraphMagnitude(eight, f), expectEight,
                  1e-5 * std::max(1.0, expectEight))
          << f;
    }
    if (c.mGainDb != 0.0) {
      const bool high = c.mKind == TButterworth4Filter::kHighShelf;
      const double passBand = high ? 20.0 : 20000.0;
      const double shelfBand = high ? 20000.0 : 20.0;
      const std::vector<float> sweep(std::begin(frequencies) + 2, std::end(frequencies) - 2);
      ExpectShelfCurve(four, c.mGainDb, passBand, shelfBand, sweep);
      ExpectShelfCurve(eight, c.mGainDb, passBand, shelfBand, sweep);
    }
    EXPECT_EQ(CascadeGraphMagnitude(four, 0.5), CascadeGraphMagnitude(four, rate * 0.0001));
    EXPECT_EQ(CascadeGraphMagnitude(eight, 9e4), CascadeGraphMagnitude(eight, rate * 0.49));
  }
  // Nothing designed: flat.
  EXPECT_EQ(CascadeGraphMagnitude(TButterworth4Filter(), 1000.0), 1.0);
}

TEST_F(Filter3ResponseViewTest, ChangesRedrawAllAndTheRangeLivesInTheDevice) {
  Draw();
  ASSERT_NE(mpView->BackgroundCache(), nullptr);
  for (TObservableBaseType<float>* value :
       {&mpFilter->mpType->GuiValueObservable(), &mpFilter->mpFrequency->GuiValueObservable(),
        &mpFilter->mpQ->GuiValueObservable(), &mpFilter->mpGain->GuiValueObservable()}) {
    Draw();
    value->SetValue(value->Value() == 1.0f ? 0.0f : 1.0f);
    EXPECT_EQ(mpView->BackgroundCache(), nullptr);
  }
  Draw();
  mpFilter->mModel.SetValue(TFilter3Device::kButterworth8);
  EXPECT_EQ(mpView->BackgroundCache(), nullptr);
  // "Reset", then the ranges from 48 dB down: the second entry is 48 dB.
  EXPECT_EQ(mpFilter->ResponseRange(), 18.0f);
  Draw();
  mpView->OptionsMenuEntries()[1]->Invoke();
  EXPECT_EQ(mpFilter->ResponseRange(), 48.0f);
  EXPECT_EQ(mpView->BackgroundCache(), nullptr);
  // The reset sets the first model and the 18 dB range again.
  mpView->OptionsMenuEntries()[0]->Invoke();
  EXPECT_EQ(mpFilter->ResponseRange(), 18.0f);
  EXPECT_EQ(mpFilter->mModel.Value(), TFilter3Device::kRbjBiquad);
  // No handles: the mouse goes past it.
  EXPECT_FALSE(mpView->WantsMouseCapture(100, 60, kMouseFlagLeftHeld));
}

}  // namespace

}  // namespace velmora
