#pragma once

#include <cstdint>

#include "player/engine/MirrorListChange.h"
#include "player/instrument/PlayerSampleModulationDevices.h"

namespace velmora {

class TPlayerInstrumentSampleGenerator;
class TPlayerSong;

// The audio side of one modulation set: a player device per document
// device in the document's order (the mixer first), and the set's filter
// type and filter bank version. The device list follows the document:
// mirrors of inserted devices are made in the changing thread and linked
// in by the Audio role, so the list never changes while voices render.
class TPlayerSampleModulationSet : public TAudioObject {
 public:
  // Song and generator may be null (a set played outside a song).
  TPlayerSampleModulationSet(TPlayerSong* song, TPlayerInstrumentSampleGenerator* generator,
                             TSampleModulationSet* document);
  ~TPlayerSampleModulationSet() override;
  bool DeleteInGuiThread() const override { return true; }

  int32_t DeviceCount() const { return mpDevices.Count(); }
  // Null outside the list.
  TPlayerSampleModulationDevice* Device(int32_t index) const;
  // Null when the document had no mixer first.
  TPlayerSampleMixerModulationDevice* MixerDevice() const { return mpMixer; }
  bool HasCompatibilityDevice() const;
  // The graph weights of the active devices of the domain.
  int32_t GraphWeightOfDomain(int32_t domain) const;
  // The mirror of a document device, or null.
  TPlayerSampleModulationDevice* DeviceOf(const TSampleModulationDevice* document) const;
  // Some sample of the owning instrument seeks on its own: pitch
  // modulation would detune it.
  bool SkipsPitch() const;

  int32_t FilterType() const { return mFilterType.Value(); }
  int32_t FilterBankVersion() const { return mFilterBankVersion.Value(); }
  TPlayerSong* Song() const { return mpSong; }
  TPlayerInstrumentSampleGenerator* Generator() const { return mpGenerator; }
  TSampleModulationSet* Document() const { return mpDocument.Get(); }

 private:
  using TDeviceList = TList<TPtr<TPlayerSampleModulationDevice>>;
  struct TDeviceRoom {
    TDeviceList mDevices;
  };

  void DeviceListChanged(TObservable* sender, TNotificationKind kind);
  // Voices run at most 12 devices of a domain; the rest are skipped, said
  // once per set.
  void CheckDomainCapacity();
  void InsertDevice(const TPtr<TPlayerSampleModulationDevice>& device, int32_t index,
                    TDeviceRoom& room);
  TPtr<TPlayerSampleModulationDevice> RemoveDevice(int32_t index);
  void SwapDevices(int32_t a, int32_t b);
  // Voices ask for the mixer every tick: found again whenever the list moves.
  void FindMixer();

  // A document device of a class without a mirror keeps its place with an
  // empty one, so that indices stay those of the document.
  TDeviceList mpDevices;
  TPlayerSampleMixerModulationDevice* mpMixer = nullptr;
  TMirrorListRoom mDeviceRoom{0};
  TAudioValue<int> mFilterType;
  TPreparedAudioValue<int> mFilterBankVersion;
  TPlayerSong* mpSong;
  TPlayerInstrumentSampleGenerator* mpGenerator;
  TPtr<TSampleModulationSet> mpDocument;
  bool mCapacityReported = false;
};

}  // namespace velmora
