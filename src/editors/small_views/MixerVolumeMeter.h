#pragma once

#include <cstdint>

#include "editors/envelopes_presets/AudioMeterView.h"
#include "gui/skins/Skin.h"
#include "gui/views/View.h"

namespace velmora {

class TSampleFilterDeviceChain;
class TSequencerTrack;

// What a meter shows of a track: the levels and held peaks the engine
// wrote (32768 = 0 dB), its muted flag and, on the master, the master
// mixer's clip flag. GUI role.
struct TTrackMeterReading {
  float mLeft = 0.0f;
  float mRight = 0.0f;
  float mLeftPeak = 0.0f;
  float mRightPeak = 0.0f;
  bool mMuted = false;
  bool mMasterClipped = false;
};
TTrackMeterReading ReadTrackMeter(const TSequencerTrack& track);

// The stereo bar meter of one track or one sample effect chain: two bars
// with a held-peak marker each, coloured muted or, on the master track,
// clipped. It polls the levels the engine writes into the source once per
// paint pass and invalidates only the strips that moved; the falling of
// levels and peaks is the engine's. While the meter and its ancestors are
// shown it counts as a reader of its source, so that the engine measures
// only what someone looks at. GUI role.
class TMixerVolumeMeter : public TView {
 public:
  enum TRamp : int32_t { kRampNormal = 0, kRampMuted = 1, kRampClipped = 2, kNumRamps = 3 };

  // `meterMode` is the mode preference; without one the meter stays at
  // -48 dB.
  TMixerVolumeMeter(TSequencerTrack* track, TObservableMeterMode* meterMode);
  TMixerVolumeMeter(TSampleFilterDeviceChain* chain, TObservableMeterMode* meterMode);
  ~TMixerVolumeMeter() override;

  // Bar heights in pixels for a level in the engine's sample scale (32768 =
  // 0 dB) on a meter of `height` pixels: an even full scale, truncated.
  static int32_t LevelToHeight(float level, TAudioTypes::TMeterMode mode, int32_t height);

  // Each in view coordinates; both bars are Width() / 2 wide.
  int32_t LeftBarX() const { return -1; }
  int32_t RightBarX() const { return LeftBarX() + Width() / 2 + 2; }
  int32_t LeftLitHeight() const { return LitHeight(mLeftLevel); }
  int32_t RightLitHeight() const { return LitHeight(mRightLevel); }

  int32_t LeftLevelHeight() const { return mLeftLevel; }
  int32_t RightLevelHeight() const { return mRightLevel; }
  int32_t LeftPeakHeight() const { return mLeftPeak; }
  int32_t RightPeakHeight() const { return mRightPeak; }
  bool IsMuted() const { return mMuted; }
  bool IsMasterClipped() const { return mMasterClipped; }
  bool IsRegistered() const { return mRegistered; }
  TAudioTypes::TMeterMode MeterMode() const { return mMeterMode; }
  TRamp CurrentRamp() const;

  // Any modifier latches the peaks of every track of the song or every
  // chain of the instrument; a plain click only the own source's.
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void Refresh() override;
  void OnAddedToParent() override;
  void OnResized() override;
  void OnShowStateChanged() override;
  void OnRemovedFromParent() override;

 private:
  static int32_t LitHeight(int32_t level) { return ((level + 1) / 2) * 2; }
  void ObserveMode(TObservableMeterMode* meterMode);
  void OnMeterModeChanged(TObservable* sender, TNotificationKind kind);
  void OnSourceChanged(TObservable* sender, TNotificationKind kind);
  TTrackMeterReading ReadLevels() const;
  void UpdateRegistration();
  void Unregister();
  void RebuildMeterRamps();
  void UpdateLevel(int32_t barX, int32_t& stored, int32_t height);
  void UpdatePeak(int32_t barX, int32_t& stored, int32_t height);
  bool DrawsDimmedBackground() const;
  void DrawBar(TSurface& surface, int32_t barX, int32_t level, int32_t peak) const;

  int32_t mLeftLevel = 0;
  int32_t mLeftPeak = 0;
  int32_t mRightLevel = 0;
  int32_t mRightPeak = 0;
  bool mMuted = false;
  bool mMasterClipped = false;
  TAudioTypes::TMeterMode mMeterMode = TAudioTypes::kMeter48Db;
  TSkin::TMeterRamp mRamps[kNumRamps];
  bool mRegistered = false;
  TPtr<TSequencerTrack> mpTrack;
  TPtr<TSampleFilterDeviceChain> mpChain;
  TWeakPtr<TObservableMeterMode> mMeterModeObservable;
};

}  // namespace velmora
