/*
 * Checks the compressor, bus compressor and maximizer editors: the formula of the compression
 * curve, the layout of sliders and meters, and how the views follow their devices. The curve is
 * first tested as plain numbers, then for when the shape view recomputes it, then as pixels on a
 * drawn surface. Meters and the maximizer's light take their state from the device when they are
 * read or refreshed, so the tests set the model, refresh, and then look. Drags run inside one
 * gesture and are taken back with a single undo.
 */
#include "editors/device_editors/CompressorDeviceEditors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using DeviceEditorTest::SliderParameters;

// Adds nothing to the base fixture; it gives these tests a suite of their own, apart from the
// curve test, which needs neither device nor window.
class CompressorDeviceEditorsTest : public DeviceEditorFixture {};

// Level of one curve sample in dB, with 1.0 as 0 dB. A sample of 0 gives minus infinity, so
// callers must stay off index 0.
double CurveDb(const std::vector<float>& curve, size_t i) {
  return 20.0 * std::log10(double(curve[i]));
}

// The samples are evenly spaced in amplitude, not in dB: with n = 2001, index 2000 is 0 dB, 200 is
// -20 dB and 1 is about -66 dB. Index 0 gives minus infinity, and n must be above 1.
double InputDb(size_t i, size_t n) { return 20.0 * std::log10(double(i) / double(n - 1)); }

// Output level over input level by threshold, ratio and knee: unchanged
// below T - K, the full slope 1 - 0.95 p above T + K, and in between the
// quadratic bend of the knee.
TEST(CompressorCurveTest, FollowsThresholdRatioAndKnee) {
  // Threshold and knee are in dB, the knee being half the width of the bend; the ratio runs from
  // 0, which leaves the level unchanged, to 1.
  struct TCase {
    const char* mName;
    double mThreshold;
    double mKnee;
    double mRatio;
  };
  const TCase cases[] = {
      {"off", -20.0, 0.0, 0.0},        {"limit-hard", -60.0, 0.0, 1.0},
      {"half-hard", -30.0, 0.0, 0.5},  {"soft-knee", -30.0, 10.0, 0.8},
      {"wide-knee", -40.0, 30.0, 1.0}, {"top", 0.0, 6.0, 0.3},
  };
  const size_t n = 2001;
  // Filled with 1 so that the 0 expected at index 0 has to be written by the function, not left
  // over from the vector.
  std::vector<float> curve(n, 1.0f);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    ComputeCompressorCurve(curve, c.mThreshold, c.mKnee, c.mRatio);
    EXPECT_EQ(curve[0], 0.0f);
    // Ratio 0.5 gives a slope of 0.525: with the threshold at -30 dB, an input of 0 dB comes out
    // at -30 + 0.525 * 30 = -14.25 dB. Even at ratio 1 a slope of 0.05 remains.
    const double slope = 1.0 - 0.95 * c.mRatio;
    for (size_t i = 1; i < n; ++i) {
      const double in = InputDb(i, n);
      const double out = CurveDb(curve, i);
      double expected = in;
      // With a knee of 0 this branch takes the inputs from the threshold up and the next one has
      // no range left, so the division by 4 * knee isn't reached with 0.
      if (in >= c.mThreshold + c.mKnee) {
        expected = c.mThreshold + slope * (in - c.mThreshold);
      } else if (in > c.mThreshold - c.mKnee) {
        // For "soft-knee" (-30, 10, 0.8) an input of -30 dB gives over = 10 and an output of -31.9
        // dB. At the upper end, -20 dB, over is 20 and the output -27.6 dB, the same as -30 + 0.24
        // * 10 from the straight part, so the pieces meet.
        const double over = in - c.mThreshold + c.mKnee;
        expected = in - 0.95 * c.mRatio * over * over / (4.0 * c.mKnee);
      }
      // An ASSERT, so that a wrong formula stops at its first bad sample instead of reporting up
      // to 2000 of them.
      ASSERT_NEAR(out, expected, 1e-4) << "input " << in << " dB";
    }
  }
  // Ratio 1, threshold -60 dB, no knee: above -60 dB the slope is 0.05.
  ComputeCompressorCurve(curve, -60.0, 0.0, 1.0);
  const size_t low = 10;  // about -46 dB
  // Both points lie above the threshold: the output climbs from about -59.3 to -57 dB while the
  // input climbs 46 dB, which is 0.05 dB per dB.
  EXPECT_NEAR((CurveDb(curve, n - 1) - CurveDb(curve, low)) / (0.0 - InputDb(low, n)), 0.05, 1e-6);
  // The knee bends smoothly: the slope (dB over dB) has no kink at
  // either end.
  ComputeCompressorCurve(curve, -30.0, 10.0, 1.0);
  // Slope between sample i and the next one, so i must be at least 1 and at most n - 2.
  const auto slopeAt = [&](size_t i) {
    return (CurveDb(curve, i + 1) - CurveDb(curve, i)) / (InputDb(i + 1, n) - InputDb(i, n));
  };
  for (double edge : {-40.0, -20.0}) {
    // Turns the knee's ends back into indices: -40 dB is 0.01 * 2000 = 20 and -20 dB is 0.1 * 2000
    // = 200. The slopes are then taken just before and just after that sample.
    const size_t i = size_t(std::lround(std::pow(10.0, edge / 20.0) * double(n - 1)));
    // A hard knee would jump by 0.95 here.
    EXPECT_NEAR(slopeAt(i - 1), slopeAt(i + 1), 0.05) << edge;
  }
}

TEST_F(CompressorDeviceEditorsTest, InputMetersMarkTheThreshold) {
  TCompressorDevice* compressor = Add<TCompressorDevice>();
  // The compressor's threshold is an exponent of two: 8.5 gives 2^8.5, about 362.04, and 15 gives
  // the full 32768.
  const struct {
    float mValue;
    float mMark;
  } logCases[] = {{0.0f, 1.0f}, {8.5f, 362.03867f}, {15.0f, 32768.0f}};
  for (const auto& c : logCases) {
    compressor->mpLogThreshold->SetValue(c.mValue);
    EXPECT_FLOAT_EQ(CompressorThresholdMark(*compressor), c.mMark) << c.mValue;
  }
  TBusCompressorDevice* bus = Add<TBusCompressorDevice>();
  // The bus compressor's threshold is in dB below 32767: -6 dB gives 32767 * 10^(-6 / 20), about
  // 16422.
  const struct {
    float mDb;
    float mMark;
  } dbCases[] = {{0.0f, 32767.0f}, {-6.0f, 16422.5f}, {-60.0f, 32.767f}};
  for (const auto& c : dbCases) {
    bus->mpThreshold->SetValue(c.mDb);
    // The tolerance is one percent of the expected mark, since the marks span a factor of 1000 and
    // a fixed one would be too wide for 32.767 or too tight for 32767.
    EXPECT_NEAR(BusCompressorThresholdMark(*bus), c.mMark, 0.01f * c.mMark) << c.mDb;
  }
}

TEST_F(CompressorDeviceEditorsTest, CompressorLaysOutSlidersAndMeters) {
  TCompressorDevice* device = Add<TCompressorDevice>();
  const TPtr<TCompressorDeviceView> view = Show<TCompressorDeviceView>(device);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  // The order counts as well as the set: the sliders must follow one another as listed.
  const std::vector<TFilterDeviceParameter*> sliders = SliderParameters(*body);
  EXPECT_EQ(sliders, (std::vector<TFilterDeviceParameter*>{
                         device->mpLogThreshold.Get(), device->mpRatio.Get(),
                         device->mpAttack.Get(), device->mpRelease.Get(), device->mpGain.Get()}));
  const TView* meters = view->Meters().mpInput->Parent();
  ASSERT_NE(meters, nullptr);
  EXPECT_EQ(meters, view->Meters().mpGain->Parent());
  // The column of meters begins where the slider rack ends, 4 below the top; the view's width
  // checked below adds that column and 4 more.
  EXPECT_EQ(meters->Position(), (TPoint{body->Width(), 4}));
  for (const TAudioMeterView* meter :
       {view->Meters().mpInput.Get(), view->Meters().mpGain.Get(), view->Meters().mpOutput.Get()})
    EXPECT_EQ(meter->Size(), (TSurfaceSize{16, 108}));
  EXPECT_EQ(view->Width(), body->Width() + meters->Width() + 4);
  EXPECT_EQ(view->Header()->Width(), body->Width() - 86);
  // Each slider is one step on its own parameter.
  TFilterDeviceSlider* ratio = nullptr;
  // Looks the slider up by its parameter, not by its index, so the test still finds it when rows
  // are added. Children that aren't sliders are passed over by the cast.
  for (const TPtr<TView>& slider : body->Children())
    if (auto* s = dynamic_cast<TFilterDeviceSlider*>(slider.Get()))
      if (s->Parameter() == device->mpRatio.Get()) ratio = s;
  ASSERT_NE(ratio, nullptr);
  const float before = device->mpRatio->Value();
  const TRect bar = ratio->Slider().AbsoluteRect();
  const int32_t y = bar.mY + bar.mHeight / 2;
  const int32_t x = bar.mX + bar.mWidth / 2;
  // Press, move and release form one gesture, which is why the single Undo further down restores
  // the old ratio.
  EXPECT_FALSE(Gesture([&] {
                 Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
                 Mouse(x + 20, y, kMouseMove, kMouseFlagLeftHeld);
                 Mouse(x + 20, y, kMouseLeftUp, 0);
               }).empty());
  EXPECT_GT(device->mpRatio->Value(), before);
  // The attack still has its default, so the drag didn't reach another slider's parameter.
  EXPECT_EQ(device->mpAttack->Value(), device->mpAttack->DefaultValue());
  Document().Undo();
  EXPECT_EQ(device->mpRatio->Value(), before);
  device->SetInputMeterLevels(16000.0f, 8000.0f, 20000.0f, 12000.0f);
  device->SetGainMeterValue(16384.0f);
  // Setting levels on the device doesn't repaint by itself here; the two meters are refreshed by
  // hand so the screenshot shows the new levels.
  view->Meters().mpInput->Refresh();
  view->Meters().mpGain->Refresh();
  Screenshot("compressor");
}

TEST_F(CompressorDeviceEditorsTest, BusCompressorHeaderEndsAtTheKneeRow) {
  TBusCompressorDevice* device = Add<TBusCompressorDevice>();
  const TPtr<TBusCompressorDeviceView> view = Show<TBusCompressorDeviceView>(device);
  // A slider per parameter after the first but the knee, which has its row.
  const TView* rack = BodyRackOf(*view);
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(SliderParameters(*rack), (std::vector<TFilterDeviceParameter*>{
                                         device->mpThreshold.Get(), device->mpRatio.Get(),
                                         device->mpAttack.Get(), device->mpRelease.Get(),
                                         device->mpMakeUp.Get()}));
  // The shape sits in a row of its own inside the rack, hence two parents up.
  EXPECT_EQ(view->Shape().Parent()->Parent(), rack);
  const TView& knee = view->KneeRow();
  EXPECT_EQ(knee.Width(), 30 + 64 + 78);
  const int32_t body = rack->Width();
  EXPECT_EQ(view->Width(), body + 4);
  // The row ends 4 before the rack's right edge, and the header gives up the row's 172 pixels as
  // well as the 86 it gives up in the other editors.
  EXPECT_EQ(knee.Position(), (TPoint{body - knee.Width() - 4, 4}));
  EXPECT_EQ(view->Header()->Width(), body - knee.Width() - 86);
  EXPECT_EQ(view->Shape().Size(), (TSurfaceSize{82, 82}));
  for (const TAudioMeterView* meter :
       {view->Meters().mpInput.Get(), view->Meters().mpGain.Get(), view->Meters().mpOutput.Get()})
    EXPECT_EQ(meter->Size(), (TSurfaceSize{16, 82}));
  // The graph row stands in a column of its own, right of the sliders.
  const TRect shape = view->Shape().AbsoluteRect();
  EXPECT_GT(shape.mX, view->AbsoluteRect().mX + 100);
  EXPECT_LE(shape.mX + shape.mWidth, view->AbsoluteRect().mX + view->Width());
  Screenshot("bus-compressor");
}

// The three dynamics editors' meters as built: input and output both
// channels, the reduction meter one inverted plain bar; none has a clip
// box. The input meters mark the threshold as read from the device now.
TEST_F(CompressorDeviceEditorsTest, MetersMarkTheThresholdAndInvertTheReduction) {
  TCompressorDevice* compressor = Add<TCompressorDevice>();
  TBusCompressorDevice* bus = Add<TBusCompressorDevice>();
  TMaximizerDevice* maximizer = Add<TMaximizerDevice>();
  const TPtr<TCompressorDeviceView> compressorView = Show<TCompressorDeviceView>(compressor);
  const TPtr<TBusCompressorDeviceView> busView = Show<TBusCompressorDeviceView>(bus);
  const TPtr<TMaximizerDeviceView> maximizerView = Show<TMaximizerDeviceView>(maximizer);
  // Moves the second and third view away from the first, so that the screenshot at the end can
  // show the three together.
  busView->SetPosition(10, 140);
  maximizerView->SetPosition(compressorView->Width() + 20, 10);
  // One editor under test. The meters and the model are references and the functions capture the
  // test's locals by reference, so a case must not outlive this test.
  struct TCase {
    const char* mName;
    const TDynamicsMeterViews& mMeters;
    TDynamicsMeterModel& mModel;
    // Takes a fraction from 0 to 1 and scales it to the device's own unit: 0.4 becomes 6 for the
    // compressor, a mark of 64, and -24 dB for the other two, a mark of about 2067.
    std::function<void(float)> mSetThreshold;
    std::function<float()> mMark;
  };
  const TCase cases[] = {
      {"compressor", compressorView->Meters(), *compressor,
       [&](float v) { compressor->mpLogThreshold->SetValue(v * 15.0f); },
       [&] { return std::exp2(compressor->mpLogThreshold->Value()); }},
      {"bus", busView->Meters(), *bus, [&](float v) { bus->mpThreshold->SetValue(-60.0f * v); },
       [&] { return DbThresholdMark(bus->mpThreshold->Value()); }},
      {"maximizer", maximizerView->Meters(), *maximizer,
       [&](float v) { maximizer->mpThreshold->SetValue(-60.0f * v); },
       [&] { return DbThresholdMark(maximizer->mpThreshold->Value()); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    for (const TAudioMeterView* meter : {c.mMeters.mpInput.Get(), c.mMeters.mpOutput.Get()}) {
      EXPECT_EQ(meter->Channels(), TAudioMeterView::kChannelsBoth);
      EXPECT_FALSE(meter->IsInverted());
      EXPECT_FALSE(meter->ClipIndicator()->IsVisible());
    }
    const TAudioMeterView& gain = *c.mMeters.mpGain;
    EXPECT_EQ(gain.Channels(), TAudioMeterView::kChannelsLeft);
    EXPECT_EQ(gain.MeterStyle(), 1);
    EXPECT_TRUE(gain.IsInverted());
    EXPECT_FALSE(gain.ClipIndicator()->IsVisible());
    for (float v : {0.0f, 0.4f, 1.0f}) {
      c.mSetThreshold(v);
      // The report is asked for straight after the change, with no refresh between, so a mark
      // remembered from building the view would fail.
      EXPECT_FLOAT_EQ(c.mMeters.mpInput->ReadReport().mMarker, c.mMark()) << v;
    }
    // -1 means that the meter has no mark; just the input meter carries the threshold.
    EXPECT_EQ(c.mMeters.mpOutput->ReadReport().mMarker, -1.0f);
    EXPECT_EQ(gain.ReadReport().mMarker, -1.0f);
    // The applied gain for both channels, no peaks.
    c.mModel.SetGainMeterValue(20000.0f);
    const TAudioMeterView::TReport report = gain.ReadReport();
    EXPECT_EQ(report.mLeft, 20000.0f);
    EXPECT_EQ(report.mRight, 20000.0f);
    EXPECT_EQ(report.mLeftPeak, -1.0f);
    EXPECT_FALSE(report.mClipped);
  }
  // No reduction (a gain of 32768) leaves the inverted bar dark from top
  // to bottom; half the gain lights it from the top down.
  const TAudioMeterView& gain = *compressorView->Meters().mpGain;
  // Draws the window with the given gain and returns three pixels from the middle column of the
  // reduction bar: near the top, halfway and near the bottom.
  const auto barPixels = [&](float value) {
    compressor->SetGainMeterValue(value);
    // The refresh lets the meter pick up the new gain; drawing alone would be comparing what it
    // held before.
    mpFrame->RefreshRecursive();
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    // EXPECT and not ASSERT, because ASSERT leaves with a plain return and this lambda returns a
    // vector.
    EXPECT_NE(surface, nullptr);
    // The bar's rectangle is relative to the meter, so the meter's place in the window is added
    // before a pixel is read.
    TRect bar = gain.Geometry().mLeftBar;
    bar.mX += gain.AbsoluteRect().mX;
    bar.mY += gain.AbsoluteRect().mY;
    const int32_t x = bar.mX + bar.mWidth / 2;
    return std::vector<TColor>{surface->Pixel(TPoint{x, bar.mY + 1}),
                               surface->Pixel(TPoint{x, bar.mY + bar.mHeight / 2}),
                               surface->Pixel(TPoint{x, bar.mY + bar.mHeight - 2})};
  };
  const std::vector<TColor> dark = barPixels(32768.0f);
  const std::vector<TColor> lit = barPixels(0.0f);
  for (size_t i = 0; i < dark.size(); ++i) EXPECT_NE(dark[i], lit[i]) << i;
  const std::vector<TColor> half = barPixels(16384.0f);
  // The two ends tell the direction: in a bar that wasn't inverted, the top would be dark and the
  // bottom lit at half gain.
  EXPECT_EQ(half[0], lit[0]);
  EXPECT_EQ(half[2], dark[2]);
  Screenshot("dynamics-meters");
}

TEST_F(CompressorDeviceEditorsTest, DraggingTheKneeTextIsOneStepOnKnee) {
  TBusCompressorDevice* device = Add<TBusCompressorDevice>();
  const TPtr<TBusCompressorDeviceView> view = Show<TBusCompressorDeviceView>(device);
  Draw();
  const float before = device->mpKnee->Value();
  const float threshold = device->mpThreshold->Value();
  const TRect text = view->KneeValue().AbsoluteRect();
  const int32_t x = text.mX + 20;
  const int32_t y = text.mY + 9;
  const std::string step = Gesture([&] {
    Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    // Moves right and up at once by 15 pixels; the test asks just that the knee changes, not by
    // how much or which way.
    Mouse(x + 15, y - 15, kMouseMove, kMouseFlagLeftHeld);
    Mouse(x + 15, y - 15, kMouseLeftUp, 0);
  });
  EXPECT_FALSE(step.empty());
  EXPECT_NE(device->mpKnee->Value(), before);
  EXPECT_EQ(device->mpThreshold->Value(), threshold);
  // The text follows the knee.
  EXPECT_EQ(VelmoraTest::Utf8(dynamic_cast<TTextView&>(view->KneeValue()).FullText()),
            VelmoraTest::Utf8(device->mpKnee->ValueText()));
  Document().Undo();
  EXPECT_EQ(device->mpKnee->Value(), before);
}

TEST_F(CompressorDeviceEditorsTest, ShapeRecomputesOnlyOnItsParametersAndSize) {
  TBusCompressorDevice* device = Add<TBusCompressorDevice>();
  const TPtr<TBusCompressorDeviceView> view = Show<TBusCompressorDeviceView>(device);
  TCompressorShapeView& shape = view->Shape();
  Draw();
  EXPECT_EQ(shape.CurveComputations(), 1);
  EXPECT_EQ(shape.BackgroundBuilds(), 1);
  // One sample per pixel column inside the border: 82 wide less 3 on either side gives 76. After
  // the resize to 100 it is 94.
  EXPECT_EQ(shape.Curve().size(), 76u);
  Draw();
  // Attack and make-up gain have no part in the curve, so changing them must not cost a
  // recomputation.
  device->mpAttack->SetValue(0.9f);
  device->mpMakeUp->SetValue(3.0f);
  Draw();
  EXPECT_EQ(shape.CurveComputations(), 1);
  int expected = 1;
  // A drag's recomputations reuse the curve's storage.
  const float* storage = shape.Curve().data();
  for (TFilterDeviceParameter* parameter :
       {device->mpThreshold.Get(), device->mpRatio.Get(), device->mpKnee.Get()}) {
    // Takes the value a quarter of the way up the parameter's range. It must differ from the
    // current one, otherwise there is nothing to recompute and the count below doesn't rise.
    parameter->SetValue(parameter->Range().mMin +
                        0.25f * (parameter->Range().mMax - parameter->Range().mMin));
    Draw();
    EXPECT_EQ(shape.CurveComputations(), ++expected);
  }
  // The background depends on the size, not on the parameters, so it is still the one built for
  // the first paint.
  EXPECT_EQ(shape.BackgroundBuilds(), 1);
  EXPECT_EQ(shape.Curve().data(), storage);
  std::vector<float> ours(shape.Curve().size());
  ComputeCompressorCurve(ours, device->mpThreshold->Value(), device->mpKnee->Value(),
                         device->mpRatio->Value());
  // Exact equality of floats is right here: the same function is called with the same arguments.
  EXPECT_EQ(shape.Curve(), ours);
  shape.SetSize(100, 90);
  Draw();
  EXPECT_EQ(shape.CurveComputations(), expected + 1);
  EXPECT_EQ(shape.BackgroundBuilds(), 2);
  EXPECT_EQ(shape.Curve().size(), 94u);
}

// The curve's pixels: where the formula puts a point the line is drawn.
TEST_F(CompressorDeviceEditorsTest, ShapeDrawsTheCurveWhereTheFormulaPutsIt) {
  TBusCompressorDevice* device = Add<TBusCompressorDevice>();
  const TPtr<TBusCompressorDeviceView> view = Show<TBusCompressorDeviceView>(device);
  struct TCase {
    const char* mName;
    float mThreshold;
    float mRatio;
    float mKnee;
  };
  const TCase cases[] = {
      {"ratio0", -20.0f, 0.0f, 0.0f},
      {"ratio-half", -30.0f, 0.5f, 0.0f},
      {"limit", -40.0f, 1.0f, 0.0f},
      {"soft-knee", -30.0f, 1.0f, 15.0f},
  };
  const TColor font = MainFontColour();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    device->mpThreshold->SetValue(c.mThreshold);
    device->mpRatio->SetValue(c.mRatio);
    device->mpKnee->SetValue(c.mKnee);
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    ViewTest::WriteScreenshot(*surface, "device-editor-screenshots",
                              std::string("compressor-shape-") + c.mName);
    const TRect rect = view->Shape().AbsoluteRect();
    const std::vector<float>& curve = view->Shape().Curve();
    const size_t n = curve.size();
    // The drawing area leaves 3 pixels free on each side, as the offsets of 3 below do; at a
    // height of 82, h is 76.
    const double h = rect.mHeight - 6;
    // The axes cover -70 to 0 dB, so one dB is 76 / 70, about 1.09 pixels, across as well as up.
    const double scale = h / 70.0;
    int hits = 0;
    int tried = 0;
    // Starts a third of the way in, where the samples are already loud: with 76 samples, index 25
    // is 25 / 75 or about -9.5 dB. Every fourth sample from there gives 13 points.
    for (size_t i = n / 3; i < n; i += 4) {
      const double a = double(i) / double(n - 1);
      const double x = (20.0 * std::log10(a) + 70.0) * scale + 0.05;
      // Subtracted from h because rows count downwards while levels rise. For "limit", index 25
      // comes out at about -38.5 dB, so y is about 41.7 and row 41 is looked at.
      const double y = h - ((20.0 * std::log10(double(curve[i])) + 70.0) * scale + 0.05);
      const int32_t px = rect.mX + 3 + int32_t(std::floor(x));
      const int32_t py = rect.mY + 3 + int32_t(std::floor(y));
      ++tried;
      // The line is smoothed: a pixel around the point is at least half dark.
      bool hit = false;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const TColor pixel = surface->Pixel(TPoint{px + dx, py + dy});
          // Sums the differences of the three channels, which can reach 765; below 330 the pixel
          // counts as line. One such pixel among the nine around the point is enough.
          hit = hit || std::abs(int(pixel.mRed) - int(font.mRed)) +
                               std::abs(int(pixel.mGreen) - int(font.mGreen)) +
                               std::abs(int(pixel.mBlue) - int(font.mBlue)) <
                           330;
        }
      if (hit) ++hits;
    }
    EXPECT_EQ(hits, tried) << hits << " of " << tried;
  }
}

TEST_F(CompressorDeviceEditorsTest, MaximizerShowsItsMetersAndThePeakReleaseLight) {
  TMaximizerDevice* device = Add<TMaximizerDevice>();
  const TPtr<TMaximizerDeviceView> view = Show<TMaximizerDeviceView>(device);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  const std::vector<TFilterDeviceParameter*> sliders = SliderParameters(*body);
  EXPECT_EQ(sliders, (std::vector<TFilterDeviceParameter*>{
                         device->mpInputGain.Get(), device->mpThreshold.Get(),
                         device->mpTransientRelease.Get(), device->mpLongTermRelease.Get(),
                         device->mpCeiling.Get()}));
  const TView* meters = view->Meters().mpInput->Parent();
  ASSERT_NE(meters, nullptr);
  EXPECT_EQ(meters->Position(), (TPoint{body->Width(), 4}));
  EXPECT_EQ(view->Width(), body->Width() + meters->Width() + 4);
  EXPECT_EQ(view->Header()->Width(), body->Width() - 86);
  EXPECT_EQ(VelmoraTest::Utf8(view->Meters().mpInput->ToolTipText()),
            "Shows the maximizer's input level.");
  EXPECT_EQ(VelmoraTest::Utf8(view->Meters().mpGain->ToolTipText()), "Shows the reduction level.");
  EXPECT_EQ(VelmoraTest::Utf8(view->Meters().mpOutput->ToolTipText()),
            "Shows the maximizer's output level.");
  // The light in the reduction meter, centred, 2 above its bottom.
  TMaximizerLedView& led = view->Led();
  EXPECT_EQ(led.Parent(), view->Meters().mpGain.Get());
  EXPECT_EQ(led.Position(), (TPoint{3, 108 - 12}));
  EXPECT_EQ(led.Size(), (TSurfaceSize{10, 10}));
  EXPECT_EQ(VelmoraTest::Utf8(led.ToolTipText()),
            "Lights up when the peak release (for transients) is used.");
  // Sampled on each refresh: dark, lit while the device says so, dark again.
  const TColor dark(90, 30, 0);
  const TColor lit(180, 80, 40);
  EXPECT_EQ(led.Color(), dark);
  device->SetTransientReleaseActive(true);
  // Still dark, because the light changes when it is refreshed and not when the device's flag
  // does.
  EXPECT_EQ(led.Color(), dark);
  view->RefreshRecursive();
  EXPECT_EQ(led.Color(), lit);
  Screenshot("maximizer-lit");
  device->SetTransientReleaseActive(false);
  view->RefreshRecursive();
  EXPECT_EQ(led.Color(), dark);
  // Only a change redraws it, and only the light.
  ExpectIdleRefreshPass();
  // The idle pass before this shows that nothing was waiting to be redrawn, so what is collected
  // here comes from the light alone.
  const std::vector<TRect> dirty = DirtyAfter([&] {
    device->SetTransientReleaseActive(true);
    view->RefreshRecursive();
  });
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0], led.AbsoluteRect());
  ExpectIdleRefreshPass();
  device->SetTransientReleaseActive(false);
  view->RefreshRecursive();
  // Hidden, the light keeps its colour.
  view->Meters().mpGain->SetVisible(false);
  // The light was put out while its meter was still visible. Now that the meter is hidden, a
  // refresh mustn't take over the new state, so the colour stays dark.
  device->SetTransientReleaseActive(true);
  led.Refresh();
  EXPECT_EQ(led.Color(), dark);
  // At 0 dB the mark stands at 32767, at -60 dB at about 32.8.
  EXPECT_EQ(DbThresholdMark(0.0), 32767.0f);
  EXPECT_NEAR(DbThresholdMark(-60.0), 32.767f, 0.001f);
  // The formula would leave 32767 * 10^-10, a tiny positive number; exactly 0 is expected, so
  // levels this low are cut off.
  EXPECT_EQ(DbThresholdMark(-200.0), 0.0f);
}

}  // namespace

}  // namespace velmora
