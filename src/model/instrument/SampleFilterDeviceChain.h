#pragma once

#include <atomic>

#include "model/devices/EffectDeviceChain.h"

namespace velmora {

class TSampleMixerDevice;

// A named chain of audio effects that an instrument's samples play
// through: a sample mixer first, then any effect but those that only make
// sense on a track. Devices may refer to devices of the instrument's other
// chains by index, so those hear of every move. It sends into the track
// that plays the instrument (-1) or to an output pair of the audio device.
class TSampleFilterDeviceChain : public TEffectDeviceChain {
 public:
  // Empty and unnamed: the sample generator names it and inserts its mixer.
  TSampleFilterDeviceChain();
  ~TSampleFilterDeviceChain() override;

  TString Name() const { return mName.Value(); }
  TObservableBaseType<TString>& NameObservable() { return mName; }
  void SetName(const TString& name) { mName = name; }
  int RoutingIndex() const { return mRoutingIndex.Value(); }
  TObservableBaseType<int>& RoutingIndexObservable() { return mRoutingIndex; }

  // The devices that only make sense on a track are refused.
  static bool IsDeviceTypeAllowed(const TString& deviceName);
  // Only the mixer, at unity volumes and centred, into the track or the
  // first output pair.
  bool IsNeutral() const;
  // "Track" when the chain may route into the track, then the output
  // pairs.
  TStringList RoutingTargetNames() const;
  // Whether "Track" is offered: outside a song, or in a song made with
  // track routing.
  bool OffersTrackRouting() const;
  // The routing as an entry of the target names, and back: without
  // "Track" a chain routed into its track shows the first output pair.
  int RoutingEntry() const;
  void SetRoutingEntry(int entry);
  // Null when the chain's first device is not a sample mixer.
  TSampleMixerDevice* MixerDevice() const;
  // The chain's place among its owner's chains; -1 without an owner.
  int IndexInOwner() const;

  // ---- meter levels: the player measures the chain's output only while
  // someone looks; written on the audio side, read by views without a lock
  struct TMeterLevels {
    float mLeft = 0.0f;
    float mRight = 0.0f;
    float mHeldLeft = -1.0f;
    float mHeldRight = -1.0f;
    int mStatus = 0;
  };
  void AddMeterUser() { ++mMeterUsers; }
  void RemoveMeterUser() { --mMeterUsers; }
  int MeterUserCount() const { return mMeterUsers.load(std::memory_order_relaxed); }
  void StoreMeterLevels(float left, float right, int status);
  TMeterLevels ReadMeterLevels() const;
  // Holds the current levels; the current right level.
  float LatchMeterLevels();

  // ---- chain

  bool IsFixedDeviceKind(const TFilterDevice* device) const override;
  // An "Audio/Effects" device of the factory that IsDeviceTypeAllowed
  // takes.
  bool AcceptsDevice(const TFilterDevice* device) const override;
  void AfterInsertDevice(TFilterDevice* device, int index) override;
  void BeforeRemoveDevice(TFilterDevice* device, int index) override;
  void AfterRemoveDevice(TFilterDevice* device, int index) override;
  void AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) override;
  // The instrument's macro mappings into the chain stay on their devices.
  void DeviceIndicesShifted(const TIndexRange& range, int delta) override;
  void DeviceRemovedAt(int index) override;
  void DevicesSwappedAt(int a, int b) override;
  // Copies bring no MIDI mappings along.
  void PrepareAppendedCopy(TFilterDevice* copy) override;

  // A chain loaded without its mixer gets a default one.
  void LoadingEnds(bool success) override;

  // ---- preset files: through the file handler, with the chain and its
  // instrument selected for the time of the call; a chain outside a song
  // reads and writes its own document.
  bool LoadPresetFile(const TString& path) override;
  bool SavePresetFile(const TString& path) override;

 private:
  // Every other chain of the owner; false outside an owner.
  template <typename TOperation>
  bool ForEachOtherChain(int& index, TOperation operation) const;

  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mRoutingIndex{-1};
  std::atomic<int> mMeterUsers{0};
  std::atomic<int> mMeterStatus{0};
  std::atomic<float> mMeterLeft{0.0f};
  std::atomic<float> mMeterRight{0.0f};
  std::atomic<float> mMeterHeldLeft{-1.0f};
  std::atomic<float> mMeterHeldRight{-1.0f};
};

}  // namespace velmora
