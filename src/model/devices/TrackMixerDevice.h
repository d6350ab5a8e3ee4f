#pragma once

#include <atomic>
#include <cstdint>

#include "model/devices/FilterDevice.h"

namespace velmora {

// A track's volume: 0 .. +3 dB as a linear gain, resting at unity. Pattern
// values put unity gain at 192 (C0): below it they scale linearly down to
// silence at 0, above it up to +3 dB at 255.
class TTrackVolumeDeviceParameter : public TFilterDeviceParameter {
 public:
  TTrackVolumeDeviceParameter(const TString& name, const TRange<float>& range);

  int ToPatternValue(float value) const override;
  float FromPatternValue(int patternValue) const override;
};

// The fixed first device of every track's effect chain: the track's volume,
// panning and width, and a post volume and panning. One variant per track
// kind; the song makes the one its track needs.
class TTrackMixerDevice : public TEffectDevice {
 public:
  // Type name "TrackVolPan", shown as "Mixer".
  TTrackMixerDevice();
  ~TTrackMixerDevice() override;

  // The settings the older binary formats stored: panning, volume, width
  // and the owning track's state. Values read before the stream ends stay
  // set; a value that is no finite number, or a state the track does not
  // know, is not applied.
  void ReadLegacyChunk(TFile& file) override;

  TPtr<TFilterDeviceParameter> mpPanning;
  TPtr<TTrackVolumeDeviceParameter> mpVolume;
  // "Width", 0 .. 126.
  TPtr<TFilterDeviceParameter> mpSurround;
  TPtr<TFilterDeviceParameter> mpPostPanning;
  TPtr<TTrackVolumeDeviceParameter> mpPostVolume;
  TObservableBaseType<bool> mSmoothParameterChanges;

 protected:
  // For the variants: the type name, custom name "Mixer".
  explicit TTrackMixerDevice(const TString& typeName);

 private:
  // The state goes to the sequencer track above the chain.
  void SetOwnerTrackState(int state);
};

// The mixer of send tracks; saved under the element of the plain mixer.
class TSendTrackMixerDevice : public TTrackMixerDevice {
 public:
  TSendTrackMixerDevice();

 protected:
  explicit TSendTrackMixerDevice(const TString& typeName) : TTrackMixerDevice(typeName) {}
};

class TGroupTrackMixerDevice : public TSendTrackMixerDevice {
 public:
  TGroupTrackMixerDevice();
};

// The master track's mixer, "Mixer & Transport": the mixer, the song's
// tempo automation (BPM, lines per beat, ticks per line), the mastering
// switches and the peaks and clip state the master's meters show. The
// master's audio side reports the peaks from the Audio role while the GUI
// role reads and resets them: they are atomics, accessed relaxed.
class TMasterTrackMixerDevice : public TTrackMixerDevice {
 public:
  TMasterTrackMixerDevice();
  ~TMasterTrackMixerDevice() override;

  // While attached to a song, the tempo parameters are named after its
  // playback engine version.
  void AttachedToDocumentRoot(TDocumentRoot* root) override;
  void DetachedFromDocumentRoot(TDocumentRoot* formerRoot) override;

  TFilterDeviceParameter* BpmParameter() const { return mpBpmAutomator.Get(); }
  TFilterDeviceParameter* LpbParameter() const { return mpLpbAutomator.Get(); }
  TFilterDeviceParameter* TplParameter() const { return mpTplAutomator.Get(); }
  bool IsTempoParameter(const TFilterDeviceParameter* parameter) const;
  TObservableBaseType<bool>& SoftClippingObservable() { return mSoftClipping; }

  // ---- meters

  // Audio role, once per block: the peaks grow by the block's; a sample
  // beyond full scale (32768) holds the clip flag for half a second, which
  // blocks below it count down by their frames.
  void TrackPeaks(float leftPeak, float rightPeak, int sampleRate, int frames);
  void ResetClipIndicator();
  void ResetPeaks();
  float LeftPeak() const { return mLeftPeak.load(std::memory_order_relaxed); }
  float RightPeak() const { return mRightPeak.load(std::memory_order_relaxed); }
  bool IsClipping() const { return mClipped.load(std::memory_order_relaxed); }
  int32_t ClipHoldFrames() const { return mClipHoldCounter.load(std::memory_order_relaxed); }

  TObservableBaseType<bool> mAutoDcCorrection;
  TObservableBaseType<bool> mSoftClipping;
  TObservableBaseType<bool> mAutoGain;
  TPtr<TFilterDeviceParameter> mpBpmAutomator;
  TPtr<TFilterDeviceParameter> mpLpbAutomator;
  TPtr<TFilterDeviceParameter> mpTplAutomator;

 private:
  void AutoGainChanged(TObservable* sender, TNotificationKind kind);
  void EngineVersionChanged(TObservable* sender, TNotificationKind kind);
  void StopObservingEngineVersion();

  std::atomic<float> mLeftPeak{0.0f};
  std::atomic<float> mRightPeak{0.0f};
  std::atomic<int32_t> mClipHoldCounter{0};
  std::atomic<bool> mClipped{false};
  TWeakPtr<TObservable> mObservedEngineVersion;
};

}  // namespace velmora
