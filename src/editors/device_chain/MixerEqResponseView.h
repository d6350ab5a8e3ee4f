#pragma once

#include <vector>

#include "editors/device_chain/FilterResponseView.h"

namespace velmora {

class TMixerEqDevice;
class TObservable;

// The response of "Mixer EQ": no handles; the curve from a core set up
// through the setters the audio side uses, R the device's
// "mMaxVisualizedGain". GUI role.
class TMixerEqResponseView : public TFilterResponseView {
 public:
  explicit TMixerEqResponseView(TMixerEqDevice* device);
  ~TMixerEqResponseView() override;

 protected:
  void ComputeResponse(std::vector<float>& buffer) override;
  float DbRange() const override;
  void SetDbRange(float range) override;
  void ResetParameters() override;

 private:
  void OnDeviceChanged(TObservable* sender, TNotificationKind kind);
  void Observe(bool on);

  TPtr<TMixerEqDevice> mpDevice;
};

}  // namespace velmora
