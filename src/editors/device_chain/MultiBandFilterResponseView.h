#pragma once

#include <vector>

#include "dsp/library/filters/BiquadSections.h"
#include "editors/device_chain/FilterResponseView.h"

namespace velmora {

class TMultiBandEqDevice;
class TObservable;

// The response of "EQ 5" and "EQ 10": a handle per band, the curve the
// product of the bands' own sections (low shelf first, high shelf last,
// peaks between), R the device's "mMaxVisualizedGain". GUI role.
class TMultiBandFilterResponseView : public TFilterResponseView {
 public:
  explicit TMultiBandFilterResponseView(TMultiBandEqDevice* device);
  ~TMultiBandFilterResponseView() override;

  // Gives the band's section its values, a width of at least 0.075 and
  // the view's rate.
  void UpdateSection(int band);

 protected:
  void ComputeResponse(std::vector<float>& buffer) override;
  float DbRange() const override;
  void SetDbRange(float range) override;
  void ResetParameters() override;

 private:
  void OnBandChanged(TObservable* sender, TNotificationKind kind);
  void OnRangeChanged(TObservable* sender, TNotificationKind kind);
  void Observe(bool on);

  TPtr<TMultiBandEqDevice> mpDevice;
  std::vector<TPtr<TBiquad>> mSections;
};

}  // namespace velmora
