#pragma once

#include "model/devices/EffectDeviceChain.h"

namespace velmora {

class TTimelineSong;
class TTrack;

// The effect chain of a song track: the track's mixer first, then the
// effects the user adds. Pattern effect commands, meta devices of other
// tracks and the plug-in instruments' effect aliases address its devices by
// (track, device), so every insertion, removal and swap is announced to the
// song and its other tracks while the chain belongs to a song. Its presets
// load and save through the file handler with its track selected.
class TTrackFilterDeviceChain : public TEffectDeviceChain {
 public:
  // Empty: the track inserts its mixer. It accepts the device classes the
  // device factory lists under "Audio/Effects", and the four mixers.
  TTrackFilterDeviceChain();
  ~TTrackFilterDeviceChain() override;

  // The track that owns the chain: its first ancestor past list nodes,
  // when that is a track holding the chain; else null.
  static TTrack* FindOwnerSequencerTrack(const TTrackFilterDeviceChain* chain);

  // ---- preset document: loaded and saved by the file handler as the
  // selected track's chain (a load always replaces the devices)

  bool LoadPresetFile(const TString& path) override;
  bool SavePresetFile(const TString& path) override;

  // ---- chain

  // A track mixer of any kind.
  bool IsFixedDeviceKind(const TFilterDevice* device) const override;
  // An "Audio/Effects" device of the factory that the owning track takes.
  bool AcceptsDevice(const TFilterDevice* device) const override;
  void AfterInsertDevice(TFilterDevice* device, int index) override;
  void BeforeRemoveDevice(TFilterDevice* device, int index) override;
  void AfterRemoveDevice(TFilterDevice* device, int index) override;
  void AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) override;
  // Copies lose their links to places outside the chain they came from.
  void PrepareAppendedCopy(TFilterDevice* copy) override;

 private:
  // The song and this chain's track index, or false outside a song.
  bool FindSongAndTrack(TTimelineSong*& song, int& track) const;
  // Every chain of the song's other tracks.
  template <typename TOperation>
  void ForEachOtherChain(TTimelineSong& song, TOperation operation) const;
  // The file handler's call with the owning track selected.
  template <typename TCall>
  bool WithOwnerTrackSelected(TCall call) const;
};

}  // namespace velmora
