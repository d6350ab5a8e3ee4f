/*
 * Builds a small song in memory, with tracks, an instrument and simple devices, so that tests can
 * move chains and devices about and watch how links between them follow. Each structural edit
 * changes a list and tells the devices of the chains which indices were removed, shifted or
 * swapped, then fires a change notice for the song or instrument. Removals are announced before
 * the list changes and the shifts that follow them afterwards. The recorder and text helpers at
 * the end turn a link's state into strings that tests can compare.
 */
#include "model/devices/SongTestSupport.h"

#include "document/undo/ActionRecord.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/text/ValueText.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

namespace {

// Null when the node's root is not a TTestSong, so callers have to check the result.
TTestSong* SongOf(const TDocumentNode* node) { return dynamic_cast<TTestSong*>(node->DocumentRoot()); }

}  // namespace

// ---- effect chain

TTestEffectChain::TTestEffectChain() {
  VELMORA_ADD_MEMBER(mName, kMemberWritten | kMemberUndoable);
  // While a base constructor runs, the object still has the base's type, so the constructors here
  // make this call for their own class, after the members are added.
  UpdateElementName();
}

void TTestEffectChain::ForOtherChains(
    const std::function<void(TFilterDeviceContainer& chain, int own)>& function) {
  // Without a TTestInstrument as owner, or when it doesn't list this chain, own stays -1. The loop
  // condition tests that first, so pInstrument is not touched and the function is not run.
  auto* pInstrument = dynamic_cast<TTestInstrument*>(TEffectChainOwner::Of(this));
  const int own = pInstrument ? pInstrument->IndexOfDeviceChain(this) : -1;
  for (int c = 0; own != -1 && c < pInstrument->DeviceChainCount(); ++c) {
    if (c != own) {
      function(pInstrument->Chain(c), own);
    }
  }
}

void TTestEffectChain::AfterInsertDevice(TFilterDevice* /*device*/, int index) {
  const int count = DeviceCount();
  // The count already includes the new device. One appended at the end moves no other, so nothing
  // is told; inserting at 1 into a chain of three gives a count of 4 and announces {1, 3} with a
  // shift of 1.
  if (count != index + 1) {
    ForOtherChains([&](TFilterDeviceContainer& chain, int own) {
      chain.ForEachDeviceShifted(own, TIndexRange{index, count - 1}, 1);
    });
  }
}

void TTestEffectChain::BeforeRemoveDevice(TFilterDevice* /*device*/, int index) {
  // Told while the device is still in its chain, so a listener can still look it up at this index.
  // The shift of the later devices follows in AfterRemoveDevice.
  ForOtherChains(
      [&](TFilterDeviceContainer& chain, int own) { chain.ForEachDeviceRemoved(own, index); });
}

void TTestEffectChain::AfterRemoveDevice(TFilterDevice* /*device*/, int index) {
  const int count = DeviceCount();
  // The count no longer includes the removed device, so an index equal to it means the last one
  // went and nothing moved up. Removing index 1 of four leaves 3 and announces {1, 3} with a shift
  // of -1.
  if (index != count) {
    ForOtherChains([&](TFilterDeviceContainer& chain, int own) {
      chain.ForEachDeviceShifted(own, TIndexRange{index, count}, -1);
    });
  }
}

void TTestEffectChain::AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) {
  // Looked up after the swap, so each index is the device's new place; together they are the same
  // two places as before.
  const int indexA = IndexOfDevice(a);
  const int indexB = IndexOfDevice(b);
  ForOtherChains([&](TFilterDeviceContainer& chain, int own) {
    chain.ForEachDeviceSwapped(own, indexA, indexB);
  });
}

void TTestEffectChain::DevicesChanged() {
  if (TTestSong* pSong = SongOf(this)) {
    pSong->InstrumentChainDevicesChangedBang().NotifyChange();
  }
}

// ---- instrument

TTestInstrument::TTestInstrument() : mpChains(new TDocumentList<TTestEffectChain>()) {
  AddChildNode(mpChains.Get(), u"DeviceChains", kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TFilterDeviceContainer* TTestInstrument::DeviceChain(int index) const {
  return index >= 0 && index < DeviceChainCount() ? mpChains->At(index) : nullptr;
}

TObservableBaseType<TString>* TTestInstrument::DeviceChainName(int index) {
  return index >= 0 && index < DeviceChainCount() ? &mpChains->At(index)->mName : nullptr;
}

TTestEffectChain& TTestInstrument::InsertChain(int index, const char16_t* name) {
  const int count = DeviceChainCount();
  // The shift is announced in old indices, before the new chain is in the list, so only devices of
  // the existing chains hear it. Inserting at 1 among three chains announces {1, 2} with a shift
  // of 1; appending announces nothing.
  if (index < count) {
    ForEachDevice([&](TFilterDevice& device) {
      device.BroadcastChainsShifted(TFilterDevice::TIndexRange{index, count - 1}, 1);
    });
  }
  TPtr<TTestEffectChain> pChain(new TTestEffectChain());
  pChain->mName = TString(name);
  mpChains->Insert(pChain.Get(), index);
  mChainsChanged.NotifyChange();
  return *pChain;
}

void TTestInstrument::DeleteChain(int index) {
  // Must come before the erase: the devices hear of the removal while the chain is still at this
  // index, and those of the doomed chain hear it too.
  ForEachDevice([&](TFilterDevice& device) { device.BroadcastChainRemoved(index); });
  const int count = DeviceChainCount();
  mpChains->Erase(index);
  // The count was taken before the erase, so the range names old indices: deleting chain 0 of
  // three announces {1, 2} with a shift of -1. Deleting the last chain moves no other.
  if (index < count - 1) {
    ForEachDevice([&](TFilterDevice& device) {
      device.BroadcastChainsShifted(TFilterDevice::TIndexRange{index + 1, count - 1}, -1);
    });
  }
  mChainsChanged.NotifyChange();
}

void TTestInstrument::SwapChains(int a, int b) {
  mpChains->Swap(a, b);
  // Told after the swap, so a device that looks up a chain by index finds the new order.
  ForEachDevice([&](TFilterDevice& device) { device.BroadcastChainsSwapped(a, b); });
  mChainsChanged.NotifyChange();
}

void TTestInstrument::RenameChain(int index, const char16_t* name) {
  // The name is written between the two notices, so observers can read the old name in the first
  // and the new one in the second.
  mChainNameChanged.NotifyBeforeChange();
  Chain(index).mName = TString(name);
  mChainNameChanged.NotifyAfterChange();
}

// ---- song

TTestSong::TTestSong(int sequencerTracks, int sendTracks)
    : mpTracks(new TDocumentList<TChainTestTrack>()), mpInstrument(new TTestInstrument()) {
  AddChildNode(mpTracks.Get(), u"Tracks", kMemberWritten | kMemberUndoable);
  AddChildNode(mpInstrument.Get(), u"Instrument", kMemberWritten | kMemberUndoable);
  UpdateElementName();
  // The order matters: InsertSendTrack counts on the master standing right after the sequencer
  // tracks. With (3, 2) the tracks are "Track 01" to "Track 03" at 0 to 2, "Master" at 3 and the
  // sends at 4 and 5.
  for (int i = 0; i < sequencerTracks; ++i) {
    InsertSequencerTrack(i).SetName(TString(u"Track ") + IntToString(i + 1, TString(u"%02d")));
  }
  InsertTrack(TrackCount(), new TMasterTrackMixerDevice(), false).SetName(TString(u"Master"));
  for (int i = 0; i < sendTracks; ++i) {
    InsertSendTrack(i).SetName(TString(u"Send Track ") + IntToString(i + 1, TString(u"%02d")));
  }
}

// The body runs while the track list and the instrument still exist; members are destroyed only
// after it.
TTestSong::~TTestSong() { DetachAll(); }

TTrack* TTestSong::Track(int index) const {
  return index >= 0 && index < TrackCount() ? mpTracks->At(index) : nullptr;
}

void TTestSong::SelectDeviceChainOfDevice(TFilterDevice* device) {
  // Only records the call, so a test can check which devices were asked for.
  mSelectedChainsOf.push_back(device);
}

template <typename TFunction>
void TTestSong::ForEachTrackDevice(TFunction function) const {
  for (int t = 0; t < TrackCount(); ++t) {
    for (int d = 0; d < Chain(t).DeviceCount(); ++d) {
      function(*Chain(t).Device(d));
    }
  }
}

void TTestSong::NumberTracks() {
  for (int i = 0; i < TrackCount(); ++i) {
    SongTrack(i).mIndex = i;
  }
}

void TTestSong::ChainDevicesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Passes on only the second half of a before/after pair, so one change in a chain gives one
  // notice from the song.
  if (kind == kNotifyAfterChange) {
    TrackDevicesChangedBang().NotifyChange();
  }
}

TChainTestTrack& TTestSong::InsertTrack(int index, TTrackMixerDevice* mixer, bool sequencer) {
  const int count = TrackCount();
  // As in InsertChain, the old tracks' devices hear the shift in old indices before the list
  // changes.
  if (index < count) {
    ForEachTrackDevice([&](TFilterDevice& device) {
      device.BroadcastChainsShifted(TFilterDevice::TIndexRange{index, count - 1}, 1);
    });
  }
  TPtr<TChainTestTrack> pTrack(new TChainTestTrack(mixer));
  mpTracks->Insert(pTrack.Get(), index);
  mSequencerTrackCount += sequencer ? 1 : 0;
  // The count and the track indices are brought up to date before the notice below, so its
  // observers see a consistent song.
  NumberTracks();
  // DeleteTrack takes this observer off again before it erases the track.
  pTrack->mpChain->DevicesChangedObservable().AddObserver(this, &TTestSong::ChainDevicesChanged);
  TracksChangedObservable().NotifyChange();
  return *pTrack;
}

TChainTestTrack& TTestSong::InsertSequencerTrack(int index) {
  return InsertTrack(index, new TTrackMixerDevice(), true);
}

TChainTestTrack& TTestSong::InsertSendTrack(int sendIndex) {
  // The master stands at mSequencerTrackCount, so the first send is one further on. With three
  // sequencer tracks and six in all, send index 1 gives 5, while 9 is cut to 6, which appends.
  return InsertTrack(std::min(mSequencerTrackCount + 1 + sendIndex, TrackCount()),
                     new TSendTrackMixerDevice(), false);
}

void TTestSong::DeleteTrack(int index) {
  ForEachTrackDevice([&](TFilterDevice& device) { device.BroadcastChainRemoved(index); });
  const int count = TrackCount();
  // Has to precede the erase, after which this index would name the next track's chain or none.
  Chain(index).DevicesChangedObservable().RemoveObserver(this, &TTestSong::ChainDevicesChanged);
  mpTracks->Erase(index);
  // Compared with the count before the deletion: with three sequencer tracks, deleting index 2
  // leaves two, while deleting the master at 3 changes nothing.
  mSequencerTrackCount -= index < mSequencerTrackCount ? 1 : 0;
  NumberTracks();
  if (index < count - 1) {
    ForEachTrackDevice([&](TFilterDevice& device) {
      device.BroadcastChainsShifted(TFilterDevice::TIndexRange{index + 1, count - 1}, -1);
    });
  }
  TracksChangedObservable().NotifyChange();
}

void TTestSong::SwapTracks(int a, int b) {
  mpTracks->Swap(a, b);
  // The tracks carry their own index, so they are renumbered before the devices are told of the
  // swap.
  NumberTracks();
  ForEachTrackDevice([&](TFilterDevice& device) { device.BroadcastChainsSwapped(a, b); });
  TracksChangedObservable().NotifyChange();
}

void TTestSong::RenameTrack(int index, const char16_t* name) {
  TrackNameChangedBang().NotifyBeforeChange();
  SongTrack(index).SetName(TString(name));
  TrackNameChangedBang().NotifyAfterChange();
}

// ---- test devices

TTestMetaDevice::TTestMetaDevice() : TTestMetaDevice(u"TestMeta") {}

TTestMetaDevice::TTestMetaDevice(const char16_t* typeName, int linkCount)
    : TMetaDevice(TString(typeName), TString(), TString(), linkCount) {
  AddDestTrackParameter();
  AddDestEffectParameter();
  AddDestParameterParameter();
  AddDestMinParameter();
  AddDestMaxParameter();
  AddDestScalingParameter();
  UpdateElementName();
}

TTestHydraDevice::TTestHydraDevice() : TTestMetaDevice(u"TestHydra", 2) {
  // The base constructor asked for two links and registered the first one's six parameters. Here
  // the second link gets three, under names that don't clash with the first's.
  TMetaDeviceLink& second = Link(1);
  RegisterParameter(&second.TrackParameter(), u"mOut2Track");
  RegisterParameter(&second.EffectParameter(), u"mOut2Effect");
  RegisterParameter(&second.ParameterParameter(), u"mOut2Parameter");
  UpdateElementName();
}

void TTestHydraDevice::UpdateShortName() { SetShortName(TString(u"Hydra")); }

TTestContainerDevice::TTestContainerDevice()
    : TEffectDevice(TString(u"TestContainer"), TString(), TString()),
      mpChain(new TFilterDeviceContainer()) {
  AddChildNode(mpChain.Get(), u"Chain", kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TSongTestScope::TSongTestScope() {
  // The class names given here must match those in the device list below, which pairs each device
  // type name with the class to create.
  RegisterDocumentNodeClass(u"TTestMetaDevice", &CreateDocumentNodeOfClass<TTestMetaDevice>);
  RegisterDocumentNodeClass(u"TTestFollowerDevice",
                            &CreateDocumentNodeOfClass<TTestFollowerDevice>);
  RegisterDocumentNodeClass(u"TTestHydraDevice", &CreateDocumentNodeOfClass<TTestHydraDevice>);
  RegisterDocumentNodeClass(u"TTestSendDevice", &CreateDocumentNodeOfClass<TTestSendDevice>);
  RegisterDocumentNodeClass(u"TTestMultibandSendDevice",
                            &CreateDocumentNodeOfClass<TTestMultibandSendDevice>);
  RegisterDocumentNodeClass(u"TTestContainerDevice",
                            &CreateDocumentNodeOfClass<TTestContainerDevice>);
  VelmoraTest::ListDevices({{u"TestMeta", u"TTestMetaDevice"},
                            {u"TestFollower", u"TTestFollowerDevice"},
                            {u"TestHydra", u"TTestHydraDevice"},
                            {u"TestSend", u"TTestSendDevice"},
                            {u"TestMultiband", u"TTestMultibandSendDevice"},
                            {u"TestContainer", u"TTestContainerDevice"}},
                           u"Audio/Effects/Test");
}

void SongDeviceTest::Fill(TFilterDeviceContainer& chain, const std::string& prefix, int count) {
  while (chain.DeviceCount() < count) {
    // Put runs before the name is built, so the count already includes the new device and the name
    // carries its own index. A chain holding just its mixer, filled to 3 with prefix "A", gets
    // "A1" and "A2".
    Put<TTestDevice>(chain).SetCustomName(
        VelmoraTest::Text(prefix + std::to_string(chain.DeviceCount() - 1)));
  }
}

namespace VelmoraTest {

TIndexRecorder::TIndexRecorder(TMetaDeviceLink& link) : mLink(link) {
  for (TObservable* pObservable : Observed()) {
    pObservable->AddObserver(this, &TIndexRecorder::Heard);
  }
}

TIndexRecorder::~TIndexRecorder() {
  for (TObservable* pObservable : Observed()) {
    pObservable->RemoveObserver(this, &TIndexRecorder::Heard);
  }
}

std::vector<TObservable*> TIndexRecorder::Observed() const {
  // The order is relied on: Heard matches the first three entries to its names by position.
  return {&mLink.TrackParameter().GuiValueObservable(),
          &mLink.EffectParameter().GuiValueObservable(),
          &mLink.ParameterParameter().GuiValueObservable(), &mLink.DestinationChangedBang()};
}

void TIndexRecorder::Heard(TObservable* sender, TNotificationKind kind) {
  // Other kinds of notice are dropped, so they leave no entry in the record.
  if (!IsChangeKind(kind)) {
    return;
  }
  if (sender == &mLink.DestinationChangedBang()) {
    mHeard.push_back(kind == kNotifyBeforeChange ? "[" : "]");
    return;
  }
  const char* names[] = {"Track", "Effect", "Parameter"};
  const std::vector<TObservable*> observed = Observed();
  // Index changes are written once, after the change; for a "before" notice the loop doesn't
  // start.
  for (int i = 0; i < 3 && kind == kNotifyAfterChange; ++i) {
    if (sender == observed[i]) {
      // The cast holds because just the three index observables get here; the bang has returned
      // above.
      const float value = static_cast<TObservableBaseType<float>*>(sender)->Value();
      mHeard.push_back(std::string(names[i]) + " " + Utf8(FloatToString(value, TString(u"%g"))));
    }
  }
}

std::string Indices(const TMetaDeviceLink& link) {
  std::string text;
  for (TFilterDeviceParameter* pIndex :
       {&link.TrackParameter(), &link.EffectParameter(), &link.ParameterParameter()}) {
    // "%g" drops trailing zeros, so 1.0, 2.0 and 0.0 read "1,2,0".
    text += (text.empty() ? "" : ",") + Utf8(FloatToString(pIndex->GuiValueObservable().Value(),
                                                           TString(u"%g")));
  }
  return text;
}

void SetIndices(TMetaDeviceLink& link, float track, float effect, float parameter) {
  link.TrackParameter().SetValue(track);
  link.EffectParameter().SetValue(effect);
  link.ParameterParameter().SetValue(parameter);
}

std::string Describe(const TFilterDeviceParameter* parameter) {
  if (!parameter) {
    return "none";
  }
  const TFilterDevice* pDevice = parameter->FindOwnerFilterDevice();
  // A parameter without an owning device reads "?/<name>", which keeps it apart from "none" for no
  // parameter at all.
  return (pDevice ? Utf8(pDevice->DisplayName()) : std::string("?")) + "/" +
         Utf8(parameter->Name());
}

}  // namespace VelmoraTest

}  // namespace velmora
