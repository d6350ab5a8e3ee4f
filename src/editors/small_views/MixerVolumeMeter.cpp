/*
 * Shows a two-bar level meter with held peaks for either a song track or a sample device chain.
 * While the view is shown in its tree it is registered as a user of the source's meter. Refresh
 * then polls the levels, turns them into pixel heights and invalidates just the strips that
 * changed, and Draw paints from the stored heights and flags. A mouse press has the source latch
 * its meter, or with a modifier key a whole group of sources.
 */
#include "editors/small_views/MixerVolumeMeter.h"

#include <algorithm>
#include <cstdlib>

#include "dsp/library/MeterLevels.h"
#include "foundation/math/Numeric.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/GuiEventTarget.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"

namespace velmora {

namespace {

// 2^-15: the engine's full scale of 32768 is amplitude 1.
constexpr float kMixerMeterScale = 1.0f / 32768.0f;

}  // namespace

TMixerVolumeMeter::TMixerVolumeMeter(TSequencerTrack* track, TObservableMeterMode* meterMode)
    : mpTrack(track) {
  ObserveMode(meterMode);
  // A mixer outside a song's tracks has no track: the meter stays dark.
  if (!track) return;
  // State and solo only select the background of the bars, so a change of either needs no more
  // than a redraw.
  track->StateObservable().AddObserver(this, &TMixerVolumeMeter::OnSourceChanged, kDeliverDirect);
  track->SoloedObservable().AddObserver(this, &TMixerVolumeMeter::OnSourceChanged, kDeliverDirect);
}

TMixerVolumeMeter::TMixerVolumeMeter(TSampleFilterDeviceChain* chain,
                                     TObservableMeterMode* meterMode)
    : mpChain(chain) {
  ObserveMode(meterMode);
}

// Without this the observables would call into a destroyed view, and the source would keep
// counting a meter user that is gone.
TMixerVolumeMeter::~TMixerVolumeMeter() {
  Unregister();
  if (mpTrack) {
    mpTrack->StateObservable().RemoveObserver(this, &TMixerVolumeMeter::OnSourceChanged);
    mpTrack->SoloedObservable().RemoveObserver(this, &TMixerVolumeMeter::OnSourceChanged);
  }
  if (TObservableMeterMode* observable = mMeterModeObservable.Get()) {
    observable->RemoveObserver(this, &TMixerVolumeMeter::OnMeterModeChanged);
  }
}

void TMixerVolumeMeter::ObserveMode(TObservableMeterMode* meterMode) {
  mMeterModeObservable = meterMode;
  if (meterMode) {
    // The present value is copied at once, as the observer hears only of later changes.
    mMeterMode = meterMode->EnumValue();
    meterMode->AddObserver(this, &TMixerVolumeMeter::OnMeterModeChanged, kDeliverDirect);
  }
}

// Maps an engine level to lit pixels within a bar of even height. In linear mode a level of 16384
// is amplitude 0.5, and a height of 101 is taken as 100, which gives 50. A mode that is neither
// linear nor in the decibel range keeps position 0 and lights nothing. The range check relies on
// the decibel modes being consecutive in the enum.
int32_t TMixerVolumeMeter::LevelToHeight(float level, TAudioTypes::TMeterMode mode,
                                         int32_t height) {
  const float amplitude = level * kMixerMeterScale;
  float position = 0.0f;
  if (mode == TAudioTypes::kMeterLinear) {
    position = amplitude;
  } else if (mode >= TAudioTypes::kMeter24Db && mode <= TAudioTypes::kMeter96Db) {
    position = MeterPositionForLevel(LinearToDb(amplitude), int32_t(mode));
  }
  // NaN and negative levels (never delivered, but a bad source must not
  // draw below the bar) light nothing.
  position = position > 0.0f ? std::min(position, 1.0f) : 0.0f;
  return int32_t(float(2 * (height / 2)) * position);
}

// Clipping outranks muting, so a clipping master shows its clip ramp even while muted.
TMixerVolumeMeter::TRamp TMixerVolumeMeter::CurrentRamp() const {
  if (mMasterClipped) return kRampClipped;
  return mMuted ? kRampMuted : kRampNormal;
}

void TMixerVolumeMeter::OnMeterModeChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (auto* observable = dynamic_cast<TObservableMeterMode*>(sender)) {
    // Only the mode is taken over here. The stored heights still follow the old scale until the
    // next Refresh converts the levels again.
    mMeterMode = observable->EnumValue();
    Invalidate();
  }
}

void TMixerVolumeMeter::OnSourceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

TTrackMeterReading ReadTrackMeter(const TSequencerTrack& track) {
  const TSequencerTrack::TMeterLevels read = track.MeterLevels();
  TTrackMeterReading reading{read.mPeakLeft, read.mPeakRight, read.mHoldLeft, read.mHoldRight,
                             read.mFlag != 0, false};
  // The master's clip state is its mixer's held flag, not the track's.
  if (track.Type() == TSequencerTrack::kMaster) {
    // The master's mixer is looked for as device 0. Without a chain, without devices or with
    // another type in that place, the clip state reads false.
    const TTrackFilterDeviceChain* chain = track.TrackDeviceChain();
    const auto* mixer = chain && chain->DeviceCount() > 0
                            ? dynamic_cast<const TMasterTrackMixerDevice*>(chain->Device(0))
                            : nullptr;
    reading.mMasterClipped = mixer && mixer->IsClipping();
  }
  return reading;
}

// Brings both kinds of source into one form, so that Refresh need not tell tracks from chains.
TTrackMeterReading TMixerVolumeMeter::ReadLevels() const {
  if (mpTrack) return ReadTrackMeter(*mpTrack);
  TTrackMeterReading levels;
  if (mpChain) {
    const TSampleFilterDeviceChain::TMeterLevels read = mpChain->ReadMeterLevels();
    levels = {read.mLeft, read.mRight, read.mHeldLeft, read.mHeldRight, read.mStatus != 0, false};
  }
  return levels;
}

void TMixerVolumeMeter::Refresh() {
  // The source is read only while this view is registered as a user of its meter.
  if (!HasSize() || !mRegistered || mMeterMode == TAudioTypes::kMeterDisabled) return;
  const TTrackMeterReading levels = ReadLevels();
  // The clip and mute flags select the ramp of the entire lit part, so a change redraws the whole
  // view, while a change of height below touches only a strip.
  if (levels.mMasterClipped != mMasterClipped) {
    mMasterClipped = levels.mMasterClipped;
    Invalidate();
  }
  if (levels.mMuted != mMuted) {
    mMuted = levels.mMuted;
    Invalidate();
  }
  const int32_t h = Height();
  UpdateLevel(LeftBarX(), mLeftLevel, LevelToHeight(levels.mLeft, mMeterMode, h));
  UpdateLevel(RightBarX(), mRightLevel, LevelToHeight(levels.mRight, mMeterMode, h));
  UpdatePeak(LeftBarX(), mLeftPeak, LevelToHeight(levels.mLeftPeak, mMeterMode, h));
  UpdatePeak(RightBarX(), mRightPeak, LevelToHeight(levels.mRightPeak, mMeterMode, h));
}

// Invalidates the rows between the old and new height plus two above them. In a view 100 high,
// going from 40 to 60 gives a rectangle from row 38 that is 22 high, down to row 59. Both heights
// are needed for it, so stored is overwritten last.
void TMixerVolumeMeter::UpdateLevel(int32_t barX, int32_t& stored, int32_t height) {
  if (height == stored) return;
  InvalidateRect(TRect{barX, Height() - std::max(stored, height) - 2, Width() / 2,
                       std::abs(stored - height) + 2});
  stored = height;
}

// The old and the new place of the line are invalidated separately, which spares the rows between
// them. The rectangle must match the peak line in DrawBar: for height 60 of 100 it covers rows 38
// and 39. The first call has to come before stored changes, or the old line would stay on screen.
void TMixerVolumeMeter::UpdatePeak(int32_t barX, int32_t& stored, int32_t height) {
  if (height == stored) return;
  InvalidateRect(TRect{barX, Height() - stored - 2, Width() / 2, 2});
  stored = height;
  InvalidateRect(TRect{barX, Height() - stored - 2, Width() / 2, 2});
}

// A soloed track keeps the normal background whatever its state, and a sample chain is never
// dimmed.
bool TMixerVolumeMeter::DrawsDimmedBackground() const {
  return mpTrack && !mpTrack->IsSoloed() && mpTrack->State() != TSequencerTrackTypes::kActive;
}

void TMixerVolumeMeter::Draw(TSurface& surface) {
  if (!HasSize() || mMeterMode == TAudioTypes::kMeterDisabled) return;
  DrawBar(surface, LeftBarX(), mLeftLevel, mLeftPeak);
  DrawBar(surface, RightBarX(), mRightLevel, mRightPeak);
}

void TMixerVolumeMeter::DrawBar(TSurface& surface, int32_t barX, int32_t level,
                                int32_t peak) const {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TPoint origin = AbsoluteOrigin();
  const int32_t x = origin.mX + barX;
  const int32_t w = Width() / 2;
  const int32_t h = Height();
  const int32_t lit = LitHeight(level);
  // The ramp spans the whole bar; the lit part shows its lower stretch.
  const TRect saved = surface.ClipRect();
  // Cutting with the clip already set keeps the bar inside the area the caller allows. That clip
  // is restored before the background and the peak line are drawn, since both lie above the lit
  // part.
  const TRect litClip = IntersectRects(saved, TRect{x, origin.mY + h - lit, w, lit});
  if (!litClip.IsEmpty()) {
    surface.SetClipRect(litClip);
    skin->DrawVMeterBar(surface, TRect{x, origin.mY, w, h}, mRamps[CurrentRamp()]);
    surface.SetClipRect(saved);
  }
  if (h - lit > 0) {
    const TRect unlit{x, origin.mY, w, h - lit};
    DrawsDimmedBackground() ? skin->DrawLightVMeterBack(surface, unlit)
                            : skin->DrawVMeterBack(surface, unlit);
  }
  // A peak below two pixels is not drawn, so a silent meter shows no line along its bottom.
  if (peak >= 2) {
    surface.FillRect(TRect{x, origin.mY + h - peak - 2, w, 2},
                     VuThemeColor(TSkinColors::kVuMeterPeak), 1.0f);
  }
}

bool TMixerVolumeMeter::OnMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  // Any one of the three modifiers widens the press to every track of the song, or to every sample
  // chain of the same owner. If no song or owner is found, only the meter's own source is latched.
  const bool all = (flags & (kMouseFlagShift | kMouseFlagControl | kMouseFlagAlt)) != 0;
  if (mpTrack) {
    TSongAccess* song = all ? TSongAccess::Of(mpTrack.Get()) : nullptr;
    if (!song) {
      mpTrack->LatchMeterPeaks();
      return true;
    }
    for (int i = 0; i < song->TrackCount(); ++i) {
      if (TSequencerTrack* track = song->SequencerTrack(i)) track->LatchMeterPeaks();
    }
    return true;
  }
  if (!mpChain) return true;
  const TEffectChainOwner* owner = all ? TEffectChainOwner::Of(mpChain.Get()) : nullptr;
  if (!owner) {
    mpChain->LatchMeterLevels();
    return true;
  }
  for (int i = 0; i < owner->DeviceChainCount(); ++i) {
    // The owner may hold chains of other types, which the cast filters out.
    if (auto* chain = dynamic_cast<TSampleFilterDeviceChain*>(owner->DeviceChain(i))) {
      chain->LatchMeterLevels();
    }
  }
  return true;
}

void TMixerVolumeMeter::UpdateRegistration() {
  if (!IsShownInTree()) {
    Unregister();
    return;
  }
  // Being added and being shown can both lead here, so the flag makes sure the source counts this
  // view once. Without a source the flag stays false, which also keeps Refresh idle.
  if (mRegistered || (!mpTrack && !mpChain)) return;
  mRegistered = true;
  mpTrack ? mpTrack->BeginMeterUpdate() : mpChain->AddMeterUser();
}

// Hiding, removal and destruction may follow one another; the flag lets only the first of them
// give the registration back.
void TMixerVolumeMeter::Unregister() {
  if (!mRegistered) return;
  mRegistered = false;
  mpTrack ? mpTrack->EndMeterUpdate() : mpChain->RemoveMeterUser();
}

void TMixerVolumeMeter::OnAddedToParent() { UpdateRegistration(); }

void TMixerVolumeMeter::OnShowStateChanged() { UpdateRegistration(); }

// A meter taken out of its tree reads nothing until it is placed again.
void TMixerVolumeMeter::OnRemovedFromParent() { Unregister(); }

// Builds one ramp for each state that CurrentRamp can return, for the present height, so it has to
// run again on each resize. Without a skin or a size the earlier ramps are kept.
void TMixerVolumeMeter::RebuildMeterRamps() {
  const TSkin* skin = TSkin::Instance();
  if (!skin || !HasSize()) return;
  skin->BuildMeterRamp(mRamps[kRampNormal], TSkin::kMeterRampLevel, Height());
  skin->BuildMeterRamp(mRamps[kRampMuted], TSkin::kMeterRampPlain, Height());
  skin->BuildMeterRamp(mRamps[kRampClipped], TSkin::kMeterRampClip, Height());
}

void TMixerVolumeMeter::OnResized() { RebuildMeterRamps(); }

}  // namespace velmora
