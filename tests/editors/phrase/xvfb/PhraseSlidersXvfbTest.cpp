#include "PhraseBarsXvfbFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {

// An int mini slider of the bar's size beside the phrase editor, moved by
// the real pointer: the wide range over the raised extent, the bipolar
// centre, the spring back, with warping on and off.
TEST_F(PhraseBarsXvfbTest, IntSlidersTakeTheWideRangeTheCentreAndTheSpringFromRealDrags) {
  struct TCase {
    const char* mName;
    bool mWarping;
    int mMaximum;
    bool mBipolar;
    bool mSpringBack;
    int mStart;
    int mDx;
    int mDragged;
    int mReleased;
  };
  // The track is 58 pixels: 0 .. 5000 spans the raised 250 pixels (20
  // units a pixel); 0 .. 2001 makes 8 units a pixel and a centre of 1000.
  const TCase cases[] = {
      {"wide range", true, 5000, false, false, 2500, 10, 2700, 2700},
      {"wide range back", true, 5000, false, false, 2500, -3, 2440, 2440},
      {"bipolar centre", true, 2001, true, false, 990, 1, 1000, 1000},
      {"unipolar beside the centre", true, 2001, false, false, 990, 1, 998, 998},
      {"springs back", true, 128, false, true, 64, 10, 74, 128},
      // Absolute: 10 of 58 pixels beyond the knob's 29.
      {"springs back without warping", false, 128, false, true, 64, 10, 128 * 39 / 58, 128},
  };
  TBaseViewsPrefs& prefs = *TBaseViewsPrefs::Instance();
  int top = 300;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    prefs.mWarpCursorOnDrag = c.mWarping;
    TObservableBaseType<int> value{c.mStart};
    TPtr<TMiniSlider<int>> slider(new TMiniSlider<int>(&value, TRange<int>{0, c.mMaximum},
                                                       c.mMaximum == 128 ? 128 : 0, c.mBipolar));
    slider->SetSpringBack(c.mSpringBack);
    // Each on its own row: the frozen clock would make a press on the
    // spot of the last one a double click.
    slider->SetPosition(700, top += 20);
    slider->SetSize(72, 14);
    mpFrame->AddChild(slider);
    Pump();
    const TPoint knob = KnobPoint(*slider, c.mStart, c.mMaximum);
    MoveTo(knob);
    Button(1, true);
    Pump();
    // Pressed on the knob: the value stays.
    EXPECT_EQ(value.Value(), c.mStart);
    MoveTo(TPoint{knob.mX + c.mDx, knob.mY});
    ASSERT_TRUE(WaitUntil([&] { return Pump(), value.Value() != c.mStart; }));
    EXPECT_EQ(value.Value(), c.mDragged);
    if (c.mWarping) {
      EXPECT_EQ(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
      EXPECT_EQ(QueryPointer(), KnobPoint(*slider, c.mDragged, c.mMaximum));
    }
    Button(1, false);
    Pump();
    EXPECT_EQ(value.Value(), c.mReleased);
    EXPECT_NE(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
    if (c.mWarping) EXPECT_EQ(QueryPointer(), KnobPoint(*slider, c.mReleased, c.mMaximum));
    if (c.mSpringBack) Shot("int-slider-sprung");
    mpFrame->RemoveChild(slider.Get());
  }
}

// Without warping a press beside the knob jumps the wide range's value to
// the pointer and the pointer stays where it is.
TEST_F(PhraseBarsXvfbTest, AnAbsolutePressOnTheWideRangeJumpsToThePointer) {
  TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = false;
  TObservableBaseType<int> value{0};
  TPtr<TMiniSlider<int>> slider(new TMiniSlider<int>(&value, TRange<int>{0, 5000}, 0, false));
  slider->SetPosition(700, 420);
  slider->SetSize(72, 14);
  mpFrame->AddChild(slider);
  Pump();
  const TRect track = slider->KnobTrackRect();
  const TPoint at{track.mX + 29, track.mY + track.mHeight / 2};
  ClickAt(at, 1);
  EXPECT_EQ(value.Value(), 5000 * 29 / track.mWidth);
  EXPECT_EQ(QueryPointer(), at);
  mpFrame->RemoveChild(slider.Get());
}

}  // namespace velmora
