#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/skins/Skin.h"
#include "gui/views/View.h"

namespace velmora {

// How a modulation meter grows its bar.
enum TModulationMeterMode : int32_t {
  // From the middle, up for positive and down for negative values.
  kModulationMeterCentred = 0,
  // Up from the bottom.
  kModulationMeterBottomUp = 1,
};

// The narrow bar at the right edge of a modulation device view that shows
// the device's current output, 0..1 of its height (-0.5..0.5 centred). It
// redraws when its value notifies, which a linked value does once per
// frame when the device's output moved. 8 by 82. GUI role.
class TSampleModulationMeterView : public TView {
 public:
  TSampleModulationMeterView(TConstValue<float>& value, TModulationMeterMode mode);
  ~TSampleModulationMeterView() override;

  TModulationMeterMode Mode() const { return mMode; }
  void SetMode(TModulationMeterMode mode);
  // One colour a pixel row, from the bottom.
  const TSkin::TMeterRamp& Gradient() const { return mGradient; }

  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnSkinChanged() override { UpdateGradient(); }

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  // A view without area keeps its old gradient.
  void UpdateGradient();

  TWeakPtr<TConstValue<float>> mValue;
  TModulationMeterMode mMode;
  TSkin::TMeterRamp mGradient;
};

}  // namespace velmora
