/*
 * Turns played notes into values for a linked destination parameter, from the key in one device
 * and the velocity in the other. The models hold the source instrument and a minimum and maximum;
 * the shared audio side copies these into plain integers through OnMemberChanged. A note event is
 * first checked for activity and instrument, then scaled to 0 to 1 within the range, and finally
 * passed to Send, which maps it through the link and writes it at the event's delay.
 */
#include "devices/registry/meta/NoteTrackerDevices.h"

#include <algorithm>
#include <cmath>

#include "devices/registry/meta/InstrumentControlDevice.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

constexpr int kTrackerFlags = kMemberWritten | kMemberUndoable;

// 0 .. 1, anything not a number 0.
float ClampUnit(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

}  // namespace

// ---- models

TNoteTrackerDevice::TNoteTrackerDevice(const TString& name, const TString& shortName)
    : TMetaDevice(name, name, shortName, 1), mSrcInstrument(-1) {
  VELMORA_ADD_MEMBER(mSrcInstrument, kTrackerFlags);
  AddDestScalingParameter();
}

TNoteTrackerDevice::~TNoteTrackerDevice() = default;

// Kept out of the base constructor so that derived constructors can add their own settings first.
// The resulting order is source instrument, scaling, own settings, then these.
void TNoteTrackerDevice::AddLinkMembers() {
  AddDestTrackParameter();
  AddDestEffectParameter();
  AddDestParameterParameter();
  AddDestMinParameter();
  AddDestMaxParameter();
}

void TNoteTrackerDevice::ClearExternalLinks() {
  TMetaDevice::ClearExternalLinks();
  mSrcInstrument = -1;
}

// This and the next two handlers work alike: the index is recomputed for the edit and handed to
// InstrumentIndex::Follow together with the member.
void TNoteTrackerDevice::SamplesShifted(const TIndexRange& instruments, int delta) {
  InstrumentIndex::Follow(mSrcInstrument,
                          InstrumentIndex::Shifted(mSrcInstrument.Value(), instruments, delta));
}

void TNoteTrackerDevice::SampleRemoved(int instrument) {
  InstrumentIndex::Follow(mSrcInstrument,
                          InstrumentIndex::Removed(mSrcInstrument.Value(), instrument));
}

void TNoteTrackerDevice::SamplesSwapped(int instrumentA, int instrumentB) {
  InstrumentIndex::Follow(
      mSrcInstrument, InstrumentIndex::Swapped(mSrcInstrument.Value(), instrumentA, instrumentB));
}

void TKeyTrackingDevice::TModeNames::Names(TList<TString>& names) {
  // Same order as the values of TMode: 0, 1, 2.
  for (const char16_t* pName : {u"Clamp", u"Soft", u"Octave"}) {
    names.Append(TString(pName));
  }
}

TString TKeyTrackingDevice::ClassDisplayName() { return TString(u"*Key Tracker"); }

TKeyTrackingDevice::TKeyTrackingDevice()
    : TNoteTrackerDevice(ClassDisplayName(), TString(u"*Key")),
      mKeyTrackingMin(36),
      mKeyTrackingMax(72) {
  mKeyTrackingMode.SetEnumValue(kClamp);
  VELMORA_ADD_MEMBER(mKeyTrackingMode, kTrackerFlags);
  VELMORA_ADD_MEMBER(mKeyTrackingMin, kTrackerFlags);
  VELMORA_ADD_MEMBER(mKeyTrackingMax, kTrackerFlags);
  AddLinkMembers();
  UpdateShortName();
  UpdateElementName();
}

TKeyTrackingDevice::~TKeyTrackingDevice() = default;

void TKeyTrackingDevice::UpdateShortName() {
  SetShortName(TString(u"*KEY>") + Link(0).DestinationDescription());
}

TString TVelocityDevice::ClassDisplayName() { return TString(u"*Velocity Tracker"); }

TVelocityDevice::TVelocityDevice()
    : TNoteTrackerDevice(ClassDisplayName(), TString(u"*Velocity")),
      mVelocityMin(0),
      mVelocityMax(127) {
  VELMORA_ADD_MEMBER(mVelocityMin, kTrackerFlags);
  VELMORA_ADD_MEMBER(mVelocityMax, kTrackerFlags);
  AddLinkMembers();
  UpdateShortName();
  UpdateElementName();
}

TVelocityDevice::~TVelocityDevice() = default;

void TVelocityDevice::UpdateShortName() {
  SetShortName(TString(u"*VEL>") + Link(0).DestinationDescription());
}

// ---- audio sides

TNoteTrackerDspDevice::TNoteTrackerDspDevice(TNoteTrackerDevice* device,
                                             TObservableBaseType<int>& minimum,
                                             TObservableBaseType<int>& maximum)
    : TMetaDspDevice(device, 3), mpTracker(device), mMinimum(minimum), mMaximum(maximum) {
  // The two range members come in as references because each derived model has its own pair. They
  // belong to the observed device, so they must live as long as this object uses them.
  for (TObservable* pMember :
       std::initializer_list<TObservable*>{&device->mSrcInstrument, &minimum, &maximum}) {
    pMember->AddObserver(this, &TNoteTrackerDspDevice::OnMemberChanged);
  }
}

TNoteTrackerDspDevice::~TNoteTrackerDspDevice() = default;

// Tells the members apart by address and refreshes the matching copy, so the note handlers read
// plain integers instead of the model.
void TNoteTrackerDspDevice::OnMemberChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpTracker->mSrcInstrument) {
    mSrcInstrument = mpTracker->mSrcInstrument.Value();
  } else if (sender == &mMinimum) {
    mMin = mMinimum.Value();
  } else if (sender == &mMaximum) {
    mMax = mMaximum.Value();
  }
}

// Expects v already scaled to 0 to 1. The line delay is converted to frames, or to 0 without an
// engine, and the meter gets the same mapped value as the destination.
void TNoteTrackerDspDevice::Send(float v, int32_t lineDelay) {
  const float out = MapLinkOutput(v, Link(0));
  const int32_t frames = Engine() ? Engine()->LineFractionToFrames(lineDelay) : 0;
  SetDestinationValue(out, frames, 0);
  mpTracker->Link(0).SetOutputLevel(out);
}

TKeyTrackingDspDevice::TKeyTrackingDspDevice(TKeyTrackingDevice* device)
    : TNoteTrackerDspDevice(device, device->mKeyTrackingMin, device->mKeyTrackingMax),
      mpModel(device) {
  // The base class observes only the instrument and the range, so the mode needs its own observer.
  mpModel->mKeyTrackingMode.AddObserver(this, &TKeyTrackingDspDevice::OnModeChanged);
}

TKeyTrackingDspDevice::~TKeyTrackingDspDevice() = default;

void TKeyTrackingDspDevice::OnModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsValueDelivery(kind)) {
    mMode = mpModel->mKeyTrackingMode.Value();
  }
}

// Octave mode ignores the range and uses the position within the octave: note 61 gives 1 / 12, and
// the highest result is 11 / 12. The other modes scale within the range: with 36 to 72, note 54
// gives 18 / 36 = 0.5.
void TKeyTrackingDspDevice::NoteOn(int32_t instrument, int32_t note, int32_t /*velocity*/,
                                   int32_t delay) {
  if (!IsEffectivelyActive() || !Tracks(instrument)) {
    return;
  }
  float v = 0.0f;
  if (mMode == TKeyTrackingDevice::kOctave) {
    v = float(note % 12) * (1.0f / 12.0f);
  } else {
    constexpr float k = 1.0f / 119.0f;
    const float x = float(note) * k;
    const float lo = float(mMin) * k;
    const float width = float(mMax) * k - lo;
    // Soft mode drops notes outside the range, leaving destination and meters as they were. In
    // clamp mode, with 36 to 72, note 80 gives 1 and note 20 gives 0.
    if (mMode == TKeyTrackingDevice::kSoft && (note < mMin || note > mMax)) {
      return;
    }
    // Equal limits give 0 without dividing. With the minimum above the maximum the width is
    // negative, and the clamp brings the result to 0.
    v = width == 0.0f ? 0.0f : ClampUnit(std::max(x - lo, 0.0f) / width);
  }
  mpModel->Link(0).SetInputLevel(v);
  Send(v, delay);
}

TVelocityDspDevice::TVelocityDspDevice(TVelocityDevice* device)
    : TNoteTrackerDspDevice(device, device->mVelocityMin, device->mVelocityMax) {}

TVelocityDspDevice::~TVelocityDspDevice() = default;

void TVelocityDspDevice::NoteOn(int32_t instrument, int32_t /*note*/, int32_t velocity,
                                int32_t delay) {
  Track(instrument, velocity, delay);
}

void TVelocityDspDevice::NoteOff(int32_t instrument, int32_t velocity, int32_t delay) {
  // Without an engine the release velocity is tracked as well.
  if (!Engine() || Engine()->mPlaybackEngineVersion.Value() >= kEngineVersionReleaseVelocity) {
    Track(instrument, velocity, delay);
  }
}

// Shared by note-on and note-off. With a range of 32 to 96, velocity 64 gives 32 / 64 = 0.5.
void TVelocityDspDevice::Track(int32_t instrument, int32_t velocity, int32_t delay) {
  if (!IsEffectivelyActive() || !Tracks(instrument)) {
    return;
  }
  constexpr float k = 1.0f / 127.0f;
  const float x = float(velocity) * k;
  const float lo = float(mMin) * k;
  const float width = float(mMax) * k - lo;
  // The input meter shows the velocity before range scaling, and is set even when the range below
  // turns out empty.
  mpTracker->Link(0).SetInputLevel(x);
  // An empty or reversed range sends nothing, unlike the key tracker's clamp mode, which sends 0.
  if (!(width > 0.0f)) {
    return;
  }
  Send(ClampUnit(std::max(x - lo, 0.0f) / width), delay);
}

}  // namespace velmora
