/*
 * Keeps a playing-side list of modulation devices in step with the document's modulation set. The
 * constructor builds one player device per document device and then observes the document's
 * insert, remove and move lists. A later change is prepared in the thread that makes it, where the
 * new device and any larger list storage are made, and is then linked into the list in the Audio
 * role. The queries read that same list, and the cached mixer pointer is derived from it, so every
 * edit of the list must be followed by a new mixer search.
 */
#include "player/instrument/PlayerSampleModulationSet.h"

#include <algorithm>
#include <utility>

#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "foundation/system/Log.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"

namespace velmora {

namespace {

// A set's room at first; few sets hold more devices.
constexpr int32_t kLeastDeviceRoom = 16;

// The voices' filters of the older banks may take any type of their bank,
// table biquads among them.
void NeedBiquadsOfBank(const int& version) {
  if (version == 1) {
    TFilterBank1::NeedBiquads();
  } else if (version == 2) {
    TFilterBank2::NeedBiquads();
  }
}

}  // namespace

TPlayerSampleModulationSet::TPlayerSampleModulationSet(TPlayerSong* song,
                                                       TPlayerInstrumentSampleGenerator* generator,
                                                       TSampleModulationSet* document)
    : mFilterType(this, &document->FilterTypeObservable()),
      mFilterBankVersion(this, &document->FilterBankVersionObservable(), NeedBiquadsOfBank),
      mpSong(song),
      mpGenerator(generator),
      mpDocument(document) {
  // Room is reserved for the larger of 16 and the document's count: 5 devices reserve for 16, 20
  // devices for 20.
  mDeviceRoom = TMirrorListRoom(std::max(kLeastDeviceRoom, document->DeviceCount()));
  mpDevices.Reserve(mDeviceRoom.Room());
  for (int32_t i = 0; i < document->DeviceCount(); ++i) {
    mpDevices.Append(NewPlayerSampleModulationDevice(
        this, dynamic_cast<TSampleModulationDevice*>(document->Device(i))));
  }
  for (TObservable* list :
       {&document->DeviceInsertedObservable(), &document->DeviceRemovedObservable(),
        &document->DeviceMovedObservable()}) {
    list->AddObserver(this, &TPlayerSampleModulationSet::DeviceListChanged, kDeliverDirect);
  }
  FindMixer();
  CheckDomainCapacity();
}

void TPlayerSampleModulationSet::CheckDomainCapacity() {
  // The flag limits the log to one message per set, however many devices are added later.
  if (mCapacityReported) {
    return;
  }
  for (int32_t domain = 0; domain < kDomainCount; ++domain) {
    // A domain holding exactly kModulationSlotsPerDomain devices still fits; the next one triggers
    // the report.
    if (mpDocument->DeviceCountOfTarget(domain) > kModulationSlotsPerDomain) {
      mCapacityReported = true;
      TLog::Log("Player",
                "A modulation set has more than %d devices of one target; voices skip the rest.",
                kModulationSlotsPerDomain);
      return;
    }
  }
}

TPlayerSampleModulationSet::~TPlayerSampleModulationSet() { DetachAll(); }

TPlayerSampleModulationDevice* TPlayerSampleModulationSet::Device(int32_t index) const {
  return index >= 0 && index < mpDevices.Count() ? mpDevices[index].Get() : nullptr;
}

void TPlayerSampleModulationSet::FindMixer() {
  TPlayerSampleModulationDevice* first = Device(0);
  // Only a device at index 0 counts as the mixer; one further down leaves the pointer null, as
  // does an empty list. IsMixer must hold before the static_cast, which checks nothing itself.
  mpMixer =
      first && first->IsMixer() ? static_cast<TPlayerSampleMixerModulationDevice*>(first) : nullptr;
}

bool TPlayerSampleModulationSet::HasCompatibilityDevice() const {
  return std::any_of(mpDevices.begin(), mpDevices.end(),
                     [](const auto& device) { return device && device->IsCompatibility(); });
}

int32_t TPlayerSampleModulationSet::GraphWeightOfDomain(int32_t domain) const {
  int32_t weight = 0;
  for (const TPtr<TPlayerSampleModulationDevice>& device : mpDevices) {
    // Inactive devices add nothing, so the weight changes with their state and not only with the
    // list.
    if (device && device->Target() == domain && device->IsActive()) {
      weight += device->GraphWeight();
    }
  }
  return weight;
}

TPlayerSampleModulationDevice* TPlayerSampleModulationSet::DeviceOf(
    const TSampleModulationDevice* document) const {
  for (const TPtr<TPlayerSampleModulationDevice>& device : mpDevices) {
    if (device && device->Document() == document) {
      return device.Get();
    }
  }
  return nullptr;
}

bool TPlayerSampleModulationSet::SkipsPitch() const {
  if (!mpGenerator) {
    return false;
  }
  for (int32_t i = 0; i < mpGenerator->SampleCount(); ++i) {
    // One auto-seeking sample is enough to answer for the whole set.
    if (mpGenerator->Sample(i)->AutoSeeks()) {
      return true;
    }
  }
  return false;
}

// ---- the device list, made in the changing thread, linked in the Audio role

void TPlayerSampleModulationSet::DeviceListChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The linking lambdas hold this counted reference rather than a bare pointer, so the set stays
  // alive as long as they do.
  const TPtr<TPlayerSampleModulationSet> self(this);
  LinkListChangeInAudioRole<TSampleModulationDevice, TPlayerSampleModulationDevice, TDeviceRoom>(
      sender,
      [this](TSampleModulationDevice* document, int32_t /*index*/, TDeviceRoom& room) {
        int32_t size = 0;
        // Storage is reserved here so that InsertDevice can adopt it instead of growing the list
        // in the Audio role.
        if (mDeviceRoom.Grow(mpDocument->DeviceCount(), size)) {
          room.mDevices.Reserve(size);
        }
        CheckDomainCapacity();
        return NewPlayerSampleModulationDevice(this, document);
      },
      [self](const TPtr<TPlayerSampleModulationDevice>& device, int32_t index, TDeviceRoom& room) {
        self->InsertDevice(device, index, room);
      },
      [self](int32_t index) { return self->RemoveDevice(index); },
      [self](int32_t a, int32_t b) { self->SwapDevices(a, b); });
}

void TPlayerSampleModulationSet::InsertDevice(const TPtr<TPlayerSampleModulationDevice>& device,
                                              int32_t index, TDeviceRoom& room) {
  // The larger storage must be in place before the insert, which needs a free slot.
  AdoptListRoom(mpDevices, room.mDevices);
  // With 3 devices, index 5 appends at 3 and index -1 inserts at 0.
  mpDevices.Insert(device, std::clamp(index, 0, mpDevices.Count()));
  FindMixer();
}

TPtr<TPlayerSampleModulationDevice> TPlayerSampleModulationSet::RemoveDevice(int32_t index) {
  TPtr<TPlayerSampleModulationDevice> gone;
  if (index >= 0 && index < mpDevices.Count()) {
    // Taking a reference before RemoveAt keeps the device alive past its removal and leaves its
    // release to the caller. An index out of range returns null.
    gone = mpDevices[index];
    mpDevices.RemoveAt(index);
    FindMixer();
  }
  return gone;
}

void TPlayerSampleModulationSet::SwapDevices(int32_t a, int32_t b) {
  // Both indices are checked first, so a bad pair leaves the order and the mixer untouched.
  if (a >= 0 && b >= 0 && a < mpDevices.Count() && b < mpDevices.Count()) {
    std::swap(mpDevices[a], mpDevices[b]);
    FindMixer();
  }
}

}  // namespace velmora
