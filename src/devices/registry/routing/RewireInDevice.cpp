/*
 * Mixes one channel pair of a named ReWire device into the chain. A name change runs through
 * DeviceNameChanged, which gives up the old claim, opens the new device and stores its index.
 * TRewireInDspDevice copies index and pair when notified and asks the master for the pair's
 * buffers on each block. mClaimedName records what was opened, so Release gives back the right
 * name even after mDeviceName has changed.
 */
#include "devices/registry/routing/RewireInDevice.h"

#include "audio_io/Rewire.h"
#include "document/nodes/SerializableProxy.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

namespace {

// ReWire audio runs in -1..1, the chain's in the 16-bit range.
constexpr float kRewireScale = 32767.0f;

}  // namespace

TString TRewireInDevice::ClassDisplayName() { return TString(u"#ReWire Input"); }

TRewireInDevice::TRewireInDevice()
    : TInputDevice(ClassDisplayName(), TString(u"#ReWire-In")),
      mChannelIndex(0),
      mChannelMode(TAudioTypes::kChannelLeftAndRight) {
  VELMORA_ADD_MEMBER(mDeviceName, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mChannelIndex, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mChannelMode, kMemberWritten | kMemberUndoable);
  RegisterVolumeAndPanning();
  UpdateElementName();
  mDeviceName.AddObserver(this, &TRewireInDevice::DeviceNameChanged);
}

// DetachAll may have released the claim already; Release then finds mClaimedName empty and
// returns.
TRewireInDevice::~TRewireInDevice() { Release(); }

bool TRewireInDevice::DetachAll() {
  Release();
  return TInputDevice::DetachAll();
}

void TRewireInDevice::Release() {
  if (mClaimedName.IsEmpty()) {
    return;
  }
  if (TRewireMaster* pMaster = TRewireMaster::Instance()) {
    pMaster->ReleaseDevice(mClaimedName, this);
  }
  // Cleared even when there is no master, so a second call does nothing.
  mClaimedName = TString();
}

void TRewireInDevice::DeviceNameChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The old claim goes first, since mClaimedName has room for one name and is overwritten below.
  Release();
  TRewireMaster* pMaster = TRewireMaster::Instance();
  const TString& name = mDeviceName.Value();
  if (!name.IsEmpty() && pMaster) {
    pMaster->OpenDevice(name, this);
    mClaimedName = name;
  }
  // An empty name or a missing master gives -1, and Process skips its blocks for a negative index.
  mDeviceIndex.store(pMaster && !name.IsEmpty() ? pMaster->DeviceIndexOfName(name) : -1,
                     std::memory_order_relaxed);
}

// ---- audio side

TRewireInDspDevice::TRewireInDspDevice(TRewireInDevice* device)
    : TInputDspDevice(device), mpModel(device) {
  if (!mpModel) {
    return;
  }
  ObserveVolumeAndPanning();
  mpModel->mDeviceName.AddObserver(this, &TRewireInDspDevice::OnModelChanged);
  mpModel->mChannelIndex.AddObserver(this, &TRewireInDspDevice::OnModelChanged);
  mpModel->mChannelMode.AddObserver(this, &TRewireInDspDevice::OnModelChanged);
}

TRewireInDspDevice::~TRewireInDspDevice() = default;

void TRewireInDspDevice::OnModelChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mDeviceName) {
    mDeviceIndex = mpModel->DeviceIndex();
  } else if (sender == &mpModel->mChannelIndex) {
    mChannelPair = mpModel->mChannelIndex.Value();
  } else if (sender == &mpModel->mChannelMode) {
    SetChannelMode(mpModel->mChannelMode.Value());
  }
}

void TRewireInDspDevice::Process(float* left, float* right, int32_t frames) {
  TRewireMaster* pMaster = TRewireMaster::Instance();
  if (mDeviceIndex < 0 || !pMaster) {
    SkipBlock();
    return;
  }
  const TPlayerDspDeviceChain* pChain = Chain();
  const TPlayerDspChainSong* pSong = pChain ? pChain->Song() : nullptr;
  // With a headroom of 0.5 the gain is 0.5 * 32767 = 16383.5. Without a song the headroom counts
  // as 1.
  MixSource(left, right, frames, pMaster->LeftBufferOfPair(mDeviceIndex, mChannelPair),
            pMaster->RightBufferOfPair(mDeviceIndex, mChannelPair),
            (pSong ? pSong->GlobalTrackHeadroom() : 1.0f) * kRewireScale);
}

}  // namespace velmora
