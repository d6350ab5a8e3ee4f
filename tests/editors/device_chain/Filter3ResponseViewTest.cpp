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

// The cascade's magnitude worked out section by section on magnitudes:
// frequency held to 0.0001 .. 0.49 of the rate, sections whose denominator
// or square magnitude is not positive skipped, then the dry mix.
template <typename TCascade>
double CascadeMagnitude(const TCascade& filter, double frequency) {
  const double rate = filter.SampleRate();
  const double w = 2.0 * M_PI * std::clamp(frequency, rate * 0.0001, rate * 0.49) / rate;
  double g = 1.0;
  for (int32_t i = 0; i < TCascade::SectionCount(); ++i) {
    const auto& s = filter.Section(i);
    const double d = 1.0 + s.mA1 * s.mA1 + s.mA2 * s.mA2 +
                     2.0 * s.mA1 * (1.0 + s.mA2) * std::cos(w) + 2.0 * s.mA2 * std::cos(2.0 * w);
    if (d <= 0.0) continue;
    const double m =
        (s.mB0 * s.mB0 + s.mB1 * s.mB1 + s.mB2 * s.mB2 +
         2.0 * s.mB1 * (s.mB0 + s.mB2) * std::cos(w) + 2.0 * s.mB0 * s.mB2 * std::cos(2.0 * w)) /
        d;
    if (m > 0.0) g *= std::sqrt(m);
  }
  const double c = filter.ShelfFactor();
  return g + (1.0 - g) * c;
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
      for (size_t i = 0; i < 194; ++i)
        expected[i] = float(CascadeMagnitude(cascade, frequencies[i]));
    } else {
      TButterworth8Filter cascade;
      mpFilter->ComputeButterworth8Response(cascade);
      for (size_t i = 0; i < 194; ++i)
        expected[i] = float(CascadeMagnitude(cascade, frequencies[i]));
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
        std::vector<double> expected(194);
        if (model == 2) {
          TButterworth4Filter cascade;
          mpFilter->ComputeButterworth4Response(cascade);
          for (size_t i = 0; i < 194; ++i) expected[i] = CascadeMagnitude(cascade, frequencies[i]);
        } else {
          TButterworth8Filter cascade;
          mpFilter->ComputeButterworth8Response(cascade);
          for (size_t i = 0; i < 194; ++i) expected[i] = CascadeMagnitude(cascade, frequencies[i]);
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
  // Below 4.41 Hz and above 21609 Hz the ends are evaluated.
  const double frequencies[] = {0.5, 2.0, 4.41, 20.0, 150.0, 999.0, 5000.0, 21609.0, 22000.0, 9e4};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mKind);
    TButterworth4Filter four;
    four.Design(c.mKind, c.mCutoff, rate, 0.7, c.mGainDb);
    TButterworth8Filter eight;
    eight.Design(c.mKind, c.mCutoff, rate, 0.7, c.mGainDb);
    for (const double f : frequencies) {
      EXPECT_NEAR(CascadeGraphMagnitude(four, f), CascadeMagnitude(four, f), 1e-12) << f;
      EXPECT_NEAR(CascadeGraphMagnitude(eight, f), CascadeMagnitude(eight, f), 1e-12) << f;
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
