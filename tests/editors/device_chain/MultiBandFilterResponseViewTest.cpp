#include "editors/device_chain/MultiBandFilterResponseView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;

// The graph's response in dB at a column.
float ColumnLevel(const TFilterResponseView& view, int column) {
  return 20.0f * std::log10(view.Response()[static_cast<std::size_t>(column)]);
}

// The column nearest to a frequency in a response of that many columns.
int ColumnOf(float frequency, int columns) {
  return static_cast<int>(std::lround(ResponseFrequencyFraction(frequency) * float(columns - 1)));
}

// An EQ 5 graph of 200 x 100 at (20, 20): 194 columns.
class MultiBandFilterResponseViewTest : public PointingFixture {
 protected:
  MultiBandFilterResponseViewTest()
      : mpEq(new TEq5Device()),
        mpView(
            Place(TPtr<TMultiBandFilterResponseView>(new TMultiBandFilterResponseView(mpEq.Get())),
                  TRect{20, 20, 200, 100})) {}
  void Draw() { mRig.Draw(mpWindow.Get()); }

  TPtr<TEq5Device> mpEq;
  TPtr<TMultiBandFilterResponseView> mpView;
};

TEST_F(MultiBandFilterResponseViewTest, FlatAtZeroAndOneBandRaisesOnlyItsFrequency) {
  for (int band = 0; band < 5; ++band) mpEq->Gain(band)->GuiValueObservable().SetValue(0.0f);
  Draw();
  ASSERT_EQ(mpView->Response().size(), 194u);
  for (int column = 0; column < 194; ++column)
    EXPECT_NEAR(ColumnLevel(*mpView, column), 0.0f, 1e-3f);

  // the 4 kHz peak up 6 dB: 6 dB there, nothing two decades away
  const float frequency = mpEq->Frequency(2)->Value();
  mpEq->Gain(2)->GuiValueObservable().SetValue(6.0f);
  Draw();
  EXPECT_NEAR(ColumnLevel(*mpView, ColumnOf(frequency, 194)), 6.0f, 0.1f);
  EXPECT_NEAR(ColumnLevel(*mpView, ColumnOf(frequency / 100.0f, 194)), 0.0f, 0.05f);
}

TEST_F(MultiBandFilterResponseViewTest, HandlesFollowTheBandsAndDragWritesTheGuiValues) {
  const TPoint handle = mpView->HandlePosition(1);
  const TFilterResponsePlot plot{mpView->AbsoluteRect(), 18.0f};
  EXPECT_EQ(handle,
            ResponseHandlePosition(plot, mpEq->Frequency(1)->Value(), mpEq->Gain(1)->Value()));
  ASSERT_TRUE(Press(handle.mX, handle.mY));
  DragTo(Pointer().mX, Pointer().mY - 10);
  EXPECT_NEAR(mpEq->Gain(1)->GuiValueObservable().Value(), 2.4f, 1e-3f);
  Release(Pointer().mX, Pointer().mY);
}

TEST_F(MultiBandFilterResponseViewTest, BandChangesKeepTheGridAndRangeChangesRebuildIt) {
  Draw();
  const TSurface* grid = mpView->BackgroundCache();
  ASSERT_NE(grid, nullptr);
  mpEq->Gain(1)->GuiValueObservable().SetValue(3.0f);
  EXPECT_EQ(mpView->BackgroundCache(), grid);
  mpEq->mMaxVisualizedGain.SetValue(48.0f);
  EXPECT_EQ(mpView->BackgroundCache(), nullptr);
  // the menu's range entries write the device's setting
  mpView->OptionsMenuEntries()[4]->Invoke();
  EXPECT_EQ(mpEq->mMaxVisualizedGain.Value(), 12.0f);
}

TEST_F(MultiBandFilterResponseViewTest, AZeroWidthDrawsAsTheSmallestWidth) {
  mpEq->Gain(2)->GuiValueObservable().SetValue(12.0f);
  mpEq->BandWidth(2)->GuiValueObservable().SetValue(0.0f);
  Draw();
  const std::vector<float> zero = mpView->Response();
  mpEq->BandWidth(2)->GuiValueObservable().SetValue(0.075f);
  Draw();
  EXPECT_EQ(mpView->Response(), zero);
  for (float value : zero) EXPECT_TRUE(std::isfinite(value));
}

// An EQ 10 graph that runs at a rate of its own, so that 20 kHz lies past
// the Nyquist limit.
class TRatedResponseView : public TMultiBandFilterResponseView {
 public:
  TRatedResponseView(TMultiBandEqDevice* device, int rate)
      : TMultiBandFilterResponseView(device), mRate(rate) {}

 protected:
  int CurrentRate() const override { return mRate; }

 private:
  int mRate;
};

// An EQ 10 graph of 200 x 100 at (20, 20) at 32 kHz.
class Eq10ResponseViewTest : public PointingFixture {
 protected:
  Eq10ResponseViewTest()
      : mpEq(new TEq10Device()),
        mpView(Place(TPtr<TRatedResponseView>(new TRatedResponseView(mpEq.Get(), 32000)),
                     TRect{20, 20, 200, 100})) {}
  void Draw() { mRig.Draw(mpWindow.Get()); }

  TPtr<TEq10Device> mpEq;
  TPtr<TRatedResponseView> mpView;
};

TEST_F(Eq10ResponseViewTest, ColumnsPastNyquistRepeatTheLastValue) {
  // The top band raised near the limit, so the curve still climbs there.
  mpEq->Gain(8)->GuiValueObservable().SetValue(12.0f);
  mpEq->Frequency(8)->GuiValueObservable().SetValue(15000.0f);
  Draw();
  ASSERT_EQ(mpView->SampleRate(), 32000);
  const std::vector<float>& response = mpView->Response();
  ASSERT_EQ(response.size(), 194u);
  // Sections are evaluated at 15999 Hz at most.
  const int limit = ColumnOf(15999.0f, 194);
  int repeated = 0;
  for (int column = 0; column < 194; ++column) {
    if (ResponseColumnFrequency(column, 194) < 15999.0f) continue;
    EXPECT_EQ(response[size_t(column)], response.back()) << column;
    ++repeated;
  }
  EXPECT_GT(repeated, 5);
  EXPECT_NE(response[size_t(limit - 8)], response.back());
}

TEST_F(Eq10ResponseViewTest, TheTenthHandleShowsZeroWhileHovered) {
  ASSERT_EQ(mpView->HandleAt(mpView->HandlePosition(9)), 9);
  const TPoint tenth = mpView->HandlePosition(9);
  DragTo(tenth.mX, tenth.mY, 0);
  ASSERT_EQ(mpView->HoveredHandle(), 9);
  const TPtr<SkinRig::TTextSurface> surface = SkinRig::MakeTextSurface(240, 140);
  mpView->Draw(*surface);
  // Its number in its square, the only plain text drawn (the frequency
  // label is outlined).
  ASSERT_EQ(surface->mTexts.size(), 1u);
  const std::string& shown = surface->mTexts[0];
  EXPECT_EQ(shown.substr(shown.find(':') + 1), "0");
  const int x = std::stoi(shown.substr(0, shown.find(',')));
  EXPECT_GE(x, tenth.mX - 6);
  EXPECT_LT(x, tenth.mX + 4);

  // The first handle shows "1".
  const TPoint first = mpView->HandlePosition(0);
  DragTo(first.mX, first.mY, 0);
  ASSERT_EQ(mpView->HoveredHandle(), 0);
  const TPtr<SkinRig::TTextSurface> again = SkinRig::MakeTextSurface(240, 140);
  mpView->Draw(*again);
  ASSERT_FALSE(again->mTexts.empty());
  EXPECT_EQ(again->mTexts[0].substr(again->mTexts[0].find(':') + 1), "1");
}

}  // namespace

}  // namespace velmora
