#pragma once

#include "audio_io/AudioDriver.h"

namespace velmora {

// The plug-in's driver: no device, thread or buffer of its own. The host's
// audio thread drives the blocks and the plug-in engine hands them straight
// to the current player; this driver holds the host's rate, block size and
// pair counts, tells them the player when it opens, and runs while the
// plug-in is active.
class TPluginHostSlaveDriver : public TAudioIOArchitecture {
 public:
  TPluginHostSlaveDriver();
  ~TPluginHostSlaveDriver() override;

  // The host's values, stored between the device-change notifications when
  // they differ; the driver is not reopened.
  void SetSampleRate(int32_t rate);
  void SetBlockSize(int32_t frames);
  void SetNumInputPairs(int32_t pairs);
  void SetNumOutputPairs(int32_t pairs);

  float OutputBufferLatencyMs() override { return 0.0f; }
  float InputBufferLatencyMs() override { return 0.0f; }
  // "Input (L/R)" for one pair, else "In 00 (L/R)" counted from 0.
  TString InputPairName(int32_t pair) override;
  // "Output (L/R)" for one pair, else "Out 01 (L/R)" counted from 1.
  TString OutputPairName(int32_t pair) override;

  int32_t ArchitectureType() const override { return kPluginHostSlaveType; }
  TString Name() const override { return TString(u"PluginHost Slave"); }
  int32_t NumInputPairs() const override { return mHostInputPairs; }
  int32_t NumOutputPairs() const override { return mHostOutputPairs; }
  void EnumerateDevices() override {}
  // Never fails.
  int32_t OpenDevice(int32_t sampleRate) override;
  void CloseDevice() override;

 private:
  template <typename T>
  void StoreNotified(T& field, T value);

  int32_t mHostInputPairs = 1;
  int32_t mHostOutputPairs = 1;
};

}  // namespace velmora
