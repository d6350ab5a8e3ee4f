#pragma once

#include "model/devices/DeviceChainPlace.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/MetaDeviceLink.h"

namespace velmora {


// The base of every device that drives other devices' parameters (LFO,
// key tracker, XY pad, signal follower ...). It owns the links, registers
// their members for the concrete devices, keeps every link's indices on the
// same destination while tracks, effect chains and devices are inserted,
// removed, swapped, copied and stored as presets, and resolves the
// destinations again when the document around it changes.
class TMetaDevice : public TEffectDevice {
 public:
  TMetaDevice(const TString& typeName, const TString& displayName, const TString& shortName,
              int linkCount);
  ~TMetaDevice() override;

  // ---- document node

  void ParentWillBeCleared() override;
  void AttachedToDocumentRoot(TDocumentRoot* root) override;
  void DetachedFromDocumentRoot(TDocumentRoot* formerRoot) override;
  void LoadingEnds(bool success) override;

  // ---- device

  using TEffectDevice::CopiedFrom;
  // "Init Parameters": every link's Scaling back to "Linear".
  void ResetOptions() override;
  // Links into the source's own chain go; links into other chains stay.
  void CopiedFrom(TFilterDevice* source) override;
  // Links into other chains go.
  void ClearDeviceLinks() override;
  void ChainsShifted(const TIndexRange& chains, int delta) override;
  void ChainRemoved(int chain) override;
  void ChainsSwapped(int chainA, int chainB) override;
  void DevicesShifted(const TIndexRange& devices, int delta) override;
  void DeviceRemoved(int device) override;
  void DevicesSwapped(int deviceA, int deviceB) override;
  void DevicesShiftedInChain(int chain, const TIndexRange& devices, int delta) override;
  void DeviceRemovedInChain(int chain, int device) override;
  void DevicesSwappedInChain(int chain, int deviceA, int deviceB) override;
  // Loading a preset (flag set) never changes the destinations: the preset
  // copy saves no Track, Effect and Parameter.
  void PrepareAsPresetCopy(bool flag) override;

  // ---- its own

  // Only destinations processed after the device (the signal follower).
  virtual bool OnlyDownstreamDestinations() const { return false; }
  // After the destinations or the range converters were refreshed.
  virtual void DestinationsRefreshed() {}
  // "*META"; each concrete device names itself.
  virtual void UpdateShortName();

  int LinkCount() const { return mLinks.Count(); }
  TMetaDeviceLink& Link(int index) const { return *mLinks[index]; }
  TFilterDeviceParameter& LinkTrackParameter(int index) const {
    return mLinks[index]->TrackParameter();
  }
  // The parameter is a link's Track, Effect or Parameter, or, when asked,
  // its Min or Max.
  bool OwnsParameter(const TFilterDeviceParameter* parameter, bool withMinAndMax) const;
  void ClearLinkTrack(int index) { mLinks[index]->TrackParameter().SetValue(-1.0f); }
  void ClearLinkEffect(int index) { mLinks[index]->EffectParameter().SetValue(-1.0f); }
  void ClearLinkParameter(int index) { mLinks[index]->ParameterParameter().SetValue(-1.0f); }

  // The device sits in a chain that no device holds.
  bool IsInUsableChain() const;
  // The index of its chain among the song's tracks or the instrument's
  // effect chains; -1 outside a usable chain of a song.
  int OwnChainIndex() const;
  // The chain of that kind at the index; null otherwise.
  TFilterDeviceContainer* ChainAt(int index) const;

  void RefreshDestinations();
  void RefreshRangeConverters();

 protected:
  // Register the first link's members: "DestTrack" ... "DestScaling", or
  // "Out1Track" ... with several links.
  void AddDestTrackParameter();
  void AddDestEffectParameter();
  void AddDestParameterParameter();
  void AddDestMinParameter();
  void AddDestMaxParameter();
  void AddDestScalingParameter();
  // Register one link of several as "Out<n>DestTrack", "Out<n>DestEffect",
  // "Out<n>DestParameter", "Out<n>Min", "Out<n>Max", "Out<n>Scaling".
  void AddOutputLinkMembers(int index);

 private:
  TDeviceChainPlace OwnPlace() const;
  // "Dest" + the part, or "Out1" + the part with several links.
  TString FirstLinkMemberName(const char16_t* part) const;
  void RegisterLinkParameter(TFilterDeviceParameter& parameter, const char16_t* part);
  // Whether the link's Track counts as its own chain.
  bool IsInOwnChain(const TMetaDeviceLink& link) const;
  // Runs the change inside the link's destination-changed bang, then
  // resets the link's levels.
  template <typename TChange>
  void ChangeIndices(TMetaDeviceLink& link, TChange change);
  void LinkIndexChanged(TObservable* sender, TNotificationKind kind);
  void DocumentDevicesChanged(TObservable* sender, TNotificationKind kind);
  void StopWatchingDevices();

  TList<TPtr<TMetaDeviceLink>> mLinks;
  // The device list or song notice watched while in a song.
  TWeakPtr<TObservable> mWatchedDevices;
  // A copy's Track, Effect and Parameter values as its source held them,
  // until the copy becomes a compare preset.
  TList<float> mIndicesOfSource;
};

}  // namespace velmora
