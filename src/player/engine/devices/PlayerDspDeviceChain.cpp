/*
 * Keeps the audio devices of one chain in step with the model's device list and runs them block by
 * block. The constructor makes a device for each model device. Later insert, remove and swap
 * notifications edit the list, and each edit rebuilds the gate table, asks for new delay
 * compensation and then informs the song. A processing pass walks that table in order and hands a
 * signal flag from device to device, which the gates use to decide who runs. A pass without input
 * in which nothing ran may put the chain to sleep, until input arrives, a command is scheduled or
 * the table is rebuilt.
 */
#include "player/engine/devices/PlayerDspDeviceChain.h"

#include <algorithm>

#include "audio_io/BufferOperations.h"
#include "document/nodes/DocumentList.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace {

// Room the lists keep so that inserting in the Audio role rarely grows
// them.
constexpr int kDeviceRoom = 32;

}  // namespace

// ---- the song's defaults: the instance's engine

int32_t TPlayerDspChainSong::OutputPairCount() const {
  TPlayerEngine* pEngine = TPlayerEngine::Instance();
  return pEngine ? pEngine->NumOutputPairs() : 0;
}

void TPlayerDspChainSong::MixIntoOutputPair(int32_t pair, const float* left, const float* right,
                                            int32_t frames, float gain) {
  TPlayerEngine* pEngine = TPlayerEngine::Instance();
  // The range check has to come before the lock below, because the lock itself is looked up by
  // pair number.
  if (!pEngine || pair < 0 || pair >= pEngine->NumOutputPairs()) {
    return;
  }
  // Held until the method returns. The loop reads, adds and writes back each sample, so two chains
  // mixing into one pair at once would otherwise lose each other's samples.
  TScopedAudioSpinLock lock(pEngine->OutputLock(pair));
  float* pLeft = pEngine->OutputLeft(pair);
  float* pRight = pEngine->OutputRight(pair);
  // A pair without buffers is left before it is marked as written.
  if (!pLeft || !pRight) {
    return;
  }
  pEngine->MarkOutputPairWritten(pair);
  for (int32_t i = 0; i < frames; ++i) {
    pLeft[i] += left[i] * gain;
    pRight[i] += right[i] * gain;
  }
}

// ---- chain

TPlayerDspDeviceChain::TPlayerDspDeviceChain(TPlayerDspChainSong* song, int32_t track,
                                             TFilterDeviceContainer* container)
    : mpContainer(container), mTrack(track), mpSong(song) {
  // The DeviceInserted hook is virtual, but while this constructor runs it reaches the empty
  // version of this class. A derived chain therefore hears nothing of the devices made here and
  // has to look at them in its own constructor.
  Build();
}

TPlayerDspDeviceChain::TPlayerDspDeviceChain(TPlayerDspChainSong* song, TDspDevice* containerDevice,
                                             TFilterDeviceContainer* container)
    : mpContainer(container), mpSong(song), mpContainerDevice(containerDevice) {
  Build();
}

TPlayerDspDeviceChain::~TPlayerDspDeviceChain() {
  // Dropping their waiting commands lets the devices go with the chain.
  for (const TPtr<TDspDevice>& pDevice : mDevices) {
    pDevice->Detach();
    // A device that is still held elsewhere outlives the chain and must not keep a pointer to it.
    pDevice->SetChain(nullptr);
  }
}

void TPlayerDspDeviceChain::Build() {
  mDevices.Reserve(kDeviceRoom);
  mCalcData.Reserve(kDeviceRoom);
  if (!mpContainer) {
    return;
  }
  // An insertion is observed twice. The direct delivery builds the device on the thread that
  // changed the model, the ordinary one below puts it into the list.
  mpContainer->DeviceInsertedObservable().AddObserver(
      this, &TPlayerDspDeviceChain::OnDeviceInsertedDirect, kDeliverDirect);
  mpContainer->DeviceInsertedObservable().AddObserver(this,
                                                      &TPlayerDspDeviceChain::OnDeviceInserted);
  mpContainer->DeviceRemovedObservable().AddObserver(this, &TPlayerDspDeviceChain::OnDeviceRemoved);
  mpContainer->DeviceMovedObservable().AddObserver(this, &TPlayerDspDeviceChain::OnDevicesMoved);
  for (int32_t i = 0; i < mpContainer->DeviceCount(); ++i) {
    const TPtr<TDspDevice> pDevice = CreateDevice(mpContainer->Device(i));
    InsertDevice(pDevice.Get(), i);
  }
}

TPtr<TDspDevice> TPlayerDspDeviceChain::CreateDevice(TFilterDevice* device) {
  TPtr<TDspDevice> pDevice;
  if (TPlayerDspDeviceFactory* pFactory = TPlayerDspDeviceFactory::Instance()) {
    pDevice = pFactory->CreateDspDevice(device, TPlayerDspDeviceFactory::kChainDevice);
  }
  // Reached both without a factory and when the factory returns nothing, so callers get a device
  // in either case.
  if (!pDevice) {
    pDevice = new TPlaceholderDspDevice(device);
  }
  return pDevice;
}

// ---- the device list

void TPlayerDspDeviceChain::InsertDevice(TDspDevice* device, int32_t index) {
  if (!device) {
    return;
  }
  // An index past the end appends and a negative one inserts at the front: with 4 devices, 7
  // becomes 4 and -1 becomes 0.
  index = std::clamp(index, 0, mDevices.Count());
  // The chain, sample rate and block size are set before the device enters the gate table, so that
  // it is ready for the first block that reaches it.
  device->SetChain(this);
  device->SetSampleRate(CurrentSampleRate());
  device->SetBlockSize(CurrentBlockSize());
  device->StateObservable().AddObserver(this, &TPlayerDspDeviceChain::OnDeviceStateChanged);
  device->IoObservable().AddObserver(this, &TPlayerDspDeviceChain::OnDeviceIoChanged);
  if (TObservable* pLinks = device->LinksObservable()) {
    pLinks->AddObserver(this, &TPlayerDspDeviceChain::OnDeviceLinksChanged);
  }
  mDevices.Insert(TPtr<TDspDevice>(device), index);
  // Has to follow the insertion, since the table is built from the list.
  RebuildGates();
  RequestDelayCompensation();
  DeviceInserted(device, index);
}

void TPlayerDspDeviceChain::RemoveDevice(int32_t index) {
  if (index < 0 || index >= mDevices.Count()) {
    return;
  }
  // This reference keeps the device alive after it has left the list, because the lines below
  // still use it, down to the DeviceRemoved hook.
  const TPtr<TDspDevice> pDevice = mDevices[index];
  // Commands waiting in the device's own scheduler hold it: they go with
  // it, or it and its model would never be freed.
  pDevice->Detach();
  pDevice->SetChain(nullptr);
  mDevices.RemoveAt(index);
  // A device that has left must no longer cause this chain to rebuild its gates or to request
  // delay compensation.
  pDevice->StateObservable().RemoveObserver(this, &TPlayerDspDeviceChain::OnDeviceStateChanged);
  pDevice->IoObservable().RemoveObserver(this, &TPlayerDspDeviceChain::OnDeviceIoChanged);
  if (TObservable* pLinks = pDevice->LinksObservable()) {
    pLinks->RemoveObserver(this, &TPlayerDspDeviceChain::OnDeviceLinksChanged);
  }
  RebuildGates();
  RequestDelayCompensation();
  DeviceRemoved(pDevice.Get(), index);
}

// Exchanges two places and shifts nothing between them: swapping 0 and 2 in A B C D gives C B A D.
// Indices outside the list leave everything as it was.
void TPlayerDspDeviceChain::SwapDevices(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= mDevices.Count() || b >= mDevices.Count()) {
    return;
  }
  std::swap(mDevices[a], mDevices[b]);
  RebuildGates();
  RequestDelayCompensation();
  DevicesSwapped(a, b);
}

int32_t TPlayerDspDeviceChain::IndexOfDevice(const TDspDevice* device) const {
  for (int32_t i = 0; i < mDevices.Count(); ++i) {
    if (mDevices[i].Get() == device) {
      return i;
    }
  }
  return -1;
}

// Climbs from an inner chain to the chain its container device sits in, and so on. It stops at a
// chain without a container device, or at one whose container device is in no chain. For a
// container inside a container on track 3, the innermost chain arrives at the chain of track 3.
const TPlayerDspDeviceChain* TPlayerDspDeviceChain::RootChain() const {
  const TPlayerDspDeviceChain* pChain = this;
  while (pChain->mpContainerDevice && pChain->mpContainerDevice->Chain()) {
    pChain = pChain->mpContainerDevice->Chain();
  }
  return pChain;
}

int32_t TPlayerDspDeviceChain::RootTrack() const { return RootChain()->mTrack; }

// Caches the gate function that fits each device's present mode. The entries hold plain pointers,
// which stay valid only as long as mDevices holds the devices, so every change of the list has to
// end up here.
void TPlayerDspDeviceChain::RebuildGates() {
  mCalcData.ClearCount();
  mInputGatesOnly = true;
  for (const TPtr<TDspDevice>& pDevice : mDevices) {
    const TDspDevice::TGate gate = pDevice->GateForMode();
    mCalcData.Append({gate, pDevice.Get()});
    // One device with another gate, or one that may want idle processing, is enough to keep the
    // chain from sleeping. An empty chain leaves the flag true and may sleep.
    mInputGatesOnly = mInputGatesOnly && gate == &TDspDevice::InputGate &&
                      pDevice->NeverWantsIdleProcessing();
  }
  // Whatever the last walk found was found with the old table, so the next pass has to walk again.
  mSleeping = false;
  mpMasterMixer = mDevices.Count() > 0
                      ? dynamic_cast<TPlayerMasterTrackMixerDspDevice*>(mDevices[0].Get())
                      : nullptr;
}

// ---- processing

template <typename TWrapper>
bool TPlayerDspDeviceChain::RunGated(bool input, float* left, float* right, int32_t frames,
                                     TWrapper wrapper) {
  bool signal = input;
  // Read before the gates: a command scheduled meanwhile wakes the next walk.
  const uint32_t wakes = mGateWakes.load(std::memory_order_acquire);
  // Set before a device runs: one that throws may have written.
  mRanDevice = false;
  mSleeping = false;
  for (const TDeviceCalcData& entry : mCalcData) {
    // A gate sees the flag as the devices before it left it. Without input, if A is held back and
    // B runs and returns true, C's gate is asked with true.
    if (entry.mGate(entry.mpDevice, signal)) {
      mRanDevice = true;
      // The call stands left of the || on purpose: the other way round, a flag that is already
      // true would skip the device altogether. Once true, the flag stays true for the rest of the
      // walk.
      signal = wrapper(entry.mpDevice) || signal;
    }
  }
  // Without input the input gates have let every device fall asleep.
  if (!input && !mRanDevice && mInputGatesOnly) {
    mSleeping = true;
    // If the counter was 5 at the start and a command raised it to 6 during the walk, 5 is stored
    // here. SleepsWithoutInput then compares 5 with 6 and the next pass walks the gates.
    mSleptAtWake = wakes;
  }
  return signal;
}

bool TPlayerDspDeviceChain::ProcessAwake(bool input, float* left, float* right, int32_t frames) {
  return RunGated(input, left, right, frames,
                  [&](TDspDevice* device) { return device->ProcessBlock(left, right, frames); });
}

bool TPlayerDspDeviceChain::ProcessWithoutInputAwake(float* left, float* right, int32_t frames) {
  bool zeroed = false;
  return RunGated(false, left, right, frames, [&](TDspDevice* device) {
    // Only the first device that runs finds the buffers zeroed. Clearing them again for a later
    // one would wipe what the earlier devices wrote.
    if (!zeroed) {
      ZeroFloatBuffer(left, frames);
      ZeroFloatBuffer(right, frames);
      zeroed = true;
    }
    return device->ProcessBlock(left, right, frames);
  });
}

bool TPlayerDspDeviceChain::ProcessBypassed(bool input, float* left, float* right, int32_t frames) {
  return RunGated(input, left, right, frames, [&](TDspDevice* device) {
    return device->ProcessBypassedBlock(left, right, frames);
  });
}

bool TPlayerDspDeviceChain::ProcessIdle(bool input, float* left, float* right, int32_t frames) {
  return RunGated(input, left, right, frames, [&](TDspDevice* device) {
    return device->ProcessIdleBlock(left, right, frames);
  });
}

bool TPlayerDspDeviceChain::CanProcess() const {
  for (const TPtr<TDspDevice>& pDevice : mDevices) {
    // Inactive devices are not asked, and an empty chain can process.
    if (pDevice->IsActive() && !pDevice->CanProcess()) {
      return false;
    }
  }
  return true;
}

void TPlayerDspDeviceChain::SetBlockSize(int32_t frames) {
  // The hook of a derived chain runs before the devices hear of the new size. SetSampleRate keeps
  // the same order.
  BlockSizeChanged(frames);
  ForEachDevice([frames](TDspDevice& device) { device.SetBlockSize(frames); });
}

void TPlayerDspDeviceChain::SetSampleRate(int32_t rate) {
  SampleRateChanged(rate);
  ForEachDevice([rate](TDspDevice& device) { device.SetSampleRate(rate); });
}

void TPlayerDspDeviceChain::NoteOn(int32_t instrument, int32_t note, int32_t velocity,
                                   int32_t delay) {
  ForEachDevice([&](TDspDevice& device) { device.NoteOn(instrument, note, velocity, delay); });
}

void TPlayerDspDeviceChain::NoteOff(int32_t instrument, int32_t velocity, int32_t delay) {
  ForEachDevice([&](TDspDevice& device) { device.NoteOff(instrument, velocity, delay); });
}

// Reads only the fields that belong to the event, so a sender may leave the others at their
// defaults.
void DeliverBroadcast(TDspDevice& device, const TDeviceBroadcast& event) {
  switch (event.mEvent) {
    case TDeviceBroadcast::kLineStarted: device.LineStarted(); break;
    case TDeviceBroadcast::kTickStarted: device.TickStarted(); break;
    case TDeviceBroadcast::kTransportStarted: device.TransportStarted(event.mPosition); break;
    case TDeviceBroadcast::kTransportStopped: device.TransportStopped(); break;
    case TDeviceBroadcast::kPositionChanged: device.PositionChanged(event.mPosition); break;
    case TDeviceBroadcast::kTempoChanged: device.TempoChanged(event.mBpm); break;
    case TDeviceBroadcast::kTimingChanged:
      device.TimingChanged(event.mLinesPerBeat, event.mTicksPerLine);
      break;
  }
}

void TPlayerDspDeviceChain::Broadcast(const TDeviceBroadcast& event) {
  ForEachDevice([&event](TDspDevice& device) { DeliverBroadcast(device, event); });
}

void TPlayerDspDeviceChain::DetachDevices() {
  ForEachDevice([](TDspDevice& device) { device.Detach(); });
}

// ---- model observers

void TPlayerDspDeviceChain::OnDeviceInsertedDirect(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  // When the Audio role makes the change itself there is nothing to hand over, and
  // OnDeviceInserted creates the device on the spot.
  if (kind != kNotifyAfterChange || !pEvent || InThreadRole(kThreadRoleAudio)) {
    return;
  }
  // Built here, so that the Audio role only inserts it.
  const TPtr<TDspDevice> pDevice = CreateDevice(static_cast<TFilterDevice*>(pEvent->Node()));
  mBuiltDevices.Give(pDevice);
}

void TPlayerDspDeviceChain::OnDeviceInserted(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  auto* pModel = static_cast<TFilterDevice*>(pEvent->Node());
  // Matched by model device and not by order, so several insertions waiting at once each get their
  // own device.
  TPtr<TDspDevice> pDevice =
      mBuiltDevices.Take([pModel](const TDspDevice& built) { return built.Device() == pModel; });
  if (!pDevice) {
    // The Audio role made the change itself, or the handover was full.
    pDevice = CreateDevice(pModel);
  }
  InsertDevice(pDevice.Get(), pEvent->Index());
  // Told after the list has changed, so that the song finds the device already in its place.
  // Removal and swap follow the same order.
  TellTrackDevicesEdited(TPlayerDspChainSong::kDeviceInserted, pEvent->Index(), 0);
}

void TPlayerDspDeviceChain::TellTrackDevicesEdited(int32_t edit, int32_t a, int32_t b) {
  // Chains inside a container device and chains that belong to no track stay silent, because the
  // edit names a place in a track's own chain.
  if (mpSong && mTrack >= 0 && !mpContainerDevice) {
    mpSong->TrackDevicesEdited(mTrack, TPlayerDspChainSong::TDeviceEdit(edit), a, b);
  }
}

void TPlayerDspDeviceChain::OnDeviceRemoved(TObservable* sender, TNotificationKind kind) {
  if (const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    if (kind == kNotifyAfterChange) {
      RemoveDevice(pEvent->Index());
      TellTrackDevicesEdited(TPlayerDspChainSong::kDeviceRemoved, pEvent->Index(), 0);
    }
  }
}

void TPlayerDspDeviceChain::OnDevicesMoved(TObservable* sender, TNotificationKind kind) {
  if (const auto* pEvent = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender)) {
    if (kind == kNotifyAfterChange) {
      SwapDevices(pEvent->First(), pEvent->Second());
      TellTrackDevicesEdited(TPlayerDspChainSong::kDevicesSwapped, pEvent->First(),
                             pEvent->Second());
    }
  }
}

// A track's devices changed which tracks they write to: the engine plans
// its threads anew. Inner chains report through their container device.
void TPlayerDspDeviceChain::OnDeviceLinksChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || mTrack < 0 || mpContainerDevice) {
    return;
  }
  if (TPlayerEngine* pEngine = TPlayerEngine::Instance()) {
    pEngine->OnOutputRoutingChanged();
  }
}

// A track's devices or their latencies changed: the delay compensation
// computes anew at the next block. Sample chains align themselves, inner
// chains through their container device.
void TPlayerDspDeviceChain::RequestDelayCompensation() {
  if (mTrack < 0 || mpContainerDevice || IsSampleChain()) {
    return;
  }
  TPlayerEngine* pEngine = TPlayerEngine::Instance();
  // Without an engine, or with one that has no delay compensation, the request is dropped.
  if (TPlayerEnginePdc* pPdc = pEngine ? pEngine->Pdc() : nullptr) {
    pPdc->RequestRecompute();
  }
}

void TPlayerDspDeviceChain::OnDeviceIoChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    RequestDelayCompensation();
  }
}

void TPlayerDspDeviceChain::OnDeviceStateChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // A new state can mean another gate for the device, and the table would go on using the old
    // one. Rebuilding also ends the chain's sleep.
    RebuildGates();
  }
}

}  // namespace velmora
