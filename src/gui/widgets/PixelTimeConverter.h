#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

// Converts between pixels and the units of a ruler or graph: a zoom of
// units per pixel, the grid its subclass defines and the labels at grid
// lines. Shared by a ruler and the editor that shows it. GUI role.
class TPixelTimeConverter : public TReferenceCountable {
 public:
  TPixelTimeConverter() = default;

  double Zoom() const { return mZoom; }
  void SetZoom(double zoom) { mZoom = zoom; }

  // Rounds the time half away from zero to the minor step, or to the major
  // one when the minor is 0; answers the step (0 leaves the time alone).
  virtual double SnapTime(double& time);
  // The pixel's time snapped and back, to the nearest pixel.
  virtual int32_t SnapPixel(int32_t& pixel);
  // Major and minor grid steps in units; a major of 0 means no labels
  // beyond the minor lines.
  virtual void GridSteps(double& major, double& minor) = 0;
  virtual int32_t LabelWidth() = 0;
  virtual TString LabelText(double time) = 0;
  virtual TString LabelTextAtPixel(int32_t pixel);
  virtual double UnitScale() { return 1.0; }

 private:
  double mZoom = 1.0;
};

// The velocity axis of the keyzone map: 0 to 128, labelled in hexadecimal
// from 80 at the top (value 0) down to 0.
class TVelocityPixelTimeConverter : public TPixelTimeConverter {
 public:
  // The steps at the zoom for labels of the width: labels at 16, 32 or 64
  // units as room allows, minor ticks at least 4 pixels apart.
  static void StepsFor(double zoom, int32_t labelWidth, double& major, double& minor);

  void GridSteps(double& major, double& minor) override;
  // The width of "00".
  int32_t LabelWidth() override;
  TString LabelText(double time) override;
};

// The note axis of the keyzone map: notes 0 to 119 with their names.
class TNotePixelTimeConverter : public TPixelTimeConverter {
 public:
  // Every note when all fit, else octaves with minor ticks of 1 to 10
  // notes at least 4 pixels apart, else no labels.
  static void StepsFor(double zoom, int32_t labelWidth, double& major, double& minor);

  void GridSteps(double& major, double& minor) override;
  // The width of "C-4".
  int32_t LabelWidth() override;
  TString LabelText(double time) override;
};

}  // namespace velmora
