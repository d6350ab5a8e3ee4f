/*
 * Draws sliders, knobs, meters, LEDs, value boxes, selections and dashed frames with the current
 * skin. DrawSliderSection is a chain of blocks: each builds one TSliderGalleryRow at the running
 * top, takes cells from it in drawing order, and sets the top to the row's bottom for the next
 * block. Sizes and slider positions are unscaled numbers that the row multiplies by the scale, so
 * a position keeps its place on its track. Meters need two steps more, a ramp built for the
 * meter's length and a clip that cuts the bar at the level.
 */
#include <algorithm>

#include "SkinGallery.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "support/TestText.h"

namespace velmora::SkinGallery {

namespace {

using VelmoraTest::Text;

constexpr int kSliderLabelWidth = 96;
constexpr int kSliderCellGap = 8;

// One labelled row of the section: cells placed left to right, every
// rectangle in unscaled units multiplied by the scale.
class TSliderGalleryRow {
 public:
  // Draws the label at once and keeps no surface; afterwards the row only hands out rectangles. A
  // default colour stands in when there is no colour table.
  TSliderGalleryRow(TSurface& surface, int top, int height, int scale, const char* label)
      : mTop(top), mHeight(height), mScale(scale), mX(kSliderLabelWidth) {
    TSkinColors* colors = TSkinColors::Instance();
    const TColor font = colors ? colors->MainColor(TSkinColors::kMainFont).Value() : TColor();
    DrawSkinText(surface, TRect{4 * scale, top, (kSliderLabelWidth - 8) * scale, height * scale},
                 Text(label), 0, font, TFontRole::kStandard);
  }

  // The next cell of the size, top-aligned in the row.
  TRect Next(int width, int height) {
    // Each call uses up a cell, so a rectangle needed twice must be kept in a variable. Nothing
    // wraps: cells 100 wide start at 96, 204, 312 and so on.
    const TRect cell{mX * mScale, mTop, width * mScale, height * mScale};
    mX += width + kSliderCellGap;
    return cell;
  }
  // Follows from the height given to the constructor, not from the cells: 18 at scale 2 ends 52
  // pixels below the top.
  int Bottom() const { return mTop + (mHeight + kSliderCellGap) * mScale; }
  int Scaled(int value) const { return value * mScale; }

 private:
  int mTop;
  int mHeight;
  int mScale;
  int mX;
};

struct TSliderGalleryState {
  bool mHighlighted;
  bool mEnabled;
};
// Plain, highlighted and disabled; the pair of highlighted and disabled is left out.
constexpr TSliderGalleryState kSliderGalleryStates[] = {
    {false, true}, {true, true}, {false, false}};

// Draws a meter bar over its back up to the level, as a meter view does.
void DrawGalleryMeterLevel(TSurface& surface, const TRect& meter, bool vertical, float level,
                           const TSkin::TMeterRamp& ramp) {
  // Not tested for null here: DrawSliderSection has already returned when there is no skin.
  const TSkin& skin = *TSkin::Instance();
  const TRect saved = surface.ClipRect();
  TRect lit = meter;
  if (vertical) {
    // Cut down to whole pixels. The lit part grows from the lower edge: a height of 60 at 0.75
    // lights 45 and starts 15 down.
    lit.mHeight = static_cast<int>(static_cast<float>(meter.mHeight) * level);
    lit.mY = meter.mY + meter.mHeight - lit.mHeight;
  } else {
    lit.mWidth = static_cast<int>(static_cast<float>(meter.mWidth) * level);
  }
  // The bar is drawn at its full size and the clip cuts it, so the ramp keeps its place along the
  // meter at every level. Intersecting keeps the caller's own clip in force.
  surface.SetClipRect(IntersectRects(saved, lit));
  if (vertical) {
    skin.DrawVMeterBar(surface, meter, ramp);
  } else {
    skin.DrawHMeterBar(surface, meter, ramp);
  }
  // Without this, whatever is drawn next would be cut to this meter.
  surface.SetClipRect(saved);
}

}  // namespace

// The width goes unused, as the rows do not wrap: the first one ends at 1384 times the scale.
int DrawSliderSection(TSurface& surface, int top, int /*width*/, int scale) {
  const TSkin* skinPointer = TSkin::Instance();
  if (!skinPointer) {
    return top;
  }
  const TSkin& skin = *skinPointer;

  // Full-size horizontal sliders: start, middle, end in each state, then
  // bipolar left of, at and right of the middle.
  {
    TSliderGalleryRow row(surface, top, 18, scale, "HSlider");
    for (const TSliderGalleryState& state : kSliderGalleryStates) {
      // Scaled like the cell itself: 50 on a track of 100 becomes 100 on 200 at scale 2.
      for (const int position : {0, 50, 100}) {
        skin.DrawHSlider(surface, row.Next(100, 18), row.Scaled(position), state.mHighlighted,
                         state.mEnabled, 0);
      }
    }
    // The last argument, 1 in place of 0, makes the slider bipolar.
    for (const int position : {10, 50, 90}) {
      skin.DrawHSlider(surface, row.Next(100, 18), row.Scaled(position), false, true, 1);
    }
    top = row.Bottom();
  }
  {
    TSliderGalleryRow row(surface, top, 80, scale, "VSlider, volume");
    for (const TSliderGalleryState& state : kSliderGalleryStates) {
      for (const int position : {0, 40, 80}) {
        skin.DrawVSlider(surface, row.Next(18, 80), row.Scaled(position), state.mHighlighted,
                         state.mEnabled, 0);
      }
    }
    for (const TSliderGalleryState& state : kSliderGalleryStates) {
      // Only the two ends of the 80 high range.
      for (const int position : {0, 80}) {
        skin.DrawVolumeSlider(surface, row.Next(30, 80), row.Scaled(position), state.mHighlighted,
                              state.mEnabled);
      }
    }
    top = row.Bottom();
  }
  // Mini sliders: the rect is the inner track, the groove lies 2 around.
  {
    // Starts 2 lower to leave room for the groove above the track; the row height of 10 is the
    // track's 8 and the groove's 2 below.
    TSliderGalleryRow row(surface, top + 2 * scale, 10, scale, "Mini H");
    for (const TSliderGalleryState& state : kSliderGalleryStates) {
      for (const int position : {0, 30, 60}) {
        skin.DrawHMiniSlider(surface, row.Next(60, 8), row.Scaled(position), state.mHighlighted,
                             state.mEnabled, 0);
      }
    }
    // The outer positions lie 22 to each side of the middle, 30.
    for (const int position : {8, 30, 52}) {
      skin.DrawHMiniSlider(surface, row.Next(60, 8), row.Scaled(position), false, true, 1);
    }
    // Too short for its knob: the groove only.
    skin.DrawHMiniSlider(surface, row.Next(7, 8), 0, false, true, 0);
    top = row.Bottom();
  }
  {
    // The same allowance for the groove: 50 for the track and 2 below it.
    TSliderGalleryRow row(surface, top + 2 * scale, 52, scale, "Mini V");
    for (const TSliderGalleryState& state : kSliderGalleryStates) {
      for (const int position : {0, 25, 50}) {
        skin.DrawVMiniSlider(surface, row.Next(8, 50), row.Scaled(position), state.mHighlighted,
                             state.mEnabled, 0);
      }
    }
    for (const int position : {6, 25, 44}) {
      skin.DrawVMiniSlider(surface, row.Next(8, 50), row.Scaled(position), false, true, 1);
    }
    // The upright counterpart of the short track above, 3 long where the others have 50.
    skin.DrawVMiniSlider(surface, row.Next(8, 3), 0, false, true, 0);
    top = row.Bottom();
  }
  {
    TSliderGalleryRow row(surface, top, 30, scale, "Rotary knob");
    for (const TSliderGalleryState& state : kSliderGalleryStates) {
      for (const float value : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        skin.DrawRotaryKnob(surface, row.Next(30, 30), value, state.mHighlighted, state.mEnabled);
      }
    }
    top = row.Bottom();
  }
  // Meters: both backs, then the three ramps lit to three quarters.
  {
    TSliderGalleryRow row(surface, top, 60, scale, "Meters");
    // One ramp serves all the meters of the row, so it is built anew before each bar; a bar drawn
    // without that would use the previous kind and length.
    TSkin::TMeterRamp ramp;
    skin.DrawHMeterBack(surface, row.Next(120, 8));
    skin.DrawLightHMeterBack(surface, row.Next(120, 8));
    for (const TSkin::TMeterRampKind kind :
         {TSkin::kMeterRampLevel, TSkin::kMeterRampPlain, TSkin::kMeterRampClip}) {
      const TRect meter = row.Next(120, 8);
      skin.DrawHMeterBack(surface, meter);
      // Takes the scaled length, so 240 at scale 2.
      skin.BuildMeterRamp(ramp, kind, meter.mWidth);
      DrawGalleryMeterLevel(surface, meter, false, 0.75f, ramp);
    }
    skin.DrawVMeterBack(surface, row.Next(8, 60));
    skin.DrawLightVMeterBack(surface, row.Next(8, 60));
    for (const TSkin::TMeterRampKind kind :
         {TSkin::kMeterRampLevel, TSkin::kMeterRampPlain, TSkin::kMeterRampClip}) {
      const TRect meter = row.Next(8, 60);
      skin.DrawLightVMeterBack(surface, meter);
      // An upright meter runs along its height, so that is the ramp's length here.
      skin.BuildMeterRamp(ramp, kind, meter.mHeight);
      DrawGalleryMeterLevel(surface, meter, true, 0.75f, ramp);
    }
    top = row.Bottom();
  }
  {
    TSliderGalleryRow row(surface, top, 12, scale, "LEDs");
    for (const float brightness : {0.0f, 0.3f, 1.0f}) {
      skin.DrawGreenLed(surface, row.Next(12, 12), brightness);
    }
    for (const float brightness : {0.0f, 0.3f, 1.0f}) {
      skin.DrawRedLed(surface, row.Next(12, 12), brightness);
    }
    // The plain call takes two colours where the green and red ones take a brightness; the second
    // cell is oblong.
    skin.DrawLed(surface, row.Next(12, 12), TColor(250, 200, 40), TColor(90, 60, 0));
    skin.DrawLed(surface, row.Next(24, 8), TColor(60, 140, 255), TColor(0, 30, 90));
    top = row.Bottom();
  }
  {
    TSliderGalleryRow row(surface, top, 18, scale, "Value boxes");
    for (const int alignment : {0, 2, 1}) {
      skin.DrawValueBox(surface, row.Next(70, 18), Text("-6.02 dB"), alignment);
    }
    for (const bool enabled : {true, false}) {
      // Kept because the call takes the rectangle twice, and a second Next would give another
      // cell.
      const TRect box = row.Next(70, 18);
      skin.DrawTexturedValueBox(surface, box, box, Text("440 Hz"), 2, TFontRole::kStandard,
                                enabled);
    }
    for (const bool enabled : {true, false}) {
      const TRect box = row.Next(90, 18);
      skin.DrawChooserBox(surface, box, box, Text("Sine"), 0, enabled);
    }
    top = row.Bottom();
  }
  {
    TSliderGalleryRow row(surface, top, 16, scale, "Selections");
    for (const float opacity : {1.0f, 0.5f}) {
      skin.DrawSelection(surface, row.Next(90, 16), Text("Selected"), 0, opacity);
      skin.DrawStandbySelection(surface, row.Next(90, 16), Text("Standby"), 0, opacity);
    }
    skin.DrawToolTip(surface, row.Next(120, 16), Text("A tooltip"), 0);
    top = row.Bottom();
  }
  {
    TSkinColors* colors = TSkinColors::Instance();
    // White stands in for the accent when there is no colour table.
    const TColor accent =
        colors ? colors->MainColor(TSkinColors::kSelectionBack).Value() : TColor(255, 255, 255);
    TSliderGalleryRow row(surface, top, 30, scale, "Dashed frames");
    skin.DrawDashedFrame(surface, row.Next(60, 30));
    skin.DrawDashedFrameInColor(surface, row.Next(60, 30), accent);
    skin.DrawRoundedDashedFrame(surface, row.Next(60, 30), accent);
    skin.DrawDoubleDashedFrame(surface, row.Next(60, 30), accent);
    top = row.Bottom();
  }
  return top;
}

}  // namespace velmora::SkinGallery
