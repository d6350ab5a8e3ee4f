#pragma once

#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/CabinetTable.h"
#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/BiquadSections.h"
#include "dsp/library/fir/PartitionedConvolver.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// The audio side of "Cabinet Simulator": the preamp curve, the equaliser
// and the cabinet's convolution on a normalised copy of the block, in the
// routing's order, then the wet and dry mix. Every cabinet's pair of
// convolvers is prepared when the rate changes, so choosing a cabinet
// while playing only switches pairs.
class TCabinetSimulatorDspDevice : public TDspDevice {
 public:
  explicit TCabinetSimulatorDspDevice(TCabinetSimulatorDevice* device);
  ~TCabinetSimulatorDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // A bypassed device passes the block untouched.
  void ProcessBypassed(float* left, float* right, int32_t frames) override {}
  bool WantsBypassedProcessing() const override { return true; }
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  void Waking() override;
  void PlaybackStarted(double position) override;

  int32_t CabinetIndex() const { return mCabinet; }
  int32_t Routing() const { return mRouting; }
  // A cabinet's impulse at the engine's rate.
  int32_t ImpulseLength(int32_t cabinet) const { return mImpulseLengths[cabinet]; }
  float ImpulseGain(int32_t cabinet) const { return mImpulseGains[cabinet]; }

  TRampable<float> mGain;
  TRampable<float> mDry;
  TRampable<float> mWet;

 private:
  using TFloats = TAlignedFloatArray;
  enum TStage : int { kPreamp, kEqualizer, kCabinet };

  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnOptionChanged(TObservable* sender, TNotificationKind kind);
  void PrepareImpulses();
  void BuildEqualizers();
  void ApplyBands();
  void SelectCabinet(int32_t cabinet);
  void ProcessPiece(float* left, float* right, int32_t frames);
  void RunPreamp(int32_t frames);
  void RunEqualizer(int32_t frames);
  void RunCabinet(int32_t frames);

  TCabinetSimulatorDevice* mpModel;
  int32_t mCabinet = 0;
  int32_t mRouting = 0;
  bool mStereo = true;
  float mBandGains[TCabinetSimulatorDevice::kBandCount] = {};
  float mBandFrequencies[TCabinetSimulatorDevice::kBandCount] = {100.0f, 1000.0f, 2000.0f, 4000.0f,
                                                                 8000.0f};
  float mBandWidths[TCabinetSimulatorDevice::kBandCount] = {1.0f, 4.0f, 4.0f, 4.0f, 1.0f};
  TPtr<TMultiBandFilter> mpEqualizerLeft;
  TPtr<TMultiBandFilter> mpEqualizerRight;
  // Left and right of each cabinet.
  TPartitionedConvolver mConvolvers[kCabinetCount][2];
  int32_t mImpulseLengths[kCabinetCount] = {};
  float mImpulseGains[kCabinetCount] = {};
  TFloats mWorkLeft;
  TFloats mWorkRight;
  TFloats mCabinetLeft;
  TFloats mCabinetRight;
};

}  // namespace velmora
