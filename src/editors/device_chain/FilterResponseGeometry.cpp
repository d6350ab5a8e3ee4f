/*
 * Maps a filter's frequencies, levels and magnitudes to pixels, and pointer movement back to
 * values. Apart from the drag step, which edits the values passed in, these functions keep no
 * state between calls and depend on their arguments and fixed tables. Handles and curve go through
 * LevelOffset for their height, while the grid has its own row calculation for a surface of a
 * given height. Frequencies are placed by their base 10 logarithm, so equal ratios take equal
 * widths. Ranges that are zero, negative or not finite are caught before each division by them.
 */
#include "editors/device_chain/FilterResponseGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/text/ValueText.h"
#include "gui/views/GuiEventTarget.h"

namespace velmora {

namespace {

constexpr int kHandleReach = 10;
constexpr int kDragStepLimit = 10;
// Pointer travel for an undamped drag: 75 pixels change the gain by R, 150 cross the whole
// bandwidth span and 140 cover one decade of frequency.
constexpr float kGainPixels = 75.0f;
constexpr float kBandwidthPixels = 150.0f;
constexpr float kFrequencyPixelsPerDecade = 140.0f;
constexpr float kFineDragFactor = 10.0f;

// A broken range (0, negative, NaN) would divide by zero: such a graph
// puts every level on its middle line.
bool IsUsableRange(float range) { return range > 0.0f && std::isfinite(range); }

// Decades on the axis: from 20 to 20000 this is 3, up to rounding.
float LogFrequencySpan() {
  return std::log10(kResponseMaxFrequency) - std::log10(kResponseMinFrequency);
}

}  // namespace

// Level -R gives 0, 0 dB half the rows and +R all of them: with R 18 and 120 rows, 6 dB lies at 24
// * 120 / 36 = 80. Levels beyond R fall outside 0 .. Rows(), so a caller that needs a bound has to
// clamp.
float TFilterResponsePlot::LevelOffset(float level) const {
  const float rows = static_cast<float>(Rows());
  if (!IsUsableRange(mRange)) return rows / 2.0f;
  return (mRange + level) * rows / (2.0f * mRange);
}

// 200 Hz is one decade of three, so a third. A frequency of 0 gives minus infinity and a negative
// one NaN, which the caller has to catch before casting to int.
float ResponseFrequencyFraction(float frequency) {
  return (std::log10(frequency) - std::log10(kResponseMinFrequency)) / LogFrequencySpan();
}

float ResponseColumnFrequency(int column, int columns) {
  // With a single column the division by columns - 1 would be by zero.
  if (columns < 2) return kResponseMinFrequency;
  const float exponent = std::log10(kResponseMinFrequency) + static_cast<float>(column) *
                                                                 LogFrequencySpan() /
                                                                 static_cast<float>(columns - 1);
  return std::pow(10.0f, exponent);
}

int ResponseGridStep(float range) {
  if (range >= 36) return 12;
  if (range >= 18) return 6;
  if (range >= 9) return 3;
  if (range >= 6) return 2;
  return 1;
}

std::vector<int> ResponseGridLevels(float range) {
  std::vector<int> levels;
  // A stored range far beyond the menu's would ask for millions of lines
  // (and overflow the level): it draws none.
  constexpr float kLargestGridRange = 1000.0f;
  if (!IsUsableRange(range) || range > kLargestGridRange) return levels;
  const int step = ResponseGridStep(range);
  // The division counts whole steps within R, and one is taken off to leave out the edge: 18 / 6 -
  // 1 = 2 steps, so 12. A range below 1 gives top -1, and the loop then ends before its first
  // level.
  const int top = step * (static_cast<int>(range / static_cast<float>(step)) - 1);
  for (int level = top; level >= -top; level -= step) levels.push_back(level);
  return levels;
}

// Rows count down from the top, so the height above the bottom is subtracted after being cut to
// whole pixels: level 6 at R 18 in 100 rows is 66.7, cut to 66, so row 34.
int ResponseGridLevelRow(int level, float range, int height) {
  if (!IsUsableRange(range)) return height - height / 2;
  return height - static_cast<int>((range + static_cast<float>(level)) *
                                   static_cast<float>(height) / (2.0f * range));
}

const std::vector<float>& ResponseGridFrequencies() {
  static const std::vector<float> frequencies = {
      30,  40,  50,  60,   70,   80,   90,   100,  200,  300,  400,  500,  600,
      700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
  return frequencies;
}

const std::vector<float>& ResponseLabelledFrequencies() {
  static const std::vector<float> frequencies = {100, 1000, 10000};
  return frequencies;
}

TString ResponseFrequencyLabel(float frequency) {
  if (frequency >= 1000.0f) return FormatFloatValue(frequency / 1000.0f, "%.0fK");
  return FormatIntegerValue(static_cast<long long>(frequency), IntFormatString());
}

TString ResponseRangeEntryText(int range) {
  const TString value = FormatIntegerValue(range, IntFormatString());
  return TString("-") + value + TString(" dB to ") + value + TString(" dB");
}

const std::vector<int>& ResponseMenuRanges() {
  static const std::vector<int> ranges = {48, 36, 18, 12, 9, 6, 3, 2};
  return ranges;
}

int ResponseChosenMenuRange(float range) {
  // The first hit is the largest match only because the menu ranges are sorted downwards: R 24
  // passes over 48 and 36 and gives 18.
  for (int entry : ResponseMenuRanges())
    if (range >= static_cast<float>(entry)) return entry;
  return 0;
}

TPoint ResponseHandlePosition(const TFilterResponsePlot& plot, float frequency, float gain) {
  const float column = ResponseFrequencyFraction(frequency) * static_cast<float>(plot.Columns());
  const float offset = plot.LevelOffset(gain);
  // A NaN value would make the casts undefined: such a handle sits at the
  // plot's corner instead.
  const int x = std::isfinite(column) ? static_cast<int>(std::lround(column)) : 0;
  const int y = std::isfinite(offset) ? static_cast<int>(offset) : 0;
  // The 3 is the plot's inset at the bottom: in a view at y 0 and 126 high, 0 dB has offset 60 and
  // lands on 126 - 3 - 60 = 63.
  return TPoint{plot.Left() + x, plot.mView.mY + plot.mView.mHeight - 3 - y};
}

int ResponseHandleAt(const std::vector<TPoint>& handles, TPoint point) {
  int best = -1;
  int bestDistance = 0;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const int dx = std::abs(handles[i].mX - point.mX);
    const int dy = std::abs(handles[i].mY - point.mY);
    // The reach is a square, not a circle: a handle 9 pixels off on both axes counts, one 10 off
    // on a single axis does not.
    if (dx >= kHandleReach || dy >= kHandleReach) continue;
    // The strict comparison is what keeps the lower index on a tie.
    if (best < 0 || dx + dy < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = dx + dy;
    }
  }
  return best;
}

std::vector<TPointF> ResponseCurvePoints(const TFilterResponsePlot& plot, const float* magnitudes,
                                         std::size_t count) {
  std::vector<TPointF> points;
  points.reserve(count);
  const float rows = static_cast<float>(plot.Rows());
  for (std::size_t j = 0; j < count; ++j) {
    const float magnitude = magnitudes[j];
    if (!(magnitude > 0.0f)) continue;
    // At R 18 and 120 rows a magnitude of 10 is 20 dB and offset 126.7, cut to 123. The margin
    // lets the line leave the plot visibly instead of running along its edge.
    const float offset =
        std::clamp(plot.LevelOffset(20.0f * std::log10(magnitude)), -3.0f, rows + 3.0f);
    // x comes from j, not from the number of points so far, so columns left out do not shift the
    // later ones.
    points.push_back(TPointF{static_cast<float>(plot.Left()) + static_cast<float>(j),
                             static_cast<float>(plot.Top()) + rows - offset - 0.5f});
  }
  return points;
}

uint32_t ApplyResponseHandleDrag(TResponseHandleValues& values, float range, int dx, int dy,
                                 int32_t mouseFlags) {
  // The limits are applied before the modifiers: a jump of 300 pixels counts as 10, and with
  // Control as 1.
  dx = std::clamp(dx, -kDragStepLimit, kDragStepLimit);
  dy = std::clamp(dy, -kDragStepLimit, kDragStepLimit);
  if (dx == 0 && dy == 0) return 0;
  const float fine = (mouseFlags & kMouseFlagControl) ? kFineDragFactor : 1.0f;
  if (mouseFlags & kMouseFlagRightHeld) {
    const float span = values.mBandwidthMax - values.mBandwidthMin;
    // Moving down widens: with bounds 0.0001 and 4, 10 pixels add about 0.27. The lower bound must
    // not exceed the upper one, as std::clamp requires. The flag is returned even when the value
    // stayed at its bound or only dx moved.
    values.mBandwidth =
        std::clamp(values.mBandwidth + static_cast<float>(dy) * span / (kBandwidthPixels * fine),
                   values.mBandwidthMin, values.mBandwidthMax);
    return kResponseDragBandwidth;
  }
  uint32_t changed = 0;
  // An unusable range leaves the gain alone: a negative one would also hand std::clamp its bounds
  // in reverse.
  if (!(mouseFlags & kMouseFlagAlt) && IsUsableRange(range)) {
    // Screen y grows downwards, hence the minus: 10 pixels up at R 18 add 2.4 dB.
    values.mGain = std::clamp(values.mGain - static_cast<float>(dy) * range / (kGainPixels * fine),
                              -range, range);
    changed |= kResponseDragGain;
  }
  if (!(mouseFlags & kMouseFlagShift)) {
    const float decades = static_cast<float>(dx) / (kFrequencyPixelsPerDecade * fine);
    // A broken frequency starts over from the axis' low end.
    const float from = values.mFrequency > 0.0f ? values.mFrequency : kResponseMinFrequency;
    // The step is added to the logarithm, so it multiplies the frequency: 10 pixels are 0.071
    // decades and take 1000 Hz to about 1179 Hz.
    values.mFrequency = std::clamp(std::pow(10.0f, std::log10(from) + decades),
                                   kResponseMinFrequency, kResponseMaxFrequency);
    changed |= kResponseDragFrequency;
  }
  return changed;
}

}  // namespace velmora
