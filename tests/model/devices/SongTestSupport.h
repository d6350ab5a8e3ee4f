#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/MultiSendDevice.h"
#include "model/devices/TestSendDevices.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackTestSupport.h"

namespace velmora {

class TTestSong;
class TTestInstrument;

// An instrument's effect chain with its name: it tells the devices of the
// instrument's other effect chains when its devices move, and the song
// when they changed, as the instrument's effect chains do.
class TTestEffectChain : public TFilterDeviceContainer {
 public:
  TTestEffectChain();

  void AfterInsertDevice(TFilterDevice* device, int index) override;
  void BeforeRemoveDevice(TFilterDevice* device, int index) override;
  void AfterRemoveDevice(TFilterDevice* device, int index) override;
  void AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) override;
  void DevicesChanged() override;

  TObservableBaseType<TString> mName;

 private:
  // Runs the function on every other chain with this chain's index.
  void ForOtherChains(const std::function<void(TFilterDeviceContainer& chain, int own)>& function);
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
// order, each with its track chain headed by the mixer of its kind, and one
// instrument. Its track edits tell every device of every track chain, as
// the song's "Insert Track", "Delete Track" and "Swap Tracks" do, and it
// fires its notice when the devices of a track chain changed.
class TTestSong : public TDocumentRoot, public TTimelineSong {
 public:
  TTestSong(int sequencerTracks, int sendTracks);
  ~TTestSong() override;

  int TimelineTrackCount() const override { return 0; }
  TTrack* TimelineTrack(int /*index*/) const override { return nullptr; }
  TObservableBaseType<double>& TimelineLength() override { return mTimelineLength; }

  int TrackCount() const override { return mpTracks->NodeCount(); }
  TTrack* Track(int index) const override;
  int SequencerTrackCount() const override { return mSequencerTrackCount; }
  int MasterAndSendTrackCount() const override { return TrackCount() - mSequencerTrackCount; }
  void SelectDeviceChainOfDevice(TFilterDevice* device) override;

  TChainTestTrack& SongTrack(int index) const { return *mpTracks->At(index); }
  TTrackFilterDeviceChain& Chain(int index) const { return *SongTrack(index).mpChain; }
  TTestInstrument& Instrument() const { return *mpInstrument; }

  // A sequencer track at the index (at most the sequencer track count).
  TChainTestTrack& InsertSequencerTrack(int index);
  // A send track before the send track of the index (or after all).
  TChainTestTrack& InsertSendTrack(int sendIndex);
  void DeleteTrack(int index);
  void SwapTracks(int a, int b);
  // Inside the song's name bang.
  void RenameTrack(int index, const char16_t* name);

  // The devices SelectDeviceChainOfDevice was called with.
  std::vector<TFilterDevice*> mSelectedChainsOf;

 private:
  TChainTestTrack& InsertTrack(int index, TTrackMixerDevice* mixer, bool sequencer);
  // Every device of every track chain.
  template <typename TFunction>
  void ForEachTrackDevice(TFunction function) const;
  // The song keeps its tracks' indices current.
  void NumberTracks();
  void ChainDevicesChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDocumentList<TChainTestTrack>> mpTracks;
  TPtr<TTestInstrument> mpInstrument;
  TObservableBaseType<double> mTimelineLength;
  int mSequencerTrackCount = 0;
};

// A meta device of one link (or more) that registers the first link's six
// members.
class TTestMetaDevice : public TMetaDevice {
 public:
  TTestMetaDevice();
  explicit TTestMetaDevice(const char16_t* typeName, int linkCount = 1);
};

// A meta device that drives only devices processed after it.
class TTestFollowerDevice : public TTestMetaDevice {
 public:
  TTestFollowerDevice() : TTestMetaDevice(u"TestFollower") { UpdateElementName(); }
  bool OnlyDownstreamDestinations() const override { return true; }
};

// A meta device of two links: the first registered by the base's
// operations, the second under the device's own names; it names itself.
class TTestHydraDevice : public TTestMetaDevice {
 public:
  TTestHydraDevice();
  void UpdateShortName() override;
};

// A device holding a chain of its own, as container devices do.
class TTestContainerDevice : public TEffectDevice {
 public:
  TTestContainerDevice();
  TFilterDeviceContainer& Chain() const { return *mpChain; }

 private:
  TPtr<TFilterDeviceContainer> mpChain;
};

// The track chains' classes and test devices, with the test song's
// devices registered and listed in the device factory under
// "Audio/Effects/Test".
class TSongTestScope : public TTrackChainTestScope {
 public:
  TSongTestScope();
};

// The fixture of the meta and send device tests: a song of three
// sequencer tracks, the master track and two send tracks, made after the
// model started.
class SongDeviceTest : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  // A new device of the class at the index of the chain (the end for -1).
  template <typename TDevice>
  TDevice& Put(TFilterDeviceContainer& chain, int index = -1) {
    TPtr<TDevice> pDevice(new TDevice());
    chain.InsertDevice(pDevice.Get(), index < 0 ? chain.DeviceCount() : index);
    return *pDevice;
  }
  // Fills a chain up to the count with devices named after their places:
  // "<prefix>1" at index 1 ...
  void Fill(TFilterDeviceContainer& chain, const std::string& prefix, int count);
  TDocumentRoot& GestureDocument() override { return mSong; }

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
  void Heard(TObservable* sender, TNotificationKind kind);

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
