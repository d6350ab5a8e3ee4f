#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "editors/device_chain/FilterDeviceView.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "gui/platform/surface/Surface.h"
#include "gui/views/Control.h"

namespace velmora {

class TAudioMeterView;
class TColumnRack;
class TFilterDeviceParameter;
class TBusCompressorDevice;
class TCompressorDevice;
class TGate2Device;
class TMaximizerDevice;
class TObservable;

// The bus compressor's static transfer curve: for each input amplitude
// i / (n - 1) the output amplitude, by threshold and knee in dB and the
// ratio 0 .. 1. Fills `curve` without allocating.
void ComputeCompressorCurve(std::span<float> curve, double thresholdDb, double kneeDb,
                            double ratio);

// Where the input meters mark the threshold, on the engine's sample
// scale: 2 to the power of the compressor's value, and the bus
// compressor's dB on the 32767 scale (0 from -200 dB).
float CompressorThresholdMark(const TCompressorDevice& device);
float BusCompressorThresholdMark(const TBusCompressorDevice& device);
// A threshold in dB on the 32767 scale, 0 from -200 dB.
float DbThresholdMark(double db);

// Output over input level of "Bus Compressor", both -70 .. 0 dB, on a grid
// drawn once into a cached surface. GUI role.
class TCompressorShapeView : public TView {
 public:
  explicit TCompressorShapeView(TBusCompressorDevice* device);
  ~TCompressorShapeView() override;

  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnSkinChanged() override;

  const std::vector<float>& Curve() const { return mCurve; }
  // How often the curve and the grid were made.
  int32_t CurveComputations() const { return mCurveComputations; }
  int32_t BackgroundBuilds() const { return mBackgroundBuilds; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void DropBackground();
  void BuildBackground();
  void Observe(bool on);

  std::vector<float> mCurve;
  TPointList mPoints;
  bool mCurveDirty = true;
  TPtr<TBusCompressorDevice> mpDevice;
  TPtr<TSurface> mpBackground;
  int32_t mCurveComputations = 0;
  int32_t mBackgroundBuilds = 0;
};

// The input, gain and output meters of a dynamics device's editor.
struct TDynamicsMeterViews {
  TPtr<TAudioMeterView> mpInput;
  TPtr<TAudioMeterView> mpGain;
  TPtr<TAudioMeterView> mpOutput;
};

// "Compressor": a slider per parameter and the input (threshold marked),
// gain and output meters.
class TCompressorDeviceView : public TFilterDeviceView {
 public:
  explicit TCompressorDeviceView(TCompressorDevice* device);

  const TDynamicsMeterViews& Meters() const { return mMeters; }

 private:
  TDynamicsMeterViews mMeters;
};

// "Bus Compressor": the sliders, the transfer curve and the meters; the
// knee as a compact row at the header row's right end.
class TBusCompressorDeviceView : public TFilterDeviceView {
 public:
  explicit TBusCompressorDeviceView(TBusCompressorDevice* device);
  ~TBusCompressorDeviceView() override;

  TCompressorShapeView& Shape() const { return *mpShape; }
  const TDynamicsMeterViews& Meters() const { return mMeters; }
  TView& KneeRow() const { return *mpKneeRow; }
  // The knee's value text, dragged to change it.
  TView& KneeValue() const { return *mpKneeValue; }

 private:
  TFilterDeviceParameter& KneeParameter() const;
  void OnKneeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TCompressorShapeView> mpShape;
  TDynamicsMeterViews mMeters;
  TPtr<TView> mpKneeRow;
  TPtr<TView> mpKneeValue;
};

// Lit while the maximizer's fast peak release acts, sampled on each
// refresh while shown.
class TMaximizerLedView : public TDeviceLedView {
 public:
  explicit TMaximizerLedView(TMaximizerDevice* device);
  ~TMaximizerLedView() override;

  void Refresh() override;

 private:
  TPtr<TMaximizerDevice> mpDevice;
};

// "Maximizer": a slider per parameter and the input (threshold marked),
// reduction (with the peak-release light) and output meters.
class TMaximizerDeviceView : public TFilterDeviceView {
 public:
  explicit TMaximizerDeviceView(TMaximizerDevice* device);

  const TDynamicsMeterViews& Meters() const { return mMeters; }
  TMaximizerLedView& Led() const { return *mpLed; }

 private:
  TDynamicsMeterViews mMeters;
  TPtr<TMaximizerLedView> mpLed;
};

// The parameter's name over its mini slider and indicator, the rows
// overlapping by 2 pixels; the label `labelWidth` x `labelHeight`.
TPtr<TColumnRack> NewMiniSliderColumn(TFilterDeviceParameter* parameter, int32_t labelWidth,
                                      int32_t labelHeight);

// "Gate 2": five sliders, the side chain's options and the input
// (threshold marked) and envelope meters.
class TGate2DeviceView : public TFilterDeviceView {
 public:
  explicit TGate2DeviceView(TGate2Device* device);

  TView& SidePanel() const { return *mpSidePanel; }
  // The "Env. Input" text and its prehear switch.
  TControl& PrehearPair() const { return *mpPrehearPair; }
  TAudioMeterView& InputMeter() const { return *mpInputMeter; }
  TAudioMeterView& EnvelopeMeter() const { return *mpEnvelopeMeter; }
  TView& TypeButtons() const { return *mpTypeButtons; }
  TView& MixModeButtons() const { return *mpMixModeButtons; }

 private:
  TPtr<TView> mpSidePanel;
  TPtr<TControl> mpPrehearPair;
  TPtr<TAudioMeterView> mpInputMeter;
  TPtr<TAudioMeterView> mpEnvelopeMeter;
  TPtr<TView> mpTypeButtons;
  TPtr<TView> mpMixModeButtons;
};

}  // namespace velmora
