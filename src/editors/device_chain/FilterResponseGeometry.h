#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/text/String.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

// Where a response graph puts things: a logarithmic frequency axis from
// 20 Hz to 20 kHz, one column per pixel, and a linear decibel axis of
// plus or minus R, inside the view inset 3 pixels on every side. The view
// and its tests share these so that grid, curve and handles agree.
struct TFilterResponsePlot {
  TRect mView;        // the view, absolute
  float mRange = 18;  // R, the half height of the decibel axis

  int Left() const { return mView.mX + 3; }
  int Top() const { return mView.mY + 3; }
  int Columns() const { return mView.mWidth - 6; }
  int Rows() const { return mView.mHeight - 6; }
  // Pixels above the plot's bottom edge of a level in dB.
  float LevelOffset(float level) const;
};

constexpr float kResponseMinFrequency = 20.0f;
constexpr float kResponseMaxFrequency = 20000.0f;

// 0 at 20 Hz, 1 at 20 kHz.
float ResponseFrequencyFraction(float frequency);
// Column 0 is 20 Hz, the last 20 kHz.
float ResponseColumnFrequency(int column, int columns);

// The grid: its level step for R and its levels from the top down,
// leaving out the edges (R 18 gives 12 .. -12 by 6); none for a range
// that is not positive, not finite or beyond 1000 dB.
int ResponseGridStep(float range);
std::vector<int> ResponseGridLevels(float range);
// Row of a level in a grid surface of that height.
int ResponseGridLevelRow(int level, float range, int height);
// The frequencies with vertical lines, and those labelled.
const std::vector<float>& ResponseGridFrequencies();
const std::vector<float>& ResponseLabelledFrequencies();
// "100", "1K", "10K".
TString ResponseFrequencyLabel(float frequency);
// "-48 dB to 48 dB".
TString ResponseRangeEntryText(int range);
// The ranges the options menu offers, largest first (no 24).
const std::vector<int>& ResponseMenuRanges();
// The menu range shown as chosen for R: the largest not above it; 0 when
// R lies below all.
int ResponseChosenMenuRange(float range);

// A handle's point for its frequency and gain.
TPoint ResponseHandlePosition(const TFilterResponsePlot& plot, float frequency, float gain);
// The handle less than 10 pixels away on both axes, the nearest by the
// sum of both distances, the lower index on a tie; -1 when none.
int ResponseHandleAt(const std::vector<TPoint>& handles, TPoint point);

// The curve's points for the linear magnitudes of the columns: levels are
// kept within 3 pixels outside the plot; magnitudes of 0, below or NaN
// add no point.
std::vector<TPointF> ResponseCurvePoints(const TFilterResponsePlot& plot, const float* magnitudes,
                                         std::size_t count);

// One handle's values while dragged, with the bandwidth's bounds.
struct TResponseHandleValues {
  float mGain = 0;
  float mFrequency = 1000;
  float mBandwidth = 1;
  float mBandwidthMin = 0.0001f;
  float mBandwidthMax = 4;
};

// Which values a drag step changed.
enum TResponseDragChange : uint32_t {
  kResponseDragGain = 1u << 0,
  kResponseDragFrequency = 1u << 1,
  kResponseDragBandwidth = 1u << 2,
};

// One drag step by the pointer's movement, each axis taken at most 10
// pixels so that a jumping pointer moves no further; the right button
// edits only the bandwidth, Alt keeps the gain, Shift the frequency and
// Control makes it ten times finer. Returns the changed values' flags.
uint32_t ApplyResponseHandleDrag(TResponseHandleValues& values, float range, int dx, int dy,
                                 int32_t mouseFlags);

}  // namespace velmora
