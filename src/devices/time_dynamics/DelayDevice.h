#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "Delay": two echo lines, one per input channel, each with its delay,
// feedback and output panning. Delays are milliseconds, or with line sync
// lines plus a fraction of a line, so the echoes follow the tempo.
class TDelayDevice : public TEffectDevice {
 public:
  TDelayDevice();
  ~TDelayDevice() override;

  static TString ClassDisplayName();

  // Tagged "Delay01" (delays in ms) or untagged (delays in frames at 44100
  // Hz): active byte, feedbacks, delays, an unused int and the send. Values
  // apply only once the chunk was read whole.
  void ReadLegacyChunk(TFile& file) override;

  // Milliseconds; new devices start one line long.
  TPtr<TFilterDeviceParameter> mpLDelay;
  TPtr<TFilterDeviceParameter> mpRDelay;
  TPtr<TFilterDeviceParameter> mpLFeedback;
  TPtr<TFilterDeviceParameter> mpRFeedback;
  // 0 .. 127, shown as a gain.
  TPtr<TFilterDeviceParameter> mpTrackSend;
  TPtr<TFilterDeviceParameter> mpLineSync;
  // Commands: a whole number of lines sets the delay, then they rest.
  TPtr<TNonContinuesDeviceParameter> mpLSetSyncedDelay;
  TPtr<TNonContinuesDeviceParameter> mpRSetSyncedDelay;
  TPtr<TFilterDeviceParameter> mpLTapPan;
  TPtr<TFilterDeviceParameter> mpRTapPan;
  TPtr<TFilterDeviceParameter> mpMuteDrySignal;
  // Whole lines, and a fraction of a line added to them.
  TPtr<TFilterDeviceParameter> mpLSyncTime;
  TPtr<TFilterDeviceParameter> mpRSyncTime;
  TPtr<TFilterDeviceParameter> mpLSyncOffset;
  TPtr<TFilterDeviceParameter> mpRSyncOffset;
};

}  // namespace velmora
