/*
 * Turns pixels into axis units, snaps them to a grid and writes labels, for a general axis and for
 * a velocity and a note axis. The base class snaps with the steps it gets from the virtual
 * GridSteps; the subclasses compute these in StepsFor from the zoom and the width of a sample
 * label. The zoom is in units per pixel, so a larger zoom leaves room for fewer labels and ticks.
 */
#include "gui/widgets/PixelTimeConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/text/NoteText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"

namespace velmora {

namespace {

constexpr double kVelocityUnits = 128.0;
constexpr double kNoteUnits = 120.0;
constexpr int32_t kLastNote = 119;
constexpr int32_t kNoteOff = 120;
// Room beside a label's text.
constexpr int32_t kLabelPadding = 8;
// Minor ticks of the keyzone axes stay this many pixels apart.
constexpr double kMinorTickPixels = 4.0;

// How many labels of the width fit on an axis of the units.
int32_t LabelsThatFit(double units, double zoom, int32_t labelWidth) {
  // The label's width with its padding, turned into units. With 128 units, a zoom of 1 and a label
  // 12 wide, a label takes 20 units and 6 fit.
  const double room = (labelWidth + kLabelPadding) * zoom;
  return room > 0.0 ? int32_t(units / room) : 0;
}

}  // namespace

double TPixelTimeConverter::SnapTime(double& time) {
  double major = 0.0;
  double minor = 0.0;
  GridSteps(major, minor);
  const double step = minor != 0.0 ? minor : major;
  if (step == 0.0) return 0.0;
  // Adding half a step with the time's own sign before truncating rounds both directions alike.
  // With a step of 12, 17 becomes 12, 18 becomes 24 and -18 becomes -24.
  time = std::trunc((time + std::copysign(step / 2.0, time)) / step) * step;
  return step;
}

int32_t TPixelTimeConverter::SnapPixel(int32_t& pixel) {
  // Written as a negation so that NaN is turned away as well as zero and negative zooms; the
  // division below needs a positive zoom.
  if (!(mZoom > 0.0)) return pixel;
  double time = pixel * mZoom;
  SnapTime(time);
  pixel = int32_t(std::round(time / mZoom));
  return pixel;
}

TString TPixelTimeConverter::LabelTextAtPixel(int32_t pixel) { return LabelText(pixel * mZoom); }

// ---- velocity

void TVelocityPixelTimeConverter::StepsFor(double zoom, int32_t labelWidth, double& major,
                                           double& minor) {
  // The answer when fewer than two labels fit: no major step, and a minor step that spans the
  // whole axis.
  major = 0.0;
  minor = kVelocityUnits;
  const int32_t labels = LabelsThatFit(kVelocityUnits, zoom, labelWidth);
  if (labels >= 8) {
    major = kVelocityUnits / 8;
  } else if (labels >= 4) {
    major = kVelocityUnits / 4;
  } else if (labels >= 2) {
    major = kVelocityUnits / 2;
  } else {
    return;
  }
  // Tries the finest division first. At a zoom of 1, 32 ticks fit, so the minor step is 128 / 32 =
  // 4 units; with 6 labels fitting, the major step is 32.
  const int32_t ticks = zoom > 0.0 ? int32_t(kVelocityUnits / (kMinorTickPixels * zoom)) : 0;
  for (const int32_t divisor : {64, 32, 16, 8, 4, 2}) {
    if (ticks >= divisor) {
      minor = kVelocityUnits / divisor;
      return;
    }
  }
  minor = major;
  major = 0.0;
}

void TVelocityPixelTimeConverter::GridSteps(double& major, double& minor) {
  StepsFor(Zoom(), LabelWidth(), major, minor);
}

int32_t TVelocityPixelTimeConverter::LabelWidth() {
  return TextWidthInRole(TString(u"00"), TFontRole::kStandard);
}

TString TVelocityPixelTimeConverter::LabelText(double time) {
  char text[16];
  // The axis runs downwards, so the value is taken from 128: time 0 gives "80", 16 gives "70" and
  // 128 gives "0".
  std::snprintf(text, sizeof text, "%x", unsigned(int32_t(kVelocityUnits) - int32_t(time)));
  return TString(text);
}

// ---- notes

void TNotePixelTimeConverter::StepsFor(double zoom, int32_t labelWidth, double& major,
                                       double& minor) {
  major = 0.0;
  minor = kNoteUnits;
  const int32_t labels = LabelsThatFit(kNoteUnits, zoom, labelWidth);
  if (labels >= 120) {
    major = 1.0;
    minor = 1.0;
    return;
  }
  // Octave labels need room for ten, one for each 12 of the 120 notes. At a zoom of 0.5 and a
  // label width of 16, exactly 10 fit, and the 60 ticks that fit make the minor step 2.
  if (labels < 10) return;
  major = 12.0;
  const int32_t ticks = zoom > 0.0 ? int32_t(kNoteUnits / (kMinorTickPixels * zoom)) : 0;
  for (const int32_t divisor : {120, 60, 48, 24, 12}) {
    if (ticks >= divisor) {
      minor = kNoteUnits / divisor;
      return;
    }
  }
  minor = 12.0;
  major = 0.0;
}

void TNotePixelTimeConverter::GridSteps(double& major, double& minor) {
  StepsFor(Zoom(), LabelWidth(), major, minor);
}

int32_t TNotePixelTimeConverter::LabelWidth() {
  return TextWidthInRole(TString(u"C-4"), TFontRole::kStandard);
}

TString TNotePixelTimeConverter::LabelText(double time) {
  // The fraction is dropped, and the axis end at 120 is held to note 119 so that it does not
  // become the note-off value.
  const int32_t note = std::clamp(int32_t(time), 0, kLastNote);
  return NoteValueToString(note, TRange<int32_t>{0, kLastNote}, kNoteOff);
}

}  // namespace velmora
