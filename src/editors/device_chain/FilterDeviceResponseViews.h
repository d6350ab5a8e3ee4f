#pragma once

#include <vector>

#include "editors/device_chain/FilterResponseView.h"

namespace velmora {

class TAnalogFilterDevice;
class TButterworth4Filter;
class TButterworth8Filter;
class TDigitalFilterDevice;
class TFilter3Device;
class TObservable;
class TOversampledFilterDevice;

// The response of a filter whose device computes its own curve: no
// handles; the curve, the grid and R (the device's "mResponseViewMaxGain")
// again after any change of what it observes. GUI role.
class TOversampledFilterResponseView : public TFilterResponseView {
 public:
  ~TOversampledFilterResponseView() override;

 protected:
  TOversampledFilterResponseView(TOversampledFilterDevice* device,
                                 const std::vector<TObservable*>& observed);

  float DbRange() const override;
  void SetDbRange(float range) override;
  void ResetParameters() override;

 private:
  void OnDeviceChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TOversampledFilterDevice> mpDevice;
  std::vector<TObservable*> mObserved;
};

// "Analog Filter": model, oversampling, type, cutoff and resonance.
class TAnalogFilterResponseView : public TOversampledFilterResponseView {
 public:
  explicit TAnalogFilterResponseView(TAnalogFilterDevice* device);

 protected:
  void ComputeResponse(std::vector<float>& buffer) override;

 private:
  TPtr<TAnalogFilterDevice> mpFilter;
};

// "Digital Filter": model, oversampling, type, cutoff, Q and ripple.
class TDigitalFilterResponseView : public TOversampledFilterResponseView {
 public:
  explicit TDigitalFilterResponseView(TDigitalFilterDevice* device);

 protected:
  void ComputeResponse(std::vector<float>& buffer) override;

 private:
  TPtr<TDigitalFilterDevice> mpFilter;
};

// The graph's magnitude of a Butterworth cascade at a frequency held to
// 0.0001 .. 0.49 of its rate: the sections' magnitudes multiplied (a
// section whose squared magnitude or denominator is not positive left
// out), then mixed with 1 by the shelf factor as magnitudes.
double CascadeGraphMagnitude(const TButterworth4Filter& filter, double frequency);
double CascadeGraphMagnitude(const TButterworth8Filter& filter, double frequency);

// "Filter 3": the filter of the device's model designed as the device's
// audio side designs it, at 1.0 for a model it does not know. R is the
// device's unsaved graph range. GUI role.
class TFilter3ResponseView : public TFilterResponseView {
 public:
  explicit TFilter3ResponseView(TFilter3Device* device);
  ~TFilter3ResponseView() override;

 protected:
  void ComputeResponse(std::vector<float>& buffer) override;
  float DbRange() const override;
  void SetDbRange(float range) override;
  void ResetParameters() override;

 private:
  void OnDeviceChanged(TObservable* sender, TNotificationKind kind);
  std::vector<TObservable*> Observed() const;

  TPtr<TFilter3Device> mpDevice;
};

}  // namespace velmora
