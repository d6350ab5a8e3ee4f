#pragma once

#include <atomic>

#include "foundation/text/ValueConverter.h"
#include "model/devices/Envelope.h"
#include "model/devices/MetaDevice.h"
#include "player/instrument/MetaDspDevice.h"

namespace velmora {

class TFile;

// The LFO's Frequency, a phase step in degrees per tick, shown as the lines
// one cycle takes ("64.00 LPC"); the slowest step is "INF LPC". Since
// engine version 3 the step counts at 6 ticks per line, so a cycle keeps
// its lines whatever the song's ticks per line.
class TLfoDeviceTpcConverter : public TValueConverter<float> {
 public:
  TLfoDeviceTpcConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// "*LFO": a waveform stepped once per tick, written into one destination
// parameter at every tick.
class TLfoDevice : public TMetaDevice {
 public:
  enum TWaveform : int { kSin = 0, kSaw = 1, kPulse = 2, kRandom = 3, kCustom = 4 };

  TLfoDevice();
  ~TLfoDevice() override;

  static TString ClassDisplayName();
  // "*LFO>" and the destination.
  void UpdateShortName() override;
  // A device record of the older binary formats.
  void ReadLegacyChunk(TFile& file) override;

  // The phase in degrees as the audio side last stepped it, for the editor.
  float DisplayedPhase() const { return mDisplayedPhase.load(std::memory_order_relaxed); }
  void SetDisplayedPhase(float phase) { mDisplayedPhase.store(phase, std::memory_order_relaxed); }

  TPtr<TFilterDeviceParameter> mpAmplitude;
  TPtr<TFilterDeviceParameter> mpOffset;
  TPtr<TFilterDeviceParameter> mpFrequency;
  TPtr<TFilterDeviceParameter> mpType;
  TPtr<TFilterDeviceParameter> mpReset;
  TPtr<TEnvelope> mpCustomEnvelope;
  TObservableBaseType<bool> mCustomEnvelopeOneShot;
  TObservableBaseType<bool> mUseAdjustedEnvelopeLength;

 private:
  std::atomic<float> mDisplayedPhase{0.0f};
};

class TLfoMetaDspDevice : public TMetaDspDevice {
 public:
  explicit TLfoMetaDspDevice(TLfoDevice* device);
  ~TLfoMetaDspDevice() override;

  void TickStarted() override;

  // Restarts the cycle at value / 256 of it (0 .. 255).
  void ResetPhase(int32_t value);
  double Phase() const { return mPhase; }
  // The waveform at the current phase, -1 .. 1; false when it gives none.
  bool Evaluate(float& value);

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnOptionChanged(TObservable* sender, TNotificationKind kind);
  void OnEnvelopeChanged(TObservable* sender, TNotificationKind kind);
  void TakeReset(float value);
  bool CustomValue(float& value) const;
  int32_t TicksPerLine() const;

  TLfoDevice* mpModel;
  float mAmplitude = 0.5f;
  float mFrequency = 0.0f;
  float mOffset = 0.0f;
  int32_t mType = 0;
  TPtr<TEnvelopeData> mpCustom;
  bool mOneShot = false;
  bool mUseAdjustedLength = true;
  double mPhase = 0.0;
  double mRandomAccumulator = 90.0;
  float mRandomValue = 0.0f;
  // Counts half ticks, so that a reset due at a tick's start runs as that
  // tick starts.
  TPtr<TCommandScheduler> mpTicks;
};

// A Reset that waits in the LFO's own tick scheduler.
class TLfoDeviceResetAutomationCommand : public TCommand {
 public:
  TLfoDeviceResetAutomationCommand(TLfoMetaDspDevice* device, int32_t value)
      : mpDspDevice(device), mValue(value) {}
  void Execute() override;

 private:
  TLfoMetaDspDevice* mpDspDevice;
  int32_t mValue;
};

}  // namespace velmora
