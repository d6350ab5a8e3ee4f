/*
 * Runs a chain of effects headed by a sample mixer and keeps what points into it by device index
 * in step. When a device is inserted, removed or swapped, the hooks tell the owner's other chains,
 * while the DeviceIndicesShifted group passes such moves to the instrument's macro mappings.
 * Routing is stored as -1 for the track or as the index of an output pair, and translated to a
 * list entry for display. Preset files go through the sample generator if it owns the chain,
 * otherwise through the base class.
 */
#include "model/instrument/SampleFilterDeviceChain.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/Timeline.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

const char16_t kEffectsCategory[] = u"Audio/Effects";

}  // namespace

TSampleFilterDeviceChain::TSampleFilterDeviceChain() {
  // Plug-in devices also when the host lists no effect (see the track
  // chains).
  Devices().SetAcceptedDeviceClasses(DeviceClassesOfCategory(
      TString(kEffectsCategory), {u"TSampleMixerDevice", u"TAudioPluginDevice"}));
  // Name and routing are written and undoable; the meter atomics are not registered and exist only
  // at run time.
  VELMORA_ADD_MEMBER(mName, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mRoutingIndex, kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TSampleFilterDeviceChain::~TSampleFilterDeviceChain() = default;

bool TSampleFilterDeviceChain::IsDeviceTypeAllowed(const TString& deviceName) {
  // Devices that drive the instrument or take audio in from outside only
  // make sense on a track.
  for (const char16_t* refused : {u"*Instr. MIDI Control", u"*Instr. MIDI-CC",
                                  u"*Instr. Automation", u"*Instr. Macros", u"#ReWire Input"}) {
    if (deviceName == TString(refused)) {
      return false;
    }
  }
  return true;
}

TSampleMixerDevice* TSampleFilterDeviceChain::MixerDevice() const {
  return dynamic_cast<TSampleMixerDevice*>(Device(0));
}

bool TSampleFilterDeviceChain::IsNeutral() const {
  const TSampleMixerDevice* pMixer = MixerDevice();
  // Volumes and pans are compared exactly, so a volume of 0.999 already counts as a change. The
  // test on the mixer has to come first because the later terms dereference it.
  return pMixer && HasNoUserDevices() && mRoutingIndex.Value() <= 0 &&
         pMixer->mpVolume->Value() == 1.0f && pMixer->mpPostVolume->Value() == 1.0f &&
         pMixer->mpPanning->Value() == 0.5f && pMixer->mpPostPanning->Value() == 0.5f;
}

TStringList TSampleFilterDeviceChain::RoutingTargetNames() const {
  TStringList names;
  // The order fixes what an entry means to RoutingEntry and SetRoutingEntry: with the track
  // offered, entry 0 is the track and entry 1 the first output pair; without it, entry 0 is the
  // first pair.
  if (OffersTrackRouting()) {
    names.Append(ExpandProductMacros(TString(u"Track")));
  }
  AppendOutputPairNames(names);
  return names;
}

// A song created without track routing (the plug-in's) sends every chain
// to an output pair.
bool TSampleFilterDeviceChain::OffersTrackRouting() const {
  const auto* pSong = dynamic_cast<const TVelmoraSong*>(DocumentRoot());
  return !pSong || pSong->TrackRoutingEnabled();
}

int TSampleFilterDeviceChain::RoutingEntry() const {
  // With the track, -1 becomes 0 and 2 becomes 3; without it, -1 is raised to 0 and 2 stays 2.
  return OffersTrackRouting() ? RoutingIndex() + 1 : std::max(RoutingIndex(), 0);
}

void TSampleFilterDeviceChain::SetRoutingEntry(int entry) {
  // Undoes the shift of RoutingEntry. Nothing is clamped, so the entry has to come from the
  // current target names.
  mRoutingIndex.SetValue(OffersTrackRouting() ? entry - 1 : entry);
}

int TSampleFilterDeviceChain::IndexInOwner() const {
  const TEffectChainOwner* pOwner = TEffectChainOwner::Of(this);
  return pOwner ? pOwner->IndexOfDeviceChain(this) : -1;
}

void TSampleFilterDeviceChain::StoreMeterLevels(float left, float right, int status) {
  // Each value is atomic by itself, but the three are not stored as one: a reader may pair a new
  // left level with the previous right one. The relaxed order also means that other data must not
  // be published through them.
  mMeterLeft.store(left, std::memory_order_relaxed);
  mMeterRight.store(right, std::memory_order_relaxed);
  mMeterStatus.store(status, std::memory_order_relaxed);
}

TSampleFilterDeviceChain::TMeterLevels TSampleFilterDeviceChain::ReadMeterLevels() const {
  TMeterLevels levels;
  levels.mLeft = mMeterLeft.load(std::memory_order_relaxed);
  levels.mRight = mMeterRight.load(std::memory_order_relaxed);
  levels.mHeldLeft = mMeterHeldLeft.load(std::memory_order_relaxed);
  levels.mHeldRight = mMeterHeldRight.load(std::memory_order_relaxed);
  levels.mStatus = mMeterStatus.load(std::memory_order_relaxed);
  return levels;
}

float TSampleFilterDeviceChain::LatchMeterLevels() {
  // Loaded once, so the level returned is the one held, even if the audio side stores a new one in
  // between.
  const float right = mMeterRight.load(std::memory_order_relaxed);
  mMeterHeldLeft.store(mMeterLeft.load(std::memory_order_relaxed), std::memory_order_relaxed);
  mMeterHeldRight.store(right, std::memory_order_relaxed);
  return right;
}

// ---- chain

bool TSampleFilterDeviceChain::IsFixedDeviceKind(const TFilterDevice* device) const {
  return dynamic_cast<const TSampleMixerDevice*>(device) != nullptr;
}

bool TSampleFilterDeviceChain::AcceptsDevice(const TFilterDevice* device) const {
  const TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  if (!device || !pFactory) {
    return false;
  }
  TFilterDeviceFactory::TDeviceInfo query;
  query.mTypeName = TFilterDevice::ClassNameOf(device);
  query.mDisplayName = device->DeviceTypeName();
  return pFactory->ContainsDevice(query, TString(kEffectsCategory)) &&
         IsDeviceTypeAllowed(device->DeviceTypeName());
}

// Sets index before the first call of operation, so callers' lambdas can capture it by reference
// and read this chain's place. An index of -1 returns early, which also keeps a null owner out of
// the loop.
template <typename TOperation>
bool TSampleFilterDeviceChain::ForEachOtherChain(int& index, TOperation operation) const {
  const TEffectChainOwner* pOwner = TEffectChainOwner::Of(this);
  index = pOwner ? pOwner->IndexOfDeviceChain(this) : -1;
  if (index == -1) {
    return false;
  }
  for (int i = 0; i < pOwner->DeviceChainCount(); ++i) {
    TFilterDeviceContainer* pChain = pOwner->DeviceChain(i);
    if (pChain && pChain != this) {
      operation(*pChain);
    }
  }
  return true;
}

void TSampleFilterDeviceChain::AfterInsertDevice(TFilterDevice* /*device*/, int index) {
  const int count = DeviceCount();
  if (index + 1 == count) {
    return;
  }
  // The count already includes the new device. Inserted at 1 into a chain that now has 4, it
  // pushed old indices 1 and 2 up by one, reported as {1, 3} with delta 1.
  const TIndexRange range{index, count - 1};
  int chain = -1;
  ForEachOtherChain(
      chain, [&](TFilterDeviceContainer& other) { other.ForEachDeviceShifted(chain, range, 1); });
}

// Must run while the indices are still the old ones. If the shift of AfterRemoveDevice came first,
// a reference to the next device would take over the removed index and could not be told from one
// to the removed device.
void TSampleFilterDeviceChain::BeforeRemoveDevice(TFilterDevice* /*device*/, int index) {
  int chain = -1;
  ForEachOtherChain(
      chain, [&](TFilterDeviceContainer& other) { other.ForEachDeviceRemoved(chain, index); });
}

void TSampleFilterDeviceChain::AfterRemoveDevice(TFilterDevice* /*device*/, int index) {
  // The count is the one after the removal: taking index 1 out of 4 devices gives {1, 3} with
  // delta -1, and taking out the last gives {3, 3}.
  const TIndexRange range{index, DeviceCount()};
  int chain = -1;
  ForEachOtherChain(
      chain, [&](TFilterDeviceContainer& other) { other.ForEachDeviceShifted(chain, range, -1); });
}

void TSampleFilterDeviceChain::AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) {
  // Each now stands where the other stood.
  const int indexA = IndexOfDevice(b);
  // If a went from 1 to 3 and b from 3 to 1, looking up b gives 1 and looking up a gives 3, so the
  // indices passed on are the places before the swap.
  const int indexB = IndexOfDevice(a);
  int chain = -1;
  ForEachOtherChain(chain, [&](TFilterDeviceContainer& other) {
    other.ForEachDeviceSwapped(chain, indexA, indexB);
  });
}

namespace {

// The generator's macro owner and the chain's place in the generator; null
// outside an instrument.
TInstrumentGlobalProperties* MacroOwnerOfChain(const TSampleFilterDeviceChain& chain, int& index) {
  const auto* pGenerator =
      dynamic_cast<const TInstrumentSampleGenerator*>(chain.ParentSkippingLists());
  index = pGenerator ? pGenerator->IndexOfDeviceChain(&chain) : -1;
  return index != -1 ? pGenerator->GlobalProperties() : nullptr;
}

}  // namespace

void TSampleFilterDeviceChain::DeviceIndicesShifted(const TIndexRange& range, int delta) {
  int chain = -1;
  // The condition fills chain before the call reads it; without a macro owner the move is ignored.
  if (TInstrumentGlobalProperties* pProperties = MacroOwnerOfChain(*this, chain)) {
    pProperties->ShiftMacroTargetDevicesInSampleFxChain(chain, range, delta);
  }
}

void TSampleFilterDeviceChain::DeviceRemovedAt(int index) {
  int chain = -1;
  if (TInstrumentGlobalProperties* pProperties = MacroOwnerOfChain(*this, chain)) {
    pProperties->RemoveMacroTargetsOfSampleFxChainDevice(chain, index);
  }
}

void TSampleFilterDeviceChain::DevicesSwappedAt(int a, int b) {
  int chain = -1;
  if (TInstrumentGlobalProperties* pProperties = MacroOwnerOfChain(*this, chain)) {
    pProperties->SwapMacroTargetDevicesInSampleFxChain(chain, a, b);
  }
}

void TSampleFilterDeviceChain::PrepareAppendedCopy(TFilterDevice* copy) {
  copy->ClearAllMidiMappings();
}

void TSampleFilterDeviceChain::LoadingEnds(bool success) {
  TEffectDeviceChain::LoadingEnds(success);
  // Not tied to success: a failed load ends with this step too.
  EnsureFixedFirstDevice(new TSampleMixerDevice());
}

// ---- preset files

namespace {

// No value for a chain outside an instrument's song.
std::optional<bool> RunPresetFileOperation(TSampleFilterDeviceChain& chain, const TString& path,
                                           TInstrumentSampleGenerator::TFileOperation operation) {
  // No value and false differ: no value lets the caller fall back to the base class, while false
  // is the operation's own failure and is passed on without a second try.
  auto* generator = dynamic_cast<TInstrumentSampleGenerator*>(TEffectChainOwner::Of(&chain));
  return generator ? generator->WithDeviceChainSelected(chain.IndexInOwner(), path, operation)
                   : std::nullopt;
}

}  // namespace

bool TSampleFilterDeviceChain::LoadPresetFile(const TString& path) {
  const std::optional<bool> loaded =
      RunPresetFileOperation(*this, path, &TInstrumentFileHandler::LoadSampleDeviceChainFile);
  return loaded ? *loaded : TEffectDeviceChain::LoadPresetFile(path);
}

bool TSampleFilterDeviceChain::SavePresetFile(const TString& path) {
  const std::optional<bool> saved =
      RunPresetFileOperation(*this, path, &TInstrumentFileHandler::SaveSampleDeviceChainFile);
  return saved ? *saved : TEffectDeviceChain::SavePresetFile(path);
}

}  // namespace velmora
