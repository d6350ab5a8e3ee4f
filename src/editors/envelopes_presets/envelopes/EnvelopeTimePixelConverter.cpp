/*
 * Works out how far apart the major and minor grid lines of a time axis lie, and what its labels
 * say. Zoom is used as time units per pixel, so a width in pixels times the zoom gives a time
 * span. GridSteps hands out cached steps and calls ComputeGridSteps again when a setter has raised
 * the change flag or the zoom has moved. ComputeGridSteps picks one of three ways: dividing a
 * line, climbing a 1-2-5 ladder, or multiplying by the grid factor. Where too few steps fit for
 * two levels, the single step is returned as the minor one and major is 0.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeTimePixelConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"

namespace velmora {

namespace {

// Room beside a time label.
constexpr int32_t kTimeLabelPadding = 8;
// Minor grid lines stay this many pixels apart.
constexpr double kMinorGridPixels = 6.0;

// Each table runs from the largest divisor down, and the first one that fits wins, which gives the
// finest step with enough room.
constexpr double kHexMajorDivisors[] = {16, 8, 4, 2, 1};
constexpr double kHexMinorDivisors[] = {256, 128, 64, 32, 16, 8, 4, 2};
constexpr double kDecimalMajorDivisors[] = {100, 10, 5, 2, 1};
constexpr double kDecimalMinorDivisors[] = {1000, 100, 50, 10, 5, 2};

double RoundUpToGrid(double step, float grid) {
  if (grid == 0.0f) return step;
  return std::ceil(step / grid) * grid;
}

// Steps inside a line: as many labels as the line has room for.
template <size_t kMajors, size_t kMinors>
void StepsInsideLine(double resolution, double zoom, int32_t labels, float grid,
                     const double (&majors)[kMajors], const double (&minors)[kMinors],
                     double& major, double& minor) {
  // With resolution 256, zoom 1, 5 labels and grid 1, the hex tables give major 256 / 4 = 64; 42
  // ticks fit, so minor is 256 / 32 = 8.
  minor = resolution;
  major = 0.0;
  for (const double divisor : majors) {
    if (labels >= divisor) {
      major = resolution / divisor;
      break;
    }
  }
  major = RoundUpToGrid(major, grid);
  if (major > 0.0) {
    const int32_t ticks = int32_t(resolution / (zoom * kMinorGridPixels));
    minor = 0.0;
    for (const double divisor : minors) {
      if (ticks >= divisor) {
        minor = resolution / divisor;
        break;
      }
    }
    minor = RoundUpToGrid(minor, grid);
  }
  // Fewer than two ticks fit, so the major step takes the minor place.
  if (minor == 0.0) {
    minor = major;
    major = 0.0;
  }
}

// A factor that is a power of ten (the seconds ruler's 100) steps through
// 1, 2 and 5 times each power of ten instead: a jump from 1 s straight to
// 100 s leaves spans of a few seconds with a single label.
bool IsDecadeFactor(double factor) {
  // 100 divides down to 1 and passes; 20 ends at 2 and fails.
  if (factor < 10.0 || factor != std::trunc(factor)) return false;
  while (std::fmod(factor, 10.0) == 0.0) factor /= 10.0;
  return factor == 1.0;
}

// The decade steps from `unit` up: unit x 1, 2, 5, 10, 20, 50, ...
double DecadeStep(double unit, int32_t index) {
  constexpr double kMantissas[] = {1.0, 2.0, 5.0};
  // Index 4 gives mantissa 2 and one power of ten: 20 units.
  return unit * kMantissas[index % 3] * std::pow(10.0, index / 3);
}

// Bounds the search in DecadeGridSteps when the room is huge.
constexpr int32_t kDecadeSteps = 3 * 18;

void DecadeGridSteps(double unit, double room, double finest, double& major, double& minor) {
  int32_t index = 0;
  while (index + 1 < kDecadeSteps && DecadeStep(unit, index) <= room) ++index;
  // Major is the first step wider than the room. With unit 1, room 30 and finest 3 it is 50, and
  // minor becomes 5.
  major = DecadeStep(unit, index);
  minor = major;
  for (int32_t i = 0; i < index; ++i) {
    const double step = DecadeStep(unit, i);
    // Minor lines must land on major ones: 20 is passed over under a major step of 50.
    if (step > finest && std::fmod(major, step) == 0.0) {
      minor = step;
      break;
    }
  }
}

int32_t SubDivision(int32_t factor) {
  if (factor != 0 && factor % 12 == 0) return 12;
  for (const int32_t divisor : {8, 7, 5, 3}) {
    if (factor != 0 && factor % divisor == 0) return divisor;
  }
  return 2;
}

}  // namespace

void TEnvelopeTimePixelConverter::SetLineResolution(int32_t resolution) {
  if (resolution == mLineResolution) return;
  mLineResolution = resolution;
  mChanged = true;
}

void TEnvelopeTimePixelConverter::SetTimeGrid(float step, float factor) {
  if (step == mGridStep && factor == mGridFactor) return;
  mGridStep = step;
  mGridFactor = factor;
  mChanged = true;
}

void TEnvelopeTimePixelConverter::TimeGrid(float& step, float& factor) const {
  step = mGridStep;
  factor = mGridFactor;
}

// Leaves the cached steps alone, since they don't depend on the number base.
void TEnvelopeTimePixelConverter::SetHexLabels(bool hex) { mHexLabels = hex; }

void TEnvelopeTimePixelConverter::ComputeGridSteps(int32_t labelWidth, double& major,
                                                   double& minor) const {
  const double r = mLineResolution;
  const double z = Zoom();
  const int32_t labels =
      z > 0.0 ? int32_t(r / ((labelWidth + kTimeLabelPadding) * z)) : 0;
  if (mLineResolution > 1 && labels > 0) {
    if (mLineResolution % 16 == 0) {
      StepsInsideLine(r, z, labels, mGridStep, kHexMajorDivisors, kHexMinorDivisors, major,
                      minor);
    } else {
      StepsInsideLine(r, z, labels, mGridStep, kDecimalMajorDivisors, kDecimalMinorDivisors,
                      major, minor);
    }
    return;
  }
  const double c = mGridFactor;
  // The factor is multiplied in here, so the loop below stops at the first step wider than a
  // label. With factor 4, resolution 1, zoom 1 and label width 40, f is 192 and major climbs 1, 4,
  // 16, 64; minor then halves from 64 to 8, the last value above 6.
  double f = (labelWidth + kTimeLabelPadding) * z * c;
  major = r;
  if (IsDecadeFactor(c)) {
    // Dividing by the factor again leaves the bare label room in time units.
    DecadeGridSteps(r, std::max(1.0, std::trunc(f)) / c, std::max(kMinorGridPixels * z, 1.0),
                    major, minor);
    minor = std::ceil(RoundUpToGrid(minor, mGridStep) / r) * r;
    return;
  }
  if (c > 1.0) {
    f = std::max(1.0, std::trunc(f));
    while (c * major <= f) major *= c;
  } else {
    major = std::max(1.0, std::trunc(f));
  }
  const double division = SubDivision(int32_t(c));
  const double finest = std::max(kMinorGridPixels * z, 1.0);
  minor = major;
  while (minor / division > finest) minor /= division;
  minor = RoundUpToGrid(minor, mGridStep);
  // Grid lines in this branch fall on whole lines only.
  minor = std::ceil(minor / r) * r;
  if (minor == 0.0) {
    minor = major;
    major = 0.0;
  }
}

void TEnvelopeTimePixelConverter::GridSteps(double& major, double& minor) {
  // The zoom is compared here because it belongs to the base class and can change without a setter
  // of this class.
  if (mChanged || Zoom() != mLastZoom) {
    ComputeGridSteps(LabelWidth(), mMajorStep, mMinorStep);
    mLastZoom = Zoom();
    mChanged = false;
  }
  major = mMajorStep;
  minor = mMinorStep;
}

int32_t TEnvelopeTimePixelConverter::LabelWidth() {
  return TextWidthInRole(TString(mLineResolution == 1 ? u"00" : u"00:000"), TFontRole::kStandard);
}

TString TEnvelopeTimePixelConverter::LabelText(double time) {
  if (!mShowLabels) return TString();
  const char* format = mHexLabels ? "%X" : "%d";
  char text[48];
  if (mLineResolution <= 1) {
    std::snprintf(text, sizeof text, format, int32_t(time));
    return TString(text);
  }
  const double lines = time / mLineResolution;
  const int32_t line = int32_t(lines);
  // Rounding absorbs the inexact division. At resolution 256, time 300 reads "1:44", or "1:2C" in
  // hex, and time 256 just "1".
  const int32_t remainder = int32_t(std::round((lines - line) * mLineResolution));
  int length = std::snprintf(text, sizeof text, format, line);
  if (remainder > 0) {
    text[length++] = ':';
    std::snprintf(text + length, sizeof text - length, format, remainder);
  }
  return TString(text);
}

}  // namespace velmora
