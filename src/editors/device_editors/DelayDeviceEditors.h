#pragma once

#include <array>
#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TButton;
class TColumnRack;
class TDelayDevice;
class TFilterDeviceParameter;
class TFilterDeviceSlider;

// A sync time in lines as whole milliseconds at a line length and rate:
// round(lines) lines, rounded, held to 1 .. maxMs. -1 without a rate.
int32_t SyncTimeMilliseconds(float syncLines, double framesPerLine, int32_t sampleRate,
                             int32_t maxMs);
// Sets the delay to the sync time's milliseconds at the running engine's
// straight line length (read race-free); nothing without an engine.
void SetDelayFromSyncTime(TFilterDeviceParameter* delay, TFilterDeviceParameter* syncTime,
                          int32_t maxMs);

// "Delay": the delay, feedback and send sliders and a fixed side panel
// with line sync, the sync times, output pans and the dry mute.
class TDelayDeviceView : public TFilterDeviceView {
 public:
  explicit TDelayDeviceView(TDelayDevice* device);
  ~TDelayDeviceView() override;

  TButton& SetButton(int side) const { return *mpSetButtons[size_t(side)]; }
  TView& SyncIndicatorRack(int side) const { return *mpSyncRacks[size_t(side)]; }
  TFilterDeviceSlider& DelaySlider(int side) const { return *mpDelaySliders[size_t(side)]; }
  TFilterDeviceSlider& OffsetSlider(int side) const { return *mpOffsetSliders[size_t(side)]; }

 private:
  TDelayDevice& Delay() const;
  void OnLineSyncChanged(TObservable* sender, TNotificationKind kind);
  void UpdateSync();

  std::array<TPtr<TButton>, 2> mpSetButtons;
  std::array<TPtr<TColumnRack>, 2> mpSyncRacks;
  std::array<TPtr<TFilterDeviceSlider>, 2> mpDelaySliders;
  std::array<TPtr<TFilterDeviceSlider>, 2> mpOffsetSliders;
};

}  // namespace velmora
