/*
 * Keeps a remote-control device tied to one instrument and its title current. Moves in the
 * document tree, changes of the link and changes of the observed instrument end in UpdateLink,
 * where a derived device asks LinkedInstrument for its target and hands that to ObserveInstrument.
 * When the song's instruments move, the InstrumentIndex functions compute the new link, and
 * assigning it sets off the same update. The free functions at the end serve the audio side: they
 * make the same choice of instrument from the player's objects and work out the delay and track
 * for messages to it.
 */
#include "devices/registry/meta/InstrumentControlDevice.h"

#include <cmath>

#include "audio_io/Rewire.h"
#include "audio_io/midi/MidiIO.h"
#include "foundation/text/ValueText.h"
#include "hosting/api/PluginLabels.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"
#include "player/instrument/SampleDspDeviceChain.h"

namespace velmora {

namespace {

int SelectedInstrumentOr(int unlinked) {
  const TVelmoraSong* pSong = TVelmoraSong::Instance();
  return pSong ? pSong->SelectedInstrumentIndex() : unlinked;
}

// The search starts at the parent, so the node itself is not considered, and the nearest
// instrument wins.
TVelmoraInstrument* InstrumentAbove(const TDocumentNode* node) {
  for (TDocumentNode* pNode = node->Parent(); pNode; pNode = pNode->Parent()) {
    if (auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(pNode)) {
      return pInstrument;
    }
  }
  return nullptr;
}

}  // namespace

// Both ends of the range count, and -1 stays -1 whatever the range. With instruments 3 to 9
// shifted by 1, a link to 5 becomes 6 and a link to 2 stays 2.
int InstrumentIndex::Shifted(int index, const TRange<int>& instruments, int delta) {
  return index != -1 && index >= instruments.mMin && index <= instruments.mMax ? index + delta
                                                                               : index;
}

// Only a link to the removed instrument changes here. Higher indices come back as they are; moving
// them down is a matter for Shifted.
int InstrumentIndex::Removed(int index, int removed) { return index == removed ? -1 : index; }

// Swapping 2 and 5 turns 2 into 5 and 5 into 2, while 3 stays 3.
int InstrumentIndex::Swapped(int index, int a, int b) {
  return index == a ? b : index == b ? a : index;
}

TInstrumentControlDevice::TInstrumentControlDevice(const TString& name, const TString& shortName,
                                                   int unlinked)
    : TEffectDevice(name, name, shortName), mLinkedInstrument(SelectedInstrumentOr(unlinked)) {
  // An UpdateLink called while this constructor runs reaches only the empty base version, so a
  // derived constructor has to call it once its own members stand.
  mLinkedInstrument.AddObserver(this, &TInstrumentControlDevice::ObservedChanged);
}

// The observer base ends every subscription.
TInstrumentControlDevice::~TInstrumentControlDevice() = default;

void TInstrumentControlDevice::ParentSet() {
  TEffectDevice::ParentSet();
  UpdateLink();
}

void TInstrumentControlDevice::ParentCleared() {
  TEffectDevice::ParentCleared();
  UpdateLink();
}

void TInstrumentControlDevice::AttachedToDocumentRoot(TDocumentRoot* root) {
  TEffectDevice::AttachedToDocumentRoot(root);
  // LinkedInstrument looks for the song at the document root, so a track device can resolve its
  // link only from here on.
  UpdateLink();
}

void TInstrumentControlDevice::DetachedFromDocumentRoot(TDocumentRoot* formerRoot) {
  TEffectDevice::DetachedFromDocumentRoot(formerRoot);
  UpdateLink();
}

void TInstrumentControlDevice::LoadingEnds(bool success) {
  TEffectDevice::LoadingEnds(success);
  UpdateLink();
}

// Only the notification after a change counts. The one that subscribing sends would otherwise lead
// from ObserveInstrument back into UpdateLink.
void TInstrumentControlDevice::ObservedChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateLink();
  }
}

void TInstrumentControlDevice::WatchInstrument(TVelmoraInstrument& instrument, bool plugin,
                                               bool watch) {
  TInstrumentPluginGenerator& generator = instrument.PluginGenerator();
  // The name has to stay first: without `plugin` the loop below stops after one entry.
  TObservable* observables[] = {&instrument.Name(), &generator.PluginAssignedObservable(),
                                &generator.PluginRemovedObservable(),
                                &generator.AliasInstrumentIndex()};
  const int count = plugin ? 4 : 1;
  for (int i = 0; i < count; ++i) {
    if (watch) {
      observables[i]->AddObserver(this, &TInstrumentControlDevice::ObservedChanged);
    } else {
      observables[i]->RemoveObserver(this, &TInstrumentControlDevice::ObservedChanged);
    }
  }
}

void TInstrumentControlDevice::ObserveInstrument(TVelmoraInstrument* instrument, bool plugin) {
  TVelmoraInstrument* pObserved = mObservedInstrument.Get();
  // The same instrument keeps its subscriptions as they are, so a different `plugin` value has no
  // effect until the instrument changes.
  if (pObserved == instrument) {
    return;
  }
  if (pObserved) {
    // The old subscriptions end with the flag they were made with, so this has to come before
    // mObservesPlugin is overwritten.
    WatchInstrument(*pObserved, mObservesPlugin, false);
  }
  mObservedInstrument = instrument;
  mObservesPlugin = plugin;
  // Subscribing calls back at once (attached), which changes nothing.
  if (instrument) {
    WatchInstrument(*instrument, plugin, true);
  }
}

TString TInstrumentControlDevice::InstrumentTitle(TVelmoraInstrument& instrument,
                                                  const TString& unnamed) const {
  const TString name = StripPluginIdentifierPrefix(instrument.Name().Value());
  // An instrument without a name at link 7 and `unnamed` "Instr." gives "Instr.07". The test comes
  // after stripping, so a name that was nothing but the prefix counts as unnamed too.
  return name.IsEmpty() ? unnamed + IntToString(mLinkedInstrument.Value(), TString(u"%.2d")) : name;
}

TFilterDeviceParameter* TInstrumentControlDevice::NewControlParameter(const TString& name,
                                                                      float defaultValue,
                                                                      int bipolar) {
  // The caller takes the new parameter over and has to hold it, as the macros device does in its
  // TPtr members.
  auto* pParameter = new TFilterDeviceParameter(name, TRange<float>{0.0f, 1.0f}, defaultValue,
                                                TFilterDeviceParameter::kContinuousParameter,
                                                bipolar, TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetAppliesImmediately(1);
  return pParameter;
}

void TInstrumentControlDevice::RegisterLinkedInstrument() {
  VELMORA_ADD_MEMBER(mLinkedInstrument, kOptionFlags);
}

void TInstrumentControlDevice::RegisterSlotMember(TObservable& member, const char16_t* arrayName,
                                                  int slot) {
  AddMember(&member, MemberElementName(IndexedMemberName(arrayName, slot)), kOptionFlags);
}

TVelmoraInstrument* TInstrumentControlDevice::LinkedInstrument() const {
  TFilterDeviceContainer* pContainer = ParentContainer();
  if (!pContainer) {
    return nullptr;
  }
  // The root container decides, not the direct one, so a device in a nested chain is judged by the
  // chain at the top. In a sample effect chain the link is not even read.
  TFilterDeviceContainer* pRoot = pContainer->RootContainer();
  if (dynamic_cast<TSampleFilterDeviceChain*>(pRoot)) {
    return InstrumentAbove(pRoot);
  }
  const auto* pSong = dynamic_cast<const TVelmoraSong*>(DocumentRoot());
  const int index = mLinkedInstrument.Value();
  // With four instruments the links 0 to 3 resolve. -1, an index past the end and a root that is
  // no song give null.
  if (!pSong || index < 0 || index >= pSong->InstrumentCount()) {
    return nullptr;
  }
  return dynamic_cast<TVelmoraInstrument*>(pSong->Instrument(index));
}

void TInstrumentControlDevice::ClearExternalLinks() { mLinkedInstrument = -1; }

void TInstrumentControlDevice::SamplesShifted(const TIndexRange& instruments, int delta) {
  InstrumentIndex::Follow(mLinkedInstrument,
                          InstrumentIndex::Shifted(mLinkedInstrument.Value(), instruments, delta));
}

void TInstrumentControlDevice::SampleRemoved(int instrument) {
  // The link drops to -1 instead of sliding on to the instrument that takes the removed one's
  // place.
  InstrumentIndex::Follow(mLinkedInstrument,
                          InstrumentIndex::Removed(mLinkedInstrument.Value(), instrument));
}

void TInstrumentControlDevice::SamplesSwapped(int instrumentA, int instrumentB) {
  InstrumentIndex::Follow(mLinkedInstrument, InstrumentIndex::Swapped(mLinkedInstrument.Value(),
                                                                      instrumentA, instrumentB));
}

// The names are returned only if the instrument has a device name, both MIDI and Rewire exist and
// the name belongs to a known output. Otherwise the list is empty, which ControllerSlotName treats
// as nothing published.
TStringList PublishedControllerNames(const TVelmoraInstrument* instrument) {
  if (!instrument || !instrument->MidiGenerator().HasDeviceName()) {
    return TStringList();
  }
  const TString name = instrument->MidiGenerator().DeviceName();
  const TMidiIO* pMidi = TMidiIO::Instance();
  const TRewireMaster* pRewire = TRewireMaster::Instance();
  if (!pMidi || !pRewire || pMidi->OutputDeviceIndex(name) < 0) {
    return TStringList();
  }
  return pRewire->ControllerNamesOfChannel(name);
}

TString ControllerSlotName(int number, const TString& userName, const TStringList& published) {
  if (number == -1) {
    return TString(u"Disabled");
  }
  TString name = TString(u"CC ") + IntToString(number);
  // A number inside the published list ignores the user's name. With nothing published, number 7
  // and the user name "Cutoff" give "CC 7 (Cutoff)"; with an entry at 7, that entry is shown
  // alone.
  if (number >= 0 && number < published.Count()) {
    return published[number].IsEmpty() ? name : published[number];
  }
  if (!userName.IsEmpty()) {
    name.Append(TString(u" (") + userName + TString(u")"));
  }
  return name;
}

// ---- audio side

TPlayerSong* PlayerSongOf(const TDspDevice& device) {
  return device.Engine() ? &device.Engine()->PlayerSong() : nullptr;
}

int32_t ChainChangeDelayInLines(const TDspDevice& device) {
  const double framesPerLine = device.Engine() ? device.Engine()->FramesPerLine() : 0.0;
  // This also keeps the division below from a zero line length.
  if (!device.Chain() || framesPerLine <= 0.0) {
    return 0;
  }
  // An offset of 1000 frames at 5000 frames per line is 51.2 and rounds to 51, about a fifth of a
  // line.
  return int32_t(std::lround(device.Chain()->EventOffset() * 256.0 / framesPerLine));
}

// The count of sequencer tracks doubles as the master's index: with 8 of them, track 3 returns 3,
// while a send track or a missing chain returns 8.
int32_t MessageTrackOf(const TDspDevice& device, const TPlayerSong& song) {
  const TPlayerDspDeviceChain* pChain = device.Chain() ? device.Chain()->RootChain() : nullptr;
  const int32_t track = pChain ? pChain->Track() : -1;
  // Devices of no sequencer track play through the master.
  return track < 0 || song.IsSendTrack(track) ? song.SequencerTrackCount() : track;
}

TPlayerSongInstrument* ControlledPlayerInstrument(const TDspDevice& device, int32_t linked) {
  TPlayerSong* pSong = PlayerSongOf(device);
  if (!pSong) {
    return nullptr;
  }
  const TPlayerDspDeviceChain* pChain = device.Chain() ? device.Chain()->RootChain() : nullptr;
  // As in LinkedInstrument, the root chain is asked first. A sample chain without an engine or
  // generator gives null and does not fall back to `linked`.
  if (const auto* pSampleChain = dynamic_cast<const TPlayerSampleDspDeviceChain*>(pChain)) {
    const TPlayerInstrumentSampleGenerator* pGenerator =
        pSampleChain->PdcEngine() ? pSampleChain->PdcEngine()->Generator() : nullptr;
    return pGenerator ? pSong->Instrument(pGenerator->Instrument()) : nullptr;
  }
  return linked >= 0 ? pSong->Instrument(linked) : nullptr;
}

}  // namespace velmora
