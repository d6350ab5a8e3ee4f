/*
 * Plays a container device: its sound and events go through an inner chain of devices, and its
 * macros drive parameters of those devices. Each macro and each of its mappings has a mirror here
 * that copies values from the model through observers, so sending a value reads the copies. A
 * macro's value change is sent at once, while an edited mapping is flagged and sent at the next
 * tick. The inner chain comes into being when the device is attached to an outer chain; before
 * that, processing and events do nothing. Pairs of model and DSP device are kept so that observers
 * can be taken off again after a device has left the chain.
 */
#include "devices/registry/meta/KovvelDspDevice.h"

#include "document/nodes/DocumentList.h"
#include "dsp/library/CurveTables.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// Mappings a macro holds without growing its list.
constexpr int32_t kMappingRoom = 16;

// Null while there are no player preferences, so callers have to check before observing the
// result.
TObservableBaseType<bool>* DelayCompensationPreference() {
  TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  return pPrefs ? &pPrefs->mPluginDelayCompensationIsOn : nullptr;
}

}  // namespace

// ---- mapping mirror

TKovvelDspDevice::TPlayerMapping::TPlayerMapping(TKovvelParameterMapping* mapping)
    : mpModel(mapping) {
  // One handler serves all five members and tells them apart by the sender's address, so a member
  // added here also needs a branch in OnMemberChanged.
  TObservable* const members[] = {&mapping->mDestDeviceIndex, &mapping->mDestParameterIndex,
                                  &mapping->mMin, &mapping->mMax, &mapping->mScaling};
  for (TObservable* pMember : members) {
    pMember->AddObserver(this, &TPlayerMapping::OnMemberChanged);
  }
}

TKovvelDspDevice::TPlayerMapping::~TPlayerMapping() = default;

void TKovvelDspDevice::TPlayerMapping::OnMemberChanged(TObservable* sender,
                                                       TNotificationKind kind) {
  // Every kind that counts as a value delivery refreshes the copy below, but just a real change
  // marks the mapping for sending.
  if (!IsValueDelivery(kind)) {
    return;
  }
  const TKovvelParameterMapping& model = *mpModel;
  if (sender == &model.mDestDeviceIndex) {
    mDestDevice = model.mDestDeviceIndex.Value();
  } else if (sender == &model.mDestParameterIndex) {
    mDestParameter = model.mDestParameterIndex.Value();
  } else if (sender == &model.mMin) {
    mMin = model.mMin.Value();
  } else if (sender == &model.mMax) {
    mMax = model.mMax.Value();
  } else if (sender == &model.mScaling) {
    mScaling = int32_t(model.mScaling.Value());
  }
  // Nothing is sent from here. TickStarted picks the flag up through SendChanged, so moving Min
  // and Max within the same tick costs one send with both new values.
  if (kind == kNotifyAfterChange) {
    mDirty = true;
  }
}

// ---- macro mirror

TKovvelDspDevice::TPlayerMacro::TPlayerMacro(TKovvelDspDevice* owner, TKovvelMacroParameter* macro)
    : mpOwner(owner), mpMacro(macro), mpMappings(new TMappingList()) {
  // Twice the present count, but at least 16: 3 mappings reserve 16 places, 10 mappings reserve
  // 20.
  mGivenRoom = std::max(kMappingRoom, 2 * macro->MappingCount());
  Mappings().Reserve(mGivenRoom);
  // The mirrors keep the model's order, because insertions and removals arrive later as bare
  // indices.
  for (int i = 0; i < macro->MappingCount(); ++i) {
    Mappings().Append(TPtr<TPlayerMapping>(new TPlayerMapping(macro->Mapping(i))));
  }
  // Insertions are observed twice: the direct delivery prepares the mirror and, if needed, a
  // larger list; the other delivery puts them to use.
  macro->MappingsInsertObservable().AddObserver(this, &TPlayerMacro::OnMappingInsertedDirect,
                                                kDeliverDirect);
  macro->MappingsInsertObservable().AddObserver(this, &TPlayerMacro::OnMappingInserted);
  macro->MappingsRemoveObservable().AddObserver(this, &TPlayerMacro::OnMappingRemoved);
  macro->AudioValueObservable().AddObserver(this, &TPlayerMacro::OnValueChanged);
}

TKovvelDspDevice::TPlayerMacro::~TPlayerMacro() = default;

// Keeps the macro's value on its 0 .. 100 scale, which SendMapping divides by 100. After a change
// all mappings are sent immediately, without waiting for a tick.
void TKovvelDspDevice::TPlayerMacro::OnValueChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  if (!DeliveredParameter(sender, kind, value)) {
    return;
  }
  mValue = value;
  if (kind == kNotifyAfterChange) {
    SendAll();
  }
}

void TKovvelDspDevice::TPlayerMacro::OnMappingInsertedDirect(TObservable* sender,
                                                             TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  // On the Audio role nothing is prepared; OnMappingInserted then finds no built mirror and makes
  // one itself.
  if (kind != kNotifyAfterChange || !pEvent || InThreadRole(kThreadRoleAudio)) {
    return;
  }
  // Built here, so that the Audio role only inserts it.
  const int32_t needed = mpMacro->MappingCount();
  // Compares with the room handed over so far, not with the list in use, which may not have been
  // swapped yet. With room for 16, the 17th mapping prepares a list for 34. The record grows only
  // if the handover took the list, so after a failure the next insertion tries again.
  if (needed > mGivenRoom) {
    const TPtr<TMappingList> pBigger(new TMappingList());
    pBigger->mItems.Reserve(2 * needed);
    if (mBiggerLists.Give(pBigger)) {
      mGivenRoom = 2 * needed;
    }
  }
  mBuiltMappings.Give(
      TPtr<TPlayerMapping>(new TPlayerMapping(static_cast<TKovvelParameterMapping*>(pEvent->Node()))));
}

// Empties the handover and moves the mirrors into each list that has more room than the current
// one. Mirrors keep their identity and order; just the references move.
void TKovvelDspDevice::TPlayerMacro::TakeBiggerList() {
  while (const TPtr<TMappingList> pBigger = mBiggerLists.Take([](const TMappingList&) { return true; })) {
    // Several lists can be waiting, and one that is no larger would gain nothing.
    if (pBigger->mItems.Capacity() <= Mappings().Capacity()) {
      continue;
    }
    for (TPtr<TPlayerMapping>& pMapping : Mappings()) {
      pBigger->mItems.Append(std::move(pMapping));
    }
    // The old list's last reference goes here; its deletion is handed to
    // the GUI role.
    mpMappings = pBigger;
  }
}

void TKovvelDspDevice::TPlayerMacro::OnMappingInserted(TObservable* sender,
                                                       TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  auto* pModel = static_cast<TKovvelParameterMapping*>(pEvent->Node());
  // Matched by model, not by order of arrival, so that a mirror built for another pending
  // insertion isn't taken by mistake.
  TPtr<TPlayerMapping> pMapping =
      mBuiltMappings.Take([pModel](const TPlayerMapping& built) { return built.Model() == pModel; });
  if (!pMapping) {
    // The Audio role made the change itself, or the handover was full.
    pMapping = new TPlayerMapping(pModel);
  }
  // The larger list has to be in place before the insertion, or the insertion itself might have to
  // grow the old one.
  TakeBiggerList();
  // An index past the end appends: index 5 in a list of 3 becomes 3.
  Mappings().Insert(pMapping, std::clamp(pEvent->Index(), 0, Mappings().Count()));
}

void TKovvelDspDevice::TPlayerMacro::OnMappingRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  // An index without a mirror is ignored.
  if (kind == kNotifyAfterChange && pEvent && pEvent->Index() >= 0 &&
      pEvent->Index() < Mappings().Count()) {
    Mappings().RemoveAt(pEvent->Index());
  }
}

// Computes one mapping's destination value and hands it to the inner device. Does nothing while
// the container is inactive or has no inner chain, or when the mapping's destination doesn't
// exist.
void TKovvelDspDevice::TPlayerMacro::SendMapping(int32_t index) {
  TPlayerDspDeviceChain* pInner = mpOwner->InnerChain();
  if (!mpOwner->IsEffectivelyActive() || !pInner || index < 0 || index >= Mappings().Count()) {
    return;
  }
  const TPlayerMapping& mapping = *Mappings()[index];
  // With a curve that leaves its input unchanged, a macro at 25 with Min 0.2 and Max 0.6 gives 0.2
  // + 0.25 * 0.4 = 0.3. With Min 0.8 and Max 0.2, a macro at 50 gives 0.5, and turning it up
  // lowers the destination.
  const float curve = ApplyScalingCurve(mValue / 100.0f, mapping.mScaling);
  float value = mapping.mMin + curve * (mapping.mMax - mapping.mMin);
  if (value > 1.0f) {
    value = 1.0f;
  }
  // Written as a negated comparison so that NaN, which fails every comparison, also ends up as 0.
  if (!(value >= 0.0f)) {
    value = 0.0f;
  }
  // A negative index means no destination. The parameter index has no upper check here; one that
  // is too high is expected to show as a null parameter below.
  if (mapping.mDestDevice < 0 || mapping.mDestDevice >= pInner->DeviceCount() ||
      mapping.mDestParameter < 0) {
    return;
  }
  TDspDevice* pDevice = pInner->Device(mapping.mDestDevice);
  TFilterDeviceParameter* pParameter = pDevice->ParameterAt(mapping.mDestParameter);
  if (!pParameter) {
    return;
  }
  TPlayerEngine* pEngine = mpOwner->Engine();
  // Outside the inner chain's own run, the change is passed with the outer chain's event offset,
  // or 0 without an outer chain, so that it lands at that frame.
  if (!pEngine || pEngine->SubChunkOffset() != -1) {
    const TPlayerDspDeviceChain* pOuter = mpOwner->Chain();
    pDevice->SetParameterNormalizedInFrames(mapping.mDestParameter, value,
                                            pOuter ? pOuter->EventOffset() : 0);
  } else {
    // The inner chain runs inside the container's processing: the value
    // takes effect from here.
    pParameter->SetNormalizedValue(value);
    // The call passes just the parameter, so the new value has to be stored in it first.
    pDevice->DeliverParameterChange(pParameter);
  }
}

// Leaves the dirty flags alone, so a mapping edited just before is sent once more at the next
// tick.
void TKovvelDspDevice::TPlayerMacro::SendAll() {
  for (int32_t i = 0; i < Mappings().Count(); ++i) {
    SendMapping(i);
  }
}

// Sends the mappings edited since the last tick.
void TKovvelDspDevice::TPlayerMacro::SendChanged() {
  for (int32_t i = 0; i < Mappings().Count(); ++i) {
    if (Mappings()[i]->mDirty) {
      SendMapping(i);
      // Cleared even if SendMapping returned early. For an inactive container that loses nothing,
      // since ActiveChanged sends all mappings on activation.
      Mappings()[i]->mDirty = false;
    }
  }
}

// ---- container

TKovvelDspDevice::TKovvelDspDevice(TKovvelDevice* device)
    : TDspDevice(device, 0),
      mpKovvel(device),
      mDelayCompensation(this, DelayCompensationPreference(), true) {
  mInnerDevices.Reserve(32);
  for (int i = 0; i < TKovvelDevice::kMacroCount; ++i) {
    // The macro mirrors exist before the inner chain does; until ChainAttached has made it,
    // SendMapping returns without sending.
    mPlayerMacros[i] = new TPlayerMacro(this, &device->Macro(i));
  }
  if (TObservableBaseType<bool>* pPreference = DelayCompensationPreference()) {
    // Shares the handler for moved devices, because switching compensation also changes nothing
    // but the inner time offsets.
    pPreference->AddObserver(this, &TKovvelDspDevice::OnInnerOrderChanged);
  }
}

// The pairs still hold references to their DSP devices, so the observers can be removed here
// before the pairs go.
TKovvelDspDevice::~TKovvelDspDevice() {
  for (const auto& inner : mInnerDevices) {
    if (inner.mSecond) {
      WatchInner(inner.mSecond.Get(), false);
    }
  }
}

// The macro mirrors observe parameters on the container's behalf, so they count as its own
// observers too.
bool TKovvelDspDevice::OwnsParameterObserver(const TObserver* observer) const {
  if (observer == this) {
    return true;
  }
  for (const TPtr<TPlayerMacro>& pMacro : mPlayerMacros) {
    if (observer == pMacro.Get()) {
      return true;
    }
  }
  return false;
}

void TKovvelDspDevice::ChainAttached(TPlayerDspDeviceChain* chain) {
  // A repeated attach must not build a second inner chain or add the observers twice.
  if (mpInnerChain) {
    return;
  }
  TKovvelFilterDeviceChain& model = mpKovvel->InnerChain();
  // Has to come before the registrations below, which look up each model device's DSP counterpart
  // among the inner devices.
  mpInnerChain = new TPlayerDspDeviceChain(chain->Song(), this, &model);
  model.DeviceInsertedObservable().AddObserver(this, &TKovvelDspDevice::OnInnerDeviceInserted);
  model.DeviceRemovedObservable().AddObserver(this, &TKovvelDspDevice::OnInnerDeviceRemoved);
  model.DeviceMovedObservable().AddObserver(this, &TKovvelDspDevice::OnInnerOrderChanged);
  // Devices already in the model send no insertion event, so they are registered by hand.
  for (int i = 0; i < model.DeviceCount(); ++i) {
    RegisterInnerDevice(model.Device(i));
  }
  SetAutoSuspend(false);
  UpdateInnerTimeOffsets();
}

// ---- inner devices

void TKovvelDspDevice::WatchInner(TDspDevice* device, bool watch) {
  // Adding and removing go through the same list of observables, which keeps the two in step.
  // Routing and links may be null for a device and are then skipped.
  const auto apply = [&](TObservable* observable,
                         void (TKovvelDspDevice::*handler)(TObservable*, TNotificationKind)) {
    if (!observable) {
      return;
    }
    if (watch) {
      observable->AddObserver(this, handler);
    } else {
      observable->RemoveObserver(this, handler);
    }
  };
  apply(device->SendRoutingObservable(), &TKovvelDspDevice::OnInnerRoutingChanged);
  apply(device->LinksObservable(), &TKovvelDspDevice::OnInnerLinksChanged);
  apply(&device->IoObservable(), &TKovvelDspDevice::OnInnerLatencyChanged);
}

void TKovvelDspDevice::RegisterInnerDevice(TFilterDevice* device) {
  TPtr<TDspDevice> pDsp;
  ForEachInner([&](TDspDevice& inner) {
    if (inner.Device() == device) {
      pDsp = &inner;
    }
  });
  // The pair is stored even when no DSP device was found; its second half then stays null, which
  // the destructor and UnregisterInnerDevice check for.
  mInnerDevices.Append({TPtr<TFilterDevice>(device), pDsp});
  if (pDsp) {
    WatchInner(pDsp.Get(), true);
  }
}

// Takes the DSP device from the stored pair instead of searching the inner chain, which may have
// dropped it by now.
void TKovvelDspDevice::UnregisterInnerDevice(TFilterDevice* device) {
  for (int32_t i = mInnerDevices.Count() - 1; i >= 0; --i) {
    if (mInnerDevices[i].mFirst.Get() == device) {
      if (mInnerDevices[i].mSecond) {
        WatchInner(mInnerDevices[i].mSecond.Get(), false);
      }
      mInnerDevices.RemoveAt(i);
      return;
    }
  }
}

// A changed set of devices can alter the container's routing, its destinations and its total
// latency, so the observers of all three are told before the offsets are laid out again.
void TKovvelDspDevice::InnerDevicesChanged() {
  mRoutingChanged.Notify(kNotifyAfterChange);
  mDestinationsChanged.Notify(kNotifyAfterChange);
  IoObservable().Notify(kNotifyAfterChange);
  UpdateInnerTimeOffsets();
}

void TKovvelDspDevice::OnInnerDeviceInserted(TObservable* sender, TNotificationKind kind) {
  if (const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender)) {
    if (kind == kNotifyAfterChange) {
      RegisterInnerDevice(static_cast<TFilterDevice*>(pEvent->Node()));
      InnerDevicesChanged();
    }
  }
}

void TKovvelDspDevice::OnInnerDeviceRemoved(TObservable* sender, TNotificationKind kind) {
  if (const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    if (kind == kNotifyAfterChange) {
      UnregisterInnerDevice(static_cast<TFilterDevice*>(pEvent->Node()));
      InnerDevicesChanged();
    }
  }
}

// A new order leaves the sum of latencies as it was, so no latency change is announced, but each
// device's own offset may differ.
void TKovvelDspDevice::OnInnerOrderChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateInnerTimeOffsets();
  }
}

void TKovvelDspDevice::OnInnerRoutingChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mRoutingChanged.Notify(kNotifyAfterChange);
  }
}

void TKovvelDspDevice::OnInnerLinksChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mDestinationsChanged.Notify(kNotifyAfterChange);
  }
}

void TKovvelDspDevice::OnInnerLatencyChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    IoObservable().Notify(kNotifyAfterChange);
  }
}

// Each device starts from the container's offset plus the latency of the devices before it. With a
// container offset of 10 and latencies of 64, 0 and 32, the offsets are 10, 74 and 74; without
// compensation all three get 10.
void TKovvelDspDevice::UpdateInnerTimeOffsets() {
  int32_t offset = TimeOffset();
  const bool compensate = mDelayCompensation.Value();
  ForEachInner([&](TDspDevice& device) {
    device.SetTimeOffset(offset);
    if (compensate) {
      offset += device.Latency();
    }
  });
}

// ---- what the engine asks

int32_t TKovvelDspDevice::DependencyCount() const {
  int32_t count = 0;
  // Counts each inner device and whatever it holds in turn: two devices, one of them reporting 3
  // dependencies and the other none, give 5.
  ForEachInner([&count](const TDspDevice& device) { count += 1 + device.DependencyCount(); });
  return count;
}

void TKovvelDspDevice::CollectSendTargets(TList<int32_t>& tracks) {
  ForEachInner([&tracks](TDspDevice& device) { device.CollectSendTargets(tracks); });
}

void TKovvelDspDevice::CollectDestinationDevices(TStackList<TDspDevice*>& devices,
                                                 TStackList<int32_t>& tracks) {
  ForEachInner([&](TDspDevice& device) { device.CollectDestinationDevices(devices, tracks); });
}

// The inner devices run one after another, so their latencies add up: 64, 0 and 32 give 96. The
// compensation preference plays no part in this sum.
int32_t TKovvelDspDevice::Latency() const {
  int32_t latency = 0;
  ForEachInner([&latency](const TDspDevice& device) { latency += device.Latency(); });
  return latency;
}

// ---- processing

void TKovvelDspDevice::Process(float* left, float* right, int32_t frames) {
  // The container counts as producing signal just when the inner chain reports that it did.
  // Without an inner chain the buffers stay as they came.
  if (mpInnerChain && mpInnerChain->Process(HasInput(), left, right, frames)) {
    MarkProducedSignal();
  }
}

void TKovvelDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  if (mpInnerChain) {
    mpInnerChain->ProcessBypassed(HasInput(), left, right, frames);
  }
}

void TKovvelDspDevice::ProcessIdle(float* left, float* right, int32_t frames) {
  if (mpInnerChain) {
    mpInnerChain->ProcessIdle(HasInput(), left, right, frames);
  }
}

// ---- events handed on

void TKovvelDspDevice::BroadcastInner(TDeviceBroadcast::TEvent event, double position) {
  if (mpInnerChain) {
    TDeviceBroadcast broadcast;
    broadcast.mEvent = event;
    broadcast.mPosition = position;
    mpInnerChain->Broadcast(broadcast);
  }
}

void TKovvelDspDevice::BlockSizeChanged(int32_t frames) {
  ForEachInner([frames](TDspDevice& device) { device.SetBlockSize(frames); });
}

void TKovvelDspDevice::SampleRateChanged(int32_t rate) {
  ForEachInner([rate](TDspDevice& device) { device.SetSampleRate(rate); });
}

void TKovvelDspDevice::TempoChanged(double bpm) {
  ForEachInner([bpm](TDspDevice& device) { device.TempoChanged(bpm); });
}

void TKovvelDspDevice::TimingChanged(int32_t linesPerBeat, int32_t ticksPerLine) {
  ForEachInner([&](TDspDevice& device) { device.TimingChanged(linesPerBeat, ticksPerLine); });
}

bool TKovvelDspDevice::Resumed() {
  ForEachInner([](TDspDevice& device) { device.Resume(); });
  return true;
}

void TKovvelDspDevice::Stopped() {
  ForEachInner([](TDspDevice& device) { device.StopProcessing(); });
}

// Macro changes made while the container was inactive were stored but not sent, so all mappings
// are sent on activation, before the inner devices learn of the new state.
void TKovvelDspDevice::ActiveChanged() {
  if (IsEffectivelyActive()) {
    for (const TPtr<TPlayerMacro>& pMacro : mPlayerMacros) {
      pMacro->SendAll();
    }
  }
  ForEachInner([](TDspDevice& device) { device.ActiveChanged(); });
}

void TKovvelDspDevice::Detached() {
  ForEachInner([](TDspDevice& device) { device.Detach(); });
}

void TKovvelDspDevice::LineStarted() { BroadcastInner(TDeviceBroadcast::kLineStarted); }

// The inner devices get the tick first, then the mappings edited since the previous one.
void TKovvelDspDevice::TickStarted() {
  BroadcastInner(TDeviceBroadcast::kTickStarted);
  for (const TPtr<TPlayerMacro>& pMacro : mPlayerMacros) {
    pMacro->SendChanged();
  }
}

void TKovvelDspDevice::PlaybackStarted(double position) {
  BroadcastInner(TDeviceBroadcast::kTransportStarted, position);
}

void TKovvelDspDevice::PlaybackStopped() { BroadcastInner(TDeviceBroadcast::kTransportStopped); }

void TKovvelDspDevice::PositionChanged(double position) {
  BroadcastInner(TDeviceBroadcast::kPositionChanged, position);
}

// Notes that arrive before the inner chain exists are dropped.
void TKovvelDspDevice::NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t delay) {
  if (mpInnerChain) {
    mpInnerChain->NoteOn(instrument, note, velocity, delay);
  }
}

void TKovvelDspDevice::NoteOff(int32_t instrument, int32_t velocity, int32_t delay) {
  if (mpInnerChain) {
    mpInnerChain->NoteOff(instrument, velocity, delay);
  }
}

}  // namespace velmora
