#pragma once

#include <cstdint>

#include "gui/widgets/PixelTimeConverter.h"

namespace velmora {

// The time axis of one envelope row, shared by its graph and its selection
// bar: grid steps follow the zoom and the line resolution (units per line),
// labels read as line and remainder. The steps are cached until the zoom
// or a setting changes.
class TEnvelopeTimePixelConverter : public TPixelTimeConverter {
 public:
  TEnvelopeTimePixelConverter() = default;

  void SetLineResolution(int32_t resolution);
  int32_t LineResolution() const { return mLineResolution; }
  // Grid steps are rounded up to multiples of `step` (unless 0); `factor`
  // is the multiplier between grid levels at a line resolution of 1.
  void SetTimeGrid(float step, float factor);
  void TimeGrid(float& step, float& factor) const;
  void SetHexLabels(bool hex);
  bool HexLabels() const { return mHexLabels; }
  void SetShowLabels(bool show) { mShowLabels = show; }

  // The steps for a label width, without the cache (the zoom is the
  // converter's).
  void ComputeGridSteps(int32_t labelWidth, double& major, double& minor) const;

  void GridSteps(double& major, double& minor) override;
  // The width of "00" at a resolution of 1, else of "00:000".
  int32_t LabelWidth() override;
  TString LabelText(double time) override;

 private:
  bool mChanged = true;
  double mMajorStep = 0.0;
  double mMinorStep = 0.0;
  double mLastZoom = -1.0;
  int32_t mLineResolution = 1;
  float mGridStep = 1.0f;
  float mGridFactor = 4.0f;
  bool mShowLabels = true;
  bool mHexLabels = false;
};

}  // namespace velmora
