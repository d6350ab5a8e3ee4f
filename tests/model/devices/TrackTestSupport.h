#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/devices/DeviceTestSupport.h"
#include "model/devices/EffectDeviceChain.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora {

// A device that refers to another device of its own chain by index, as meta
// devices do: its link follows the devices' moves.
class TLinkTestDevice : public TTestDevice {
 public:
  TLinkTestDevice();
  void DevicesShifted(const TIndexRange& devices, int delta) override;

  int LinkedDevice() const { return mLinkedDevice.Value(); }
  void SetLinkedDevice(int index) { mLinkedDevice = index; }

 private:
  TObservableBaseType<int> mLinkedDevice;
};

// The container device: takes in every device of the chain behind it.
class TKovvelTestDevice : public TEffectDevice, public TDeviceChainCombiner {
 public:
  TKovvelTestDevice();
  void CombineDevicesFrom(TFilterDeviceContainer* chain) override;

  // The display names of the devices it took in.
  std::vector<std::string> mTakenIn;
};

// A song track as the song will make it: its device chain, headed by the
// mixer given, its index in the song and its state (0 to 2).
class TChainTestTrack : public TTrack {
 public:
  explicit TChainTestTrack(TTrackMixerDevice* mixer);

  TTrackFilterDeviceChain* TrackDeviceChain() const override { return mpChain.Get(); }
  int TrackIndexInSong() const override { return mIndex; }
  bool AcceptsTrackDevice(const TFilterDevice* /*device*/) const override {
    return mAcceptsDevices;
  }
  bool SetTrackState(int state) override;

  TTrackMixerDevice& Mixer() const;

  TPtr<TTrackFilterDeviceChain> mpChain;
  int mIndex = -1;
  int mState = 0;
  bool mAcceptsDevices = true;
};

// The song as the track chains and mixers see it: three sequencer tracks
// and the master, a selected track, the playback engine version, the MIDI
// mapper's mappings, and the notices the pattern pool and the instruments'
// plug-in generators hear, written down.
class TChainTestSong : public TDocumentRoot, public TTimelineSong {
 public:
  TChainTestSong();

  int TimelineTrackCount() const override { return 0; }
  TTrack* TimelineTrack(int /*index*/) const override { return nullptr; }
  TObservableBaseType<double>& TimelineLength() override { return mLength; }

  int TrackCount() const override { return int(mTracks.size()); }
  TTrack* Track(int index) const override;
  int SelectedTrackIndex() const override { return mSelectedTrack; }
  void SetSelectedTrackIndex(int index) override { mSelectedTrack = index; }
  TObservableBaseType<int>* PlaybackEngineVersionObservable() override {
    return &mPlaybackEngineVersion;
  }
  void EffectNumbersDeviceInserted(int track, int device) override;
  void EffectNumbersDeviceRemoved(int track, int device) override;
  void EffectNumbersDevicesSwapped(int track, int deviceA, int deviceB) override;
  void PluginFxAliasesShifted(int track, const TRange<int>& devices, int delta) override;
  void PluginFxAliasDeviceRemoved(int track, int device) override;
  void PluginFxAliasDevicesSwapped(int track, int deviceA, int deviceB) override;
  TList<TWeakPtr<TMidiMapping>> FindMidiMappings(int mappingMode, int channel,
                                                 int ccNumberOrNote) const override;

  TChainTestTrack& TrackAt(int index) const { return *mTracks[size_t(index)]; }
  TTrackFilterDeviceChain& ChainAt(int index) const { return *TrackAt(index).mpChain; }
  TMasterTrackMixerDevice& MasterMixer() const;
  // A controller mapping of the song's MIDI mapper.
  void MapController(int channel, int controller);

  std::vector<TPtr<TChainTestTrack>> mTracks;
  int mSelectedTrack = 0;
  TObservableBaseType<int> mPlaybackEngineVersion;
  TObservableBaseType<double> mLength;
  std::vector<TPtr<TMidiMapping>> mMappings;
  // "effects inserted 1 2", "aliases shifted 1 {2,3} 1" ...
  std::vector<std::string> mHeard;
};

namespace VelmoraTest {

// Lists devices in the device factory under the category: {display name,
// class name} each.
void ListDevices(const std::vector<std::pair<const char16_t*, const char16_t*>>& devices,
                 const char16_t* category);

}  // namespace VelmoraTest

// The device model with the track classes registered, and the test devices
// "Delay", "Reverb", "Test" and "Link" listed under "Audio/Effects/Native"
// in the device factory (the mixer test device is not listed).
class TTrackChainTestScope : public TDeviceModelScope {
 public:
  TTrackChainTestScope();
};

}  // namespace velmora
