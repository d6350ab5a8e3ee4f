#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/MultiSendDevice.h"
#include "model/devices/Timeline.h"

namespace velmora {

class TTestSong;
class TTestInstrument;

// A chain of a song or instrument that tells the devices of the other
// chains of its kind when its devices move, and the song when they
// changed, as the song's track chains and the instrument's effect chains
// do.
class TTestAnnouncingChain : public TFilterDeviceContainer {
 public:
  void AfterInsertDevice(TFilterDevice* device, int index) override;
  void BeforeRemoveDevice(TFilterDevice* device, int index) override;
  void AfterRemoveDevice(TFilterDevice* device, int index) override;
  void AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) override;
  void DevicesChanged() override;

 protected:
  // Runs the function on every other chain of the kind with this chain's
  // index.
  virtual void ForOtherChains(
      const std::function<void(TFilterDeviceContainer& chain, int own)>& function) = 0;
  virtual TObservable* DevicesChangedNotice() = 0;
};

// A song track's device chain.
class TTestTrackChain : public TTestAnnouncingChain {
 public:
  TTestTrackChain();

 protected:
  void ForOtherChains(
      const std::function<void(TFilterDeviceContainer& chain, int own)>& function) override;
  TObservable* DevicesChangedNotice() override;
};

// A track of the song with its device chain.
class TTestSongTrack : public TTrack {
 public:
  TTestSongTrack();
  int TrackIndexInSong() const override;
  TTestTrackChain& Chain() const { return *mpChain; }

 private:
  TPtr<TTestTrackChain> mpChain;
};

// An instrument's effect chain with its name.
class TTestEffectChain : public TTestAnnouncingChain {
 public:
  TTestEffectChain();

  TObservableBaseType<TString> mName;

 protected:
  void ForOtherChains(
      const std::function<void(TFilterDeviceContainer& chain, int own)>& function) override;
  TObservable* DevicesChangedNotice() override;
};

// The instrument's effect chains, with the edits that tell their devices.
class TTestInstrument : public TDocumentNode, public TEffectChainOwner {
 public:
  TTestInstrument();

  int DeviceChainCount() const override { return mpChains->NodeCount(); }
  TFilterDeviceContainer* DeviceChain(int index) const override;
  TObservableBaseType<TString>* DeviceChainName(int index) override;
  TObservable& DeviceChainsChangedObservable() override { return mChainsChanged; }
  TObservable& DeviceChainNameChangedBang() override { return mChainNameChanged; }

  TTestEffectChain& Chain(int index) const { return *mpChains->At(index); }
  TTestEffectChain& InsertChain(int index, const char16_t* name);
  void DeleteChain(int index);
  void SwapChains(int a, int b);
  void RenameChain(int index, const char16_t* name);

  // Every device of every chain.
  template <typename TFunction>
  void ForEachDevice(TFunction function) const {
    for (int c = 0; c < DeviceChainCount(); ++c) {
      for (int d = 0; d < Chain(c).DeviceCount(); ++d) {
        function(*Chain(c).Device(d));
      }
    }
  }

 private:
  TPtr<TDocumentList<TTestEffectChain>> mpChains;
  TObservableBang mChainsChanged;
  TObservableBang mChainNameChanged;
};

// A song of sequencer tracks, the master track and send tracks, in that
// order, and one instrument. Its track edits tell every device of every
// track chain, as the song's "Insert Track", "Delete Track" and "Swap
// Tracks" do.
class TTestSong : public TDocumentRoot, public TTimelineSong {
 public:
  // The sequencer tracks, then the master track, then the send tracks.
  TTestSong(int sequencerTracks, int sendTracks);

  int TimelineTrackCount() const override { return 0; }
  TTrack* TimelineTrack(int /*index*/) const override { return nullptr; }
  TObservableBaseType<double>& TimelineLength() override { return mTimelineLength; }

  int TrackCount() const override { return mpTracks->NodeCount(); }
  TFilterDeviceContainer* TrackDeviceChain(int index) const override;
  int SequencerTrackCount() const override { return mSequencerTrackCount; }
  int MasterAndSendTrackCount() const override { return TrackCount() - mSequencerTrackCount; }
  void SelectDeviceChainOfDevice(TFilterDevice* device) override;

  TTestSongTrack& Track(int index) const { return *mpTracks->At(index); }
  TTestTrackChain& Chain(int index) const { return Track(index).Chain(); }
  TTestInstrument& Instrument() const { return *mpInstrument; }
  int IndexOfTrack(const TTrack* track) const;

  // A sequencer track at the index (at most the sequencer track count).
  TTestSongTrack& InsertSequencerTrack(int index);
  // A send track before the send track of the index (or after all).
  TTestSongTrack& InsertSendTrack(int sendIndex);
  void DeleteTrack(int index);
  void SwapTracks(int a, int b);
  // Inside the song's name bang.
  void RenameTrack(int index, const char16_t* name);

  // Every device of every track chain.
  template <typename TFunction>
  void ForEachTrackDevice(TFunction function) const {
    for (int t = 0; t < TrackCount(); ++t) {
      for (int d = 0; d < Chain(t).DeviceCount(); ++d) {
        function(*Chain(t).Device(d));
      }
    }
  }

  // The devices SelectDeviceChainOfDevice was called with.
  std::vector<TFilterDevice*> mSelectedChainsOf;

 private:
  TTestSongTrack& InsertTrack(int index, bool sequencer);

  TPtr<TDocumentList<TTestSongTrack>> mpTracks;
  TPtr<TTestInstrument> mpInstrument;
  TObservableBaseType<double> mTimelineLength;
  int mSequencerTrackCount = 0;
};

// A meta device of one link that registers the link's six members.
class TTestMetaDevice : public TMetaDevice {
 public:
  TTestMetaDevice();
  explicit TTestMetaDevice(const char16_t* typeName);
};

// A meta device that drives only devices processed after it.
class TTestFollowerDevice : public TTestMetaDevice {
 public:
  TTestFollowerDevice() : TTestMetaDevice(u"TestFollower") { UpdateElementName(); }
  bool OnlyDownstreamDestinations() const override { return true; }
};

// A meta device of two links: the first registered by the base's
// operations, the second under the device's own names; it names itself.
class TTestHydraDevice : public TMetaDevice {
 public:
  TTestHydraDevice();
  void UpdateShortName() override;
};

// A send device of one output, and one of three.
class TTestSendDevice : public TMultiSendDevice {
 public:
  TTestSendDevice();
};
class TTestMultibandSendDevice : public TMultiSendDevice {
 public:
  TTestMultibandSendDevice();
};

// A device holding a chain of its own, as container devices do.
class TTestContainerDevice : public TEffectDevice {
 public:
  TTestContainerDevice();
  TFilterDeviceContainer& Chain() const { return *mpChain; }

 private:
  TPtr<TFilterDeviceContainer> mpChain;
};

// Registers the test song's devices while it lives (with the device
// model's scope).
class TSongTestScope : public TDeviceModelScope {
 public:
  TSongTestScope();
};

// The fixture of the meta and send device tests: a song of three
// sequencer tracks, the master track and two send tracks, made after the
// model started.
class SongDeviceTest : public ::testing::Test {
 protected:
  // A new device of the class at the index of the chain (the end for -1).
  template <typename TDevice>
  TDevice& Put(TFilterDeviceContainer& chain, int index = -1) {
    TPtr<TDevice> pDevice(new TDevice());
    chain.InsertDevice(pDevice.Get(), index < 0 ? chain.DeviceCount() : index);
    return *pDevice;
  }
  // Fills a chain with devices named "<prefix>0" ... up to the count.
  void Fill(TFilterDeviceContainer& chain, const std::string& prefix, int count);
  // The changes of the function form one recorded step.
  template <typename TFunction>
  void Gesture(TFunction function) {
    TUndoManeuverScope scope(&mSong);
    function();
  }

  TSongTestScope mScope;
  TTestSong mSong{3, 2};
};

namespace VelmoraTest {

// Writes down the link's index changes and its destination-changed bang in
// the order they arrive: "Track 1"; "[" before and "]" after the bang.
class TIndexRecorder : public TGuiObject {
 public:
  explicit TIndexRecorder(TMetaDeviceLink& link);
  ~TIndexRecorder() override;
  void Heard(TObservable* sender, int kind);

  std::vector<std::string> mHeard;

 private:
  std::vector<TObservable*> Observed() const;

  TMetaDeviceLink& mLink;
};

// "Track,Effect,Parameter" of the link's GUI values.
std::string Indices(const TMetaDeviceLink& link);
void SetIndices(TMetaDeviceLink& link, float track, float effect, float parameter);
// "<device display name>/<parameter name>", or "none".
std::string Describe(const TFilterDeviceParameter* parameter);

}  // namespace VelmoraTest

}  // namespace velmora
