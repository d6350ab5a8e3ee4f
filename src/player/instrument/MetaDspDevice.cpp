/*
 * Lets a device drive parameters of other devices through the links of its model. Observers copy
 * each link's selectors, range and scaling into mLinks, and the writing side takes them from
 * there. SendLinkValue maps an input, then SetDestinationValue resolves the link through
 * DestinationChain and DestinationDspDevice and either sets the parameter directly or has
 * WriteAtFrame queue a command. CollectDestinationDevices resolves links the same way, so planning
 * and writing agree on the targets. Both sides share mBusyCount: a link being changed or written
 * takes no further value.
 */
#include "player/instrument/MetaDspDevice.h"

#include <cmath>

#include "dsp/library/CurveTables.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"
#include "player/instrument/SampleDspDeviceChain.h"

namespace velmora {

namespace {

// The instrument's effect chains around a sample chain; null otherwise.
TPlayerSampleDspPdcEngine* SampleChainsOf(const TPlayerDspDeviceChain* chain) {
  return chain && chain->IsSampleChain()
             ? static_cast<const TPlayerSampleDspDeviceChain*>(chain)->PdcEngine()
             : nullptr;
}

bool Contains(const TStackList<TDspDevice*>& devices, const TDspDevice* device) {
  for (const TDspDevice* pListed : devices) {
    if (pListed == device) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The curve position is blended between minimum and maximum, so a reversed range needs no special
// case: minimum 0.8, maximum 0.2 and a curve value of 0.25 give 0.8 + 0.25 * -0.6 = 0.65.
float MapLinkOutput(float input, const TMetaDspDevice::TDestLink& link) {
  const float curve = ApplyScalingCurve(input, link.mDestScaling);
  const float out = link.mDestMin + curve * (link.mDestMax - link.mDestMin);
  if (out > 1.0f) {
    return 1.0f;
  }
  // A NaN fails both this comparison and the one above and so ends up as 0; testing for out < 0
  // instead would let it through.
  return out >= 0.0f ? out : 0.0f;
}

TMetaDspDevice::TMetaDspDevice(TMetaDevice* device, int32_t gateMode)
    : TDspDevice(device, gateMode), mpMetaModel(device) {
  if (!device) {
    return;
  }
  // Sized before the observers attach, because both handlers loop over mLinks and would find no
  // link to update in an empty array.
  mLinks.SetSize(device->LinkCount());
  for (int32_t i = 0; i < device->LinkCount(); ++i) {
    TMetaDeviceLink& link = device->Link(i);
    link.DestinationChangedBang().AddObserver(this, &TMetaDspDevice::OnLinkBusyChanged);
    for (TFilterDeviceParameter* pParameter :
         {&link.TrackParameter(), &link.EffectParameter(), &link.ParameterParameter(),
          &link.MinParameter(), &link.MaxParameter()}) {
      pParameter->AudioValueObservable().AddObserver(this, &TMetaDspDevice::OnLinkParameterChanged);
    }
    link.ScalingObservable().AddObserver(this, &TMetaDspDevice::OnLinkParameterChanged);
  }
}

TMetaDspDevice::~TMetaDspDevice() = default;

// Scalings without a case of their own share the exponent 0.1. MapLinkOutput works from
// mDestScaling, not from this exponent.
float TMetaDspDevice::CurveExponentOf(int32_t scaling) {
  switch (scaling) {
    case TAudioTypes::kSignalScalingLogSlow: return 0.2f;
    case TAudioTypes::kSignalScalingLinear: return -1.0f;
    case TAudioTypes::kSignalScalingExpSlow: return 1.0f;
    case TAudioTypes::kSignalScalingExpFast: return 2.0f;
    default: return 0.1f;
  }
}

// ---- link mirrors

void TMetaDspDevice::OnLinkBusyChanged(TObservable* sender, TNotificationKind kind) {
  // Before and after notifications must come in pairs: one raises the count and the other lowers
  // it, so nested changes keep the link blocked until the last one ends.
  for (int32_t i = 0; i < mLinks.Size(); ++i) {
    if (sender != &mpMetaModel->Link(i).DestinationChangedBang()) {
      continue;
    }
    if (kind == kNotifyBeforeChange) {
      mLinks[i].mBusyCount.fetch_add(1);
    } else if (kind == kNotifyAfterChange) {
      mLinks[i].mBusyCount.fetch_sub(1);
    }
  }
}

// One handler serves all links and finds the changed field by comparing the sender's address. An
// attach notification only fills the mirror; the hooks and mDestinationsChanged are kept for real
// changes.
void TMetaDspDevice::OnLinkParameterChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  const bool changed = kind == kNotifyAfterChange;
  for (int32_t i = 0; i < mLinks.Size(); ++i) {
    TMetaDeviceLink& model = mpMetaModel->Link(i);
    TDestLink& link = mLinks[i];
    const auto valueOf = [](TFilterDeviceParameter& parameter) {
      return parameter.AudioValueObservable().LoadValue();
    };
    if (sender == &model.TrackParameter().AudioValueObservable()) {
      link.mDestTrack = TFilterDeviceParameter::IndexOfValue(valueOf(model.TrackParameter()));
      if (changed) {
        // The hook runs before the bang, so the device has already reacted when the observers of
        // LinksObservable hear of it. Minimum, maximum and scaling fire no bang, as they leave the
        // destination itself unchanged.
        DestTrackChanged(i);
        mDestinationsChanged.Notify(kNotifyAfterChange);
      }
    } else if (sender == &model.EffectParameter().AudioValueObservable()) {
      link.mDestEffect = TFilterDeviceParameter::IndexOfValue(valueOf(model.EffectParameter()));
      if (changed) {
        DestEffectChanged(i);
        mDestinationsChanged.Notify(kNotifyAfterChange);
      }
    } else if (sender == &model.ParameterParameter().AudioValueObservable()) {
      link.mDestParameter =
          TFilterDeviceParameter::IndexOfValue(valueOf(model.ParameterParameter()));
      if (changed) {
        DestParameterChanged(i);
        mDestinationsChanged.Notify(kNotifyAfterChange);
      }
    } else if (sender == &model.MinParameter().AudioValueObservable()) {
      link.mDestMin = valueOf(model.MinParameter());
      if (changed) {
        DestMinChanged(i);
      }
    } else if (sender == &model.MaxParameter().AudioValueObservable()) {
      link.mDestMax = valueOf(model.MaxParameter());
      if (changed) {
        DestMaxChanged(i);
      }
    } else if (sender == &model.ScalingObservable()) {
      link.mDestScaling = int32_t(model.ScalingObservable().Value());
      link.mCurveExponent = CurveExponentOf(link.mDestScaling);
      if (changed) {
        DestScalingChanged(i);
      }
    } else {
      continue;
    }
    return;
  }
}

// ---- destinations

bool TMetaDspDevice::DestinationsMustFollow() const {
  return mpMetaModel && mpMetaModel->OnlyDownstreamDestinations();
}

bool TMetaDspDevice::IsLinkParameter(const TFilterDeviceParameter* parameter) const {
  return mpMetaModel && mpMetaModel->OwnsParameter(parameter, false);
}

int32_t TMetaDspDevice::OwnChainIndex() const {
  const TPlayerDspDeviceChain* pChain = Chain();
  if (!pChain || pChain->ContainerDevice()) {
    return -1;
  }
  if (pChain->RootTrack() >= 0) {
    return pChain->RootTrack();
  }
  return SampleChainsOf(pChain) ? static_cast<const TPlayerSampleDspDeviceChain*>(pChain)->Index()
                                : -1;
}

// The result -1 cannot be mistaken for a value, since MapLinkOutput stays within 0 to 1. A mapped
// value is returned even if SetDestinationValue then skips the write, for example because the link
// is busy.
float TMetaDspDevice::SendLinkValue(float input, int32_t link) {
  if (!IsEffectivelyActive() || link < 0 || link >= mLinks.Size()) {
    return -1.0f;
  }
  const float out = MapLinkOutput(input, mLinks[link]);
  SetDestinationValue(out, ChainChangeDelay(), link);
  return out;
}

int32_t TMetaDspDevice::ChainChangeDelay() const { return Chain() ? Chain()->EventOffset() : 0; }

TPlayerDspDeviceChain* TMetaDspDevice::DestinationChain(int32_t link) const {
  TPlayerDspDeviceChain* pOwn = Chain();
  if (link < 0 || link >= mLinks.Size() || !pOwn) {
    return nullptr;
  }
  const int32_t track = mLinks[link].mDestTrack;
  // Inside a container device the track selector is not consulted: the link stays within the
  // container's own chain.
  if (track == -1 || pOwn->ContainerDevice()) {
    return pOwn;
  }
  const bool follow = DestinationsMustFollow();
  if (pOwn->RootTrack() >= 0) {
    TPlayerDspChainSong* pSong = pOwn->Song();
    // When destinations must follow, a device on track 3 reaches tracks 3 and up, while a link to
    // track 2 resolves to nothing.
    if (pSong && track >= 0 && track < pSong->TrackCount() &&
        (!follow || track >= pOwn->RootTrack())) {
      return pSong->TrackChain(track);
    }
    return nullptr;
  }
  if (TPlayerSampleDspPdcEngine* pChains = SampleChainsOf(pOwn)) {
    if (track >= 0 && track < pChains->ChainCount() && (!follow || track >= OwnChainIndex())) {
      return pChains->Chain(track);
    }
  }
  return nullptr;
}

TDspDevice* TMetaDspDevice::DestinationDspDevice(int32_t link) const {
  TPlayerDspDeviceChain* pChain = DestinationChain(link);
  if (!pChain) {
    return nullptr;
  }
  const int32_t effect = mLinks[link].mDestEffect;
  if (effect < 0 || effect >= pChain->DeviceCount()) {
    return nullptr;
  }
  TDspDevice* pDevice = pChain->Device(effect);
  if (!DestinationsMustFollow()) {
    return pDevice;
  }
  const int32_t own = OwnChainIndex();
  const int32_t position = Chain() ? Chain()->IndexOfDevice(this) : -1;
  const int32_t track = mLinks[link].mDestTrack;
  // In the own chain the effect must not come before this device. The device itself passes;
  // SetDestinationValue then keeps it from writing its own link selectors.
  if (track == -1 || track == own) {
    return effect >= position ? pDevice : nullptr;
  }
  return track > own ? pDevice : nullptr;
}

// ---- writing

void TMetaDspDevice::SetDestinationValue(float value, int32_t delayFrames, int32_t link) {
  if (!IsEffectivelyActive() || link < 0 || link >= mLinks.Size()) {
    return;
  }
  TDestLink& record = mLinks[link];
  // This also ends feedback: a write that leads back to the same link while it is still in
  // progress returns here.
  if (record.mBusyCount.load() != 0) {
    return;
  }
  record.mBusyCount.fetch_add(1);
  if (!std::isfinite(value)) {
    value = 0.0f;
  }
  TDspDevice* pDevice = DestinationDspDevice(link);
  const int32_t parameter = record.mDestParameter;
  TFilterDeviceParameter* pParameter = pDevice ? pDevice->ParameterAt(parameter) : nullptr;
  if (pParameter && !(pDevice == this && IsLinkParameter(pParameter))) {
    TPlayerEngine* pEngine = Engine();
    // The direct route takes delayFrames as it is. The command route ignores it and computes a
    // frame from the sub-block offset and the difference of the two time offsets: 64 + 10 - 30
    // gives 44, and a negative sum becomes 0. Chain() is set here, because no destination resolves
    // without it.
    if (!ChangesAtLineStart(pDevice, pParameter) && (!pEngine || pEngine->SubChunkOffset() != -1)) {
      pDevice->SetParameterNormalizedInFrames(parameter, value, delayFrames);
    } else {
      WriteAtFrame(pDevice, parameter, value,
                   std::max(0, Chain()->SubBlockOffset() + pDevice->TimeOffset() - TimeOffset()));
    }
  }
  record.mBusyCount.fetch_sub(1);
}

bool TMetaDspDevice::ChangesAtLineStart(const TDspDevice* device,
                                        const TFilterDeviceParameter* parameter) {
  // The cast gives null for any device model other than the master's mixer, so parameters
  // elsewhere never wait for a line.
  const auto* pMaster = dynamic_cast<const TMasterTrackMixerDevice*>(device->Device());
  return pMaster && pMaster->IsTempoParameter(parameter);
}

void TMetaDspDevice::WriteAtFrame(TDspDevice* device, int32_t parameter, float value,
                                  int32_t frames) {
  TPtr<TCommand> pCommand(new TMetaDeviceAudioTimeAutomationCommand(device, parameter, value));
  if (!pCommand) {
    return;
  }
  // On this branch the frame count is unused, and without an engine nothing is queued.
  if (ChangesAtLineStart(device, device->ParameterAt(parameter))) {
    // Song timing changes only where a line starts.
    if (TPlayerEngine* pEngine = Engine()) {
      pEngine->QueueLineCommand(pCommand.Get());
    }
  } else {
    device->ScheduleCommand(pCommand.Get(), frames);
  }
}

void TMetaDeviceAudioTimeAutomationCommand::Execute() {
  // Chain and parameter are looked up when the command runs, not when it was made, so a device
  // taken out of its chain in between is left untouched.
  if (mpDspDevice->Chain()) {
    if (TFilterDeviceParameter* pParameter = mpDspDevice->ParameterAt(mParameter)) {
      pParameter->SetNormalizedValue(mValue);
    }
  }
}

// ---- planning

void TMetaDspDevice::CollectDestinationDevices(TStackList<TDspDevice*>& devices,
                                               TStackList<int32_t>& tracks) {
  // Without the downstream restriction, the caller must have listed this device already, or
  // nothing is collected. The recursion below meets this by appending a device before descending
  // into it.
  if (!DestinationsMustFollow() && !Contains(devices, this)) {
    return;
  }
  for (int32_t i = 0; i < mLinks.Size(); ++i) {
    TDspDevice* pDevice = DestinationDspDevice(i);
    if (!pDevice || !pDevice->ParameterAt(mLinks[i].mDestParameter)) {
      continue;
    }
    // A destination device was found, so its chain is not null here. Chains without a root track
    // add neither a track nor a device.
    const int32_t owner = DestinationChain(i)->RootTrack();
    if (owner < 0) {
      continue;
    }
    bool listed = false;
    for (const int32_t track : tracks) {
      listed = listed || track == owner;
    }
    if (!listed) {
      tracks.Append(owner);
    }
    // Listing before descending ends cycles. If A on track 1 drives B on track 2 and B drives A,
    // starting with A listed gives tracks 2 and 1, and the walk stops at A.
    if (!Contains(devices, pDevice)) {
      devices.Append(pDevice);
      pDevice->CollectDestinationDevices(devices, tracks);
    }
  }
}

}  // namespace velmora
