#include "editors/device_editors/BandGraphAxis.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/ValueText.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/widgets/XYPadView.h"

namespace velmora {

namespace {

constexpr double kAxisLowestFrequency = 10.0;
constexpr double kAxisHighestFrequency = 22040.0;
constexpr double kAxisGridFrequencies[] = {30,   40,   50,   60,   70,   80,   90,   100,  200,
                                           300,  400,  500,  600,  700,  800,  900,  1000, 2000,
                                           3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
constexpr double kAxisLabelledFrequencies[] = {100, 1000, 10000};

TString FrequencyAxisLabel(double frequency) {
  if (frequency < 1000.0) return FormatIntegerValue(int(frequency), IntFormatString());
  return FormatFloatValue(float(frequency / 1000.0), "%.0fK");
}

}  // namespace

int32_t FrequencyAxisColumn(double frequency, int32_t width) {
  const double fraction = (std::log10(frequency) - std::log10(kAxisLowestFrequency)) /
                          (std::log10(kAxisHighestFrequency) - std::log10(kAxisLowestFrequency));
  return int32_t(std::lround(fraction * double(width)));
}

int32_t CrossoverAxisColumn(float value, int32_t width) {
  const double position = value != 0.0f ? (std::pow(100.0, double(value)) - 1.0) / 99.0 : 0.0;
  return FrequencyAxisColumn(position * kAxisHighestFrequency + kAxisLowestFrequency, width);
}

void DrawFrequencyAxisGrid(TSurface& surface, int32_t width, int32_t height) {
  const TColor grid = ResponseGraphGridColors();
  for (const double frequency : kAxisGridFrequencies)
    surface.DrawVerticalLine(TPoint{FrequencyAxisColumn(frequency, width), 0}, height, grid, 1.0f);
}

void DrawFrequencyAxisLabels(TSurface& surface, int32_t width) {
  const TColor label = AutomationGridColour();
  for (const double frequency : kAxisLabelledFrequencies) {
    const TString text = FrequencyAxisLabel(frequency);
    const int32_t textWidth = surface.TextWidth(text, TFontRole::kStandard);
    surface.DrawText(TPoint{FrequencyAxisColumn(frequency, width) - textWidth / 2, 0}, text, label,
                     TFontRole::kStandard);
  }
}

float DraggedCrossoverValue(float value, float other, int32_t index, int32_t dx, int32_t viewWidth,
                            bool fine) {
  const float moved = value + float(dx) / (float(viewWidth) * (fine ? 16.0f : 2.0f));
  return index == 0 ? std::clamp(moved, 0.0f, std::max(other, 0.0f))
                    : std::clamp(moved, std::min(other, 1.0f), 1.0f);
}

}  // namespace velmora
