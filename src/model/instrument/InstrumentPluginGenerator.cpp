/*
 * Connects an instrument to a plug-in, which it holds in its own slot or borrows through an alias
 * to another instrument or to a device in a track's chain. ResolveAlias turns these cases into one
 * device, and the naming and routing code builds on it. Handlers on the slot, the device and the
 * routings keep the output list and the instrument's name in step with the plug-in. Aliases and
 * routings refer to tracks, devices and instruments by index, so the shift, swap and release
 * methods have to be called when those lists change.
 */
#include "model/instrument/InstrumentPluginGenerator.h"

#include "document/undo/ActionRecord.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "hosting/api/PluginLabels.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Both openings serve to write a name and to find the group again later, so a change here also
// decides which existing names can be updated.
const char16_t kAliasNumberOpening[] = u"(Instr. ";
const char16_t kFxAliasTextOpening[] = u"(Track";

// Whether the name carries "<architecture><kind>" of any architecture.
bool ContainsPrefixOfAnyArchitecture(const TString& name, const char16_t* kind) {
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    // The kind has to follow the architecture directly, so a name with \" FX alias\" after the
    // architecture does not count as one with \" alias\" there.
    if (name.ContainsNoCase(PluginArchitectureName(architecture) + kind)) {
      return true;
    }
  }
  return false;
}

// In a name that carries a prefix of the kind, every copy of the group from
// the opening to the next ")" becomes what make answers for the text
// between them; an empty answer leaves the name alone.
template <typename TMake>
void ReplaceNameGroup(TObservableBaseType<TString>* pName, const char16_t* kind,
                      const char16_t* opening, TMake make) {
  if (!pName || !ContainsPrefixOfAnyArchitecture(pName->Value(), kind)) {
    return;
  }
  TString name = pName->Value();
  const int openingLength = TString(opening).Length();
  const int start = name.Find(TString(opening));
  // The search for the closing bracket begins behind the opening, so an earlier \")\" in the
  // device name is not taken for it. Without an opening or a closing bracket the name stays.
  const int end = start == -1 ? -1 : name.FindChar(u')', start + openingLength);
  if (end == -1) {
    return;
  }
  // For \"(Instr. 0A)\" the callback gets \"0A\" and has to answer the complete new group,
  // brackets included.
  const TString group = make(name.SubString(start + openingLength, end));
  if (group.IsEmpty()) {
    return;
  }
  name.ReplaceAll(name.SubString(start, end + 1), group);
  *pName = name;
}

// Whether the generator made the name: a prefix of an architecture (plain,
// alias or FX alias, with ": " or "_"), then "<device> (<detail>)".
bool IsGeneratedInstrumentName(const TString& name) {
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    for (const bool underscore : {false, true}) {
      for (TString prefix :
           {PluginArchitectureLabelPrefix(architecture), PluginAliasLabelPrefix(architecture),
            PluginFxAliasLabelPrefix(architecture)}) {
        // Names are also accepted with \"_\" in place of \": \", so both spellings of a prefix are
        // tried.
        if (underscore) {
          prefix.ReplaceAll(TString(u": "), TString(u"_"));
        }
        // The pattern asks for a bracketed part after the prefix and allows more text behind it. A
        // name with the prefix but without brackets counts as the user's own.
        if (name.MatchesWildcardNoCase(prefix + u"*(*)*")) {
          return true;
        }
      }
    }
  }
  return false;
}

// "(Track:02 Device:03)".
TString FxAliasText(const TInstrumentPluginFxAlias& alias) {
  // The indices are written as they are stored, counted from zero and padded to two digits.
  return TString(kFxAliasTextOpening) + u":" + IntToString(alias.mTrackIndex, TString(u"%02d")) +
         u" Device:" + IntToString(alias.mDeviceIndex, TString(u"%02d")) + u")";
}

}  // namespace

void ValueToText(const TInstrumentPluginFxAlias& value, TString& text) {
  text = IntPairToString(value.mTrackIndex, value.mDeviceIndex);
}

bool TextToValue(const TString& text, TInstrumentPluginFxAlias& value) {
  return StringToIntPair(value.mTrackIndex, value.mDeviceIndex, text);
}

// ---- output routing

TInstrumentPluginRouting::TInstrumentPluginRouting() {
  VELMORA_ADD_MEMBER(mEnabled, kMemberStored);
  VELMORA_ADD_MEMBER(mName, kMemberStored);
  VELMORA_ADD_MEMBER(mMixMode, kMemberStored);
  VELMORA_ADD_MEMBER(mAutoAssign, kMemberStored);
  VELMORA_ADD_MEMBER(mAssignedTrack, kMemberStored);
  UpdateElementName();
}

TInstrumentPluginRouting::~TInstrumentPluginRouting() = default;

// ---- slot events

TInstrumentPluginDeviceEvent::TInstrumentPluginDeviceEvent(TAudioPluginDevice* device)
    : mpDevice(device) {}

TInstrumentPluginDeviceEvent::~TInstrumentPluginDeviceEvent() = default;

// ---- generator

TInstrumentPluginGenerator::TInstrumentPluginGenerator()
    : mpOutputRoutings(new TDocumentList<TInstrumentPluginRouting>()),
      mpPluginDevice(new TDocumentSlot<TAudioPluginDevice>()) {
  VELMORA_ADD_MEMBER(mChannel, kMemberStored);
  VELMORA_ADD_MEMBER(mTranspose, kMemberStored);
  VELMORA_ADD_MEMBER(mVolume, kMemberStored);
  AddChildNode(mpOutputRoutings.Get(), MemberElementName(u"mpOutputRoutings"), kMemberStored);
  // Without a plug-in the generator has its first output; appended once
  // the list knows its items' element name.
  const TPtr<TInstrumentPluginRouting> pFirst(new TInstrumentPluginRouting());
  // Asks ResolveAlias, which reads the plug-in slot, so the slot has to exist before this line;
  // the initialiser list sees to that. With the slot empty the name is plain \"Bus #01\".
  pFirst->Name() = RoutingDefaultName(0);
  mpOutputRoutings->Append(pFirst.Get());
  VELMORA_ADD_MEMBER(mAutoSuspend, kMemberStored);
  VELMORA_ADD_MEMBER(mAliasInstrumentIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mAliasFxIndices, kMemberStored);
  TList<TString> accepted;
  accepted.Append(TString(u"TAudioPluginDevice"));
  mpPluginDevice->SetAcceptedTypes(accepted);
  AddChildNode(mpPluginDevice.Get(), MemberElementName(u"mpPluginDevice"), kMemberStored);
  UpdateElementName();
  // The first routing was appended before the list was observed, so RoutingAdded never saw it and
  // it has to be hooked up by hand.
  ObserveRouting(pFirst.Get(), true);
  mpOutputRoutings->AddedObservable().AddObserver(this, &TInstrumentPluginGenerator::RoutingAdded);
  mpOutputRoutings->RemovedObservable().AddObserver(this,
                                                    &TInstrumentPluginGenerator::RoutingRemoved);
  mpPluginDevice->OptionalNodes().AddedObservable().AddObserver(
      this, &TInstrumentPluginGenerator::PluginDeviceAdded);
  mpPluginDevice->OptionalNodes().RemovedObservable().AddObserver(
      this, &TInstrumentPluginGenerator::PluginDeviceRemoved);
}

// Takes the handlers off the device, which would otherwise keep pointing at a generator that is
// gone.
TInstrumentPluginGenerator::~TInstrumentPluginGenerator() { ObserveDevice(false); }

void TInstrumentPluginGenerator::LoadingEnds(bool) {
  // Matching the routings to the plug-in after loading is no edit by the user, so it must not
  // appear as an undo step.
  TSuspendUndoScope noUndo(DocumentRoot());
  UpdateRoutingsFromPlugin();
}

void TInstrumentPluginGenerator::SetInstrumentIndex(int index) {
  mInstrumentIndex = index;
  // An alias to another instrument stops here because the device it resolves to is linked to that
  // instrument, and this index would overwrite the link. A negative index is stored without
  // touching the device.
  if (index < 0 || HasAliasInstrument()) {
    return;
  }
  if (TAudioPluginDevice* pDevice = ResolveAlias()) {
    pDevice->SetTrackLink(-1, index);
  }
}

// ---- the plug-in

TAudioPluginDevice* TInstrumentPluginGenerator::PluginDevice() const {
  return mpPluginDevice->Content();
}

// Follows instrument aliases from generator to generator until one has none, then takes the device
// in that one's slot or the one its FX alias names. If instrument 3 points to 1 and 1 has its own
// plug-in, both get the device of 1. A broken link anywhere on the way gives null, so callers have
// to check.
TAudioPluginDevice* TInstrumentPluginGenerator::ResolveAlias() const {
  auto* pSong = dynamic_cast<TVelmoraSong*>(DocumentRoot());
  const TInstrumentPluginGenerator* pGenerator = this;
  // A cycle of aliases in a file or host chunk must not hang the host: no
  // chain that ends is longer than the song has instruments.
  int hops = 0;
  while (pGenerator->HasAliasInstrument()) {
    const int alias = pGenerator->mAliasInstrumentIndex.Value();
    // The hop counter comes last and so counts just the links that passed the other tests. In a
    // song with 4 instruments the fifth hop gives up. An instrument that names itself is caught at
    // once.
    if (!pSong || alias < 0 || alias >= pSong->InstrumentCount() ||
        alias == pGenerator->InstrumentIndex() || ++hops > pSong->InstrumentCount()) {
      return nullptr;
    }
    auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(pSong->Instrument(alias));
    if (!pInstrument) {
      return nullptr;
    }
    pGenerator = &pInstrument->PluginGenerator();
  }
  // The FX alias is read from the generator at the end of the chain, so an alias to an instrument
  // that itself uses a track device reaches that device too.
  if (!pGenerator->AliasFxIsValid()) {
    return pGenerator->PluginDevice();
  }
  const TInstrumentPluginFxAlias fx = pGenerator->mAliasFxIndices.Value();
  // The stored track and device indices are checked on each call, since they can name places the
  // song does not have.
  if (!pSong || fx.mTrackIndex < 0 || fx.mTrackIndex >= pSong->TrackCount()) {
    return nullptr;
  }
  const TTrackFilterDeviceChain* pChain = pSong->SequencerTrack(fx.mTrackIndex)->TrackDeviceChain();
  if (fx.mDeviceIndex < 0 || fx.mDeviceIndex >= pChain->DeviceCount()) {
    return nullptr;
  }
  // The chain can hold other kinds of devices; an index that lands on one of those gives null.
  return dynamic_cast<TAudioPluginDevice*>(pChain->Device(fx.mDeviceIndex));
}

// The device must not be null, as its settings are read before it is put into the slot.
void TInstrumentPluginGenerator::AssignPlugin(TAudioPluginDevice* device) {
  SetUndoActionName(ExpandProductMacros(TString(u"Assign Plugin")));
  THoldCommandQueues hold(this);
  mAutoSuspend = device->AutoSuspendEnabled();
  // The alias has to go before the routings are updated below, because UpdateRoutingsFromPlugin
  // does nothing while there is one.
  mAliasInstrumentIndex = -1;
  mpPluginDevice->SetNode(device);
  UpdateRoutingsFromPlugin();
  if (mInstrumentIndex >= 0) {
    device->SetTrackLink(-1, mInstrumentIndex);
  }
}

void TInstrumentPluginGenerator::ReleasePlugin() {
  SetUndoActionName(ExpandProductMacros(TString(u"Release Plugin")));
  THoldCommandQueues hold(this);
  if (!PluginDevice()) {
    return;
  }
  // Instruments that borrow this plug-in are released first; otherwise their alias would lead to
  // an empty slot.
  if (auto* pSong = dynamic_cast<TVelmoraSong*>(DocumentRoot())) {
    for (int i = 0; i < pSong->InstrumentCount(); ++i) {
      auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(pSong->Instrument(i));
      if (pInstrument &&
          pInstrument->PluginGenerator().AliasInstrumentIndex().Value() == mInstrumentIndex) {
        pInstrument->PluginGenerator().ReleaseAlias();
      }
    }
  }
  mpPluginDevice->Clear();
  // Erasing from the end keeps the routing at index 0, which is reused below and reset to the
  // state a new generator has.
  while (OutputRoutingCount() > 1) {
    mpOutputRoutings->Erase(OutputRoutingCount() - 1);
  }
  TInstrumentPluginRouting& first = *OutputRoutingAt(0);
  first.Enabled() = true;
  // Built after the slot was cleared, so the output name of the released plug-in no longer gets
  // into it.
  first.Name() = RoutingDefaultName(0);
  first.AutoAssign() = true;
  first.AssignedTrack() = -1;
  SetFallBackInstrumentName();
}

// Fits the number of routings, their default names and the connected buses to the generator's own
// plug-in. An alias is left out because the outputs belong to the plug-in's owner. Without a
// running plug-in the routings stay as they were stored, so the user's settings survive until it
// is there.
void TInstrumentPluginGenerator::UpdateRoutingsFromPlugin() {
  TAudioPluginDevice* pDevice = HasAnyAlias() ? nullptr : ResolveAlias();
  TAudioPlugin* pPlugin = pDevice ? pDevice->Plugin() : nullptr;
  if (!pPlugin) {
    return;
  }
  const int outputs = pPlugin->NumOutputs();
  // A plug-in without outputs still keeps one routing, since ReleasePlugin reads the one at index
  // 0 without asking.
  const int count = std::max(outputs, 1);
  while (OutputRoutingCount() > count) {
    mpOutputRoutings->Erase(OutputRoutingCount() - 1);
  }
  while (OutputRoutingCount() < count) {
    const TPtr<TInstrumentPluginRouting> pRouting(new TInstrumentPluginRouting());
    // Just a routing added to an empty list starts enabled. If a plug-in with 4 outputs meets the
    // one routing from the constructor, the three new ones start disabled.
    pRouting->Enabled() = OutputRoutingCount() == 0;
    mpOutputRoutings->Append(pRouting.Get());
  }
  for (int i = 0; i < OutputRoutingCount(); ++i) {
    TObservableBaseType<TString>& name = OutputRoutingAt(i)->Name();
    // Empty names and names in the pattern of RoutingDefaultName are rebuilt, so they pick up the
    // plug-in's current output names. A name the user chose stays, unless it begins like a default
    // one.
    if (name.Value().IsEmpty() || name.Value().MatchesWildcard(TString(u"Bus #??*"))) {
      name = RoutingDefaultName(i);
    }
  }
  // Counts the plug-in's outputs and not the routings, because the single routing of a plug-in
  // without outputs has no bus behind it. The lists were matched above, so a routing exists for
  // each of these outputs.
  for (int i = 0; i < outputs; ++i) {
    pDevice->ConnectOutputBus(i, OutputRoutingAt(i)->Enabled().Value());
  }
}

// Writes a name made of prefix, device and detail. A name the user typed is kept unless force is
// set, which is why the current name is examined before anything is written.
void TInstrumentPluginGenerator::RefreshInstrumentName(bool force) {
  auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(Parent());
  if (!pInstrument) {
    return;
  }
  const bool generated = IsGeneratedInstrumentName(pInstrument->Name().Value());
  TAudioPluginDevice* pDevice = ResolveAlias();
  TAudioPlugin* pPlugin = pDevice ? pDevice->Plugin() : nullptr;
  if (!pPlugin) {
    // With no plug-in to name, a leftover generated name is replaced by that of the first sample,
    // or emptied. A name of the user's own stays here even with force.
    if (force && generated) {
      TInstrumentSampleGenerator& samples = pInstrument->SampleGenerator();
      pInstrument->Name() = samples.HasSampleData() ? samples.Sample(0)->Name().Value() : TString();
    }
    return;
  }
  if (!generated && !force) {
    return;
  }
  const int architecture = pPlugin->PluginType();
  const TString device = pDevice->DisplayName();
  // The cases come in the order ResolveAlias follows them, so the label fits the device that was
  // found.
  if (HasAliasInstrument()) {
    // The index is written in hexadecimal with two digits, so alias index 10 gives \"(Instr.
    // 0A)\", the form UpdateAliasNumberInName looks for.
    pInstrument->Name() = PluginAliasLabelPrefix(architecture) + device + u" " +
                          kAliasNumberOpening +
                          IntToString(mAliasInstrumentIndex.Value(), TString(u"%02X")) + u")";
  } else if (AliasFxIsValid()) {
    const TInstrumentPluginFxAlias fx = mAliasFxIndices.Value();
    pInstrument->Name() = PluginFxAliasLabelPrefix(architecture) + device + u" " + FxAliasText(fx);
  } else {
    pInstrument->Name() = PluginArchitectureLabelPrefix(architecture) + device + u" (" +
                          pPlugin->CurrentProgramName() + u")";
  }
}

// ---- reactions

void TInstrumentPluginGenerator::ObserveRouting(TInstrumentPluginRouting* routing, bool observe) {
  // The routing's name and mix mode are not watched, so changing them does not fire the routings
  // bang from here.
  for (TObservable* pObservable : {static_cast<TObservable*>(&routing->Enabled()),
                                   static_cast<TObservable*>(&routing->AutoAssign()),
                                   static_cast<TObservable*>(&routing->AssignedTrack())}) {
    if (observe) {
      pObservable->AddObserver(this, &TInstrumentPluginGenerator::RoutingChanged);
    } else {
      pObservable->RemoveObserver(this, &TInstrumentPluginGenerator::RoutingChanged);
    }
  }
}

void TInstrumentPluginGenerator::RoutingAdded(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (kind == kNotifyAfterChange && pEvent) {
    // The list holds routings and nothing else, so the static cast is enough.
    ObserveRouting(static_cast<TInstrumentPluginRouting*>(pEvent->Node()), true);
  }
}

void TInstrumentPluginGenerator::RoutingRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  if (kind == kNotifyAfterChange && pEvent) {
    ObserveRouting(static_cast<TInstrumentPluginRouting*>(pEvent->Node()), false);
  }
}

void TInstrumentPluginGenerator::RoutingChanged(TObservable* sender, TNotificationKind kind) {
  // The phases are passed on separately because the bus is to be switched between them: listeners
  // of the after phase find it already connected or disconnected.
  if (kind == kNotifyBeforeChange) {
    mRoutingsChanged.NotifyBeforeChange();
    return;
  }
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Through an alias the buses belong to the instrument that owns the plug-in, so they are left
  // alone and the bang is all that happens.
  TAudioPluginDevice* pDevice = HasAnyAlias() ? nullptr : ResolveAlias();
  if (pDevice && pDevice->Plugin()) {
    for (int i = 0; i < OutputRoutingCount(); ++i) {
      // The sender's address tells which routing was switched. A change of auto-assign or the
      // assigned track matches none and leaves the buses alone.
      if (sender == &OutputRoutingAt(i)->Enabled()) {
        pDevice->ConnectOutputBus(i, OutputRoutingAt(i)->Enabled().Value());
      }
    }
  }
  mRoutingsChanged.NotifyAfterChange();
}

void TInstrumentPluginGenerator::ObserveDevice(bool observe) {
  // Moving to another device first takes the handlers off the old one, so a device is not observed
  // twice.
  if (observe && mpObservedDevice) {
    ObserveDevice(false);
  }
  // Detaching uses the remembered device and not the slot's content, which may already be another
  // one or nothing by then. What is added below has to be removed below as well, handler for
  // handler.
  TAudioPluginDevice* pDevice = observe ? PluginDevice() : mpObservedDevice.Get();
  if (!pDevice) {
    return;
  }
  if (observe) {
    pDevice->PluginInstantiatedObservable().AddObserver(
        this, &TInstrumentPluginGenerator::DeviceBusesChanged);
    pDevice->BusesObservable().AddObserver(this, &TInstrumentPluginGenerator::DeviceBusesChanged);
    pDevice->ProgramObservable().AddObserver(this,
                                             &TInstrumentPluginGenerator::DeviceProgramChanged);
    mpObservedDevice = pDevice;
  } else {
    pDevice->PluginInstantiatedObservable().RemoveObserver(
        this, &TInstrumentPluginGenerator::DeviceBusesChanged);
    pDevice->BusesObservable().RemoveObserver(this,
                                              &TInstrumentPluginGenerator::DeviceBusesChanged);
    pDevice->ProgramObservable().RemoveObserver(this,
                                                &TInstrumentPluginGenerator::DeviceProgramChanged);
    mpObservedDevice = nullptr;
  }
}

namespace {

// Tells the observers of the generator's bang about the device, through a
// one-time event that carries it.
template <typename TEvent>
void FirePluginDeviceEvent(TObservable& bang, TObservable* sender, TNotificationKind kind) {
  const auto* pListEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  // Without observers no event object is made.
  if (!bang.HasObservers() || !pListEvent) {
    return;
  }
  // The device is taken from the list event and not from the slot, which does not hold it yet
  // before an insert and no longer holds it after a removal.
  const TPtr<TEvent> pEvent(new TEvent(dynamic_cast<TAudioPluginDevice*>(pListEvent->Node())));
  if (kind == kNotifyBeforeChange) {
    pEvent->FireBefore(bang);
  } else {
    pEvent->FireAfter(bang);
  }
}

}  // namespace

void TInstrumentPluginGenerator::PluginDeviceAdded(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // The device is observed and the routings are updated before the event goes out, so listeners
    // that react to the new plug-in find matching outputs. The device is observed again after undo
    // and redo too, since handlers are not part of the recorded state.
    ObserveDevice(true);
    // Undo and redo put the routings back as they were recorded.
    if (!IsRestoring()) {
      UpdateRoutingsFromPlugin();
    }
  }
  if (IsChangeKind(kind)) {
    FirePluginDeviceEvent<TInstrumentPluginAssignedObservable>(mPluginAssigned, sender, kind);
  }
}

void TInstrumentPluginGenerator::PluginDeviceRemoved(TObservable* sender, TNotificationKind kind) {
  // The handlers come off before the removal, so changes the device makes on its way out no longer
  // reach the routings or the name.
  if (kind == kNotifyBeforeChange) {
    ObserveDevice(false);
  }
  if (IsChangeKind(kind)) {
    FirePluginDeviceEvent<TInstrumentPluginRemovedObservable>(mPluginRemoved, sender, kind);
  }
}

void TInstrumentPluginGenerator::DeviceBusesChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // Reached when the plug-in has started up or changed its buses. Neither is an edit by the
    // user, so the new routings are kept out of undo.
    TSuspendUndoScope noUndo(DocumentRoot());
    UpdateRoutingsFromPlugin();
  }
}

void TInstrumentPluginGenerator::DeviceProgramChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    TSuspendUndoScope noUndo(DocumentRoot());
    // Without force, a new program changes just a name the generator made; a name the user typed
    // stays.
    RefreshInstrumentName(false);
  }
}

// ---- FX aliases in the song's track chains

void TInstrumentPluginGenerator::ShiftAliasFxIndex(int track, const TIndexRange& devices,
                                                   int delta) {
  // Keeps the alias on the same device when others in its track are inserted or removed. If a
  // device is inserted at 1 in track 2, the range from 1 on shifts by 1, and an alias to track 2,
  // device 3 goes to device 4. An alias into another track is left alone.
  const TInstrumentPluginFxAlias fx = mAliasFxIndices.Value();
  if (fx.IsValid() && fx.mTrackIndex == track && fx.mDeviceIndex >= devices.mMin &&
      fx.mDeviceIndex <= devices.mMax) {
    SetFxAlias({track, fx.mDeviceIndex + delta});
  }
}

void TInstrumentPluginGenerator::SwapFxAliasDevices(int track, int a, int b) {
  const TInstrumentPluginFxAlias fx = mAliasFxIndices.Value();
  if (fx.IsValid() && fx.mTrackIndex == track && (fx.mDeviceIndex == a || fx.mDeviceIndex == b)) {
    // The alias follows its device to the other place, so the instrument goes on playing the same
    // plug-in.
    SetFxAlias({track, fx.mDeviceIndex == a ? b : a});
  }
}

void TInstrumentPluginGenerator::ReleaseFxAliasOfRemovedDevice(int track, int device) {
  // Track and device both have to match. When a device is removed, this has to run before the
  // devices behind it are shifted, or an alias to the next device would already carry the removed
  // index.
  if (mAliasFxIndices.Value() == TInstrumentPluginFxAlias{track, device}) {
    ReleaseFxAlias();
  }
}

// ---- output routings

TString TInstrumentPluginGenerator::RoutingDefaultName(int index) const {
  // Numbers are shown from one: index 0 becomes \"Bus #01\", or \"Bus #01 - Main\" if the plug-in
  // calls that output \"Main\". UpdateRoutingsFromPlugin recognises default names by this
  // beginning, so the two have to be changed together.
  TString name = TString(u"Bus #") + IntToString(index + 1, TString(u"%02d"));
  const TAudioPluginDevice* pDevice = ResolveAlias();
  const TAudioPlugin* pPlugin = pDevice ? pDevice->Plugin() : nullptr;
  // The name is asked for only if the plug-in has that output; otherwise the number stands alone.
  if (pPlugin && pPlugin->NumOutputs() > index && !pPlugin->OutputName(index).IsEmpty()) {
    name += TString(u" - ") + pPlugin->OutputName(index);
  }
  return name;
}

void TInstrumentPluginGenerator::ShiftAssignedTracks(const TIndexRange& tracks, int delta) {
  for (int i = 0; i < OutputRoutingCount(); ++i) {
    TObservableBaseType<int>& track = OutputRoutingAt(i)->AssignedTrack();
    // -1 stands for no track and is left alone whatever the range. With tracks from 4 on shifting
    // by 1, a routing to 4 goes to 5 and one to 3 stays.
    if (track.Value() != -1 && track.Value() >= tracks.mMin && track.Value() <= tracks.mMax) {
      track = track.Value() + delta;
    }
  }
  // An FX alias names its device by track as well, so it has to move along or it would reach into
  // another track's chain.
  const TInstrumentPluginFxAlias fx = mAliasFxIndices.Value();
  if (fx.IsValid() && fx.mTrackIndex >= tracks.mMin && fx.mTrackIndex <= tracks.mMax) {
    SetFxAlias({fx.mTrackIndex + delta, fx.mDeviceIndex});
  }
}

void TInstrumentPluginGenerator::SwapAssignedTracks(int a, int b) {
  for (int i = 0; i < OutputRoutingCount(); ++i) {
    TObservableBaseType<int>& track = OutputRoutingAt(i)->AssignedTrack();
    // The else keeps a routing that was just moved from a to b from being moved back.
    if (track.Value() == a) {
      track = b;
    } else if (track.Value() == b) {
      track = a;
    }
  }
  const TInstrumentPluginFxAlias fx = mAliasFxIndices.Value();
  if (fx.IsValid() && (fx.mTrackIndex == a || fx.mTrackIndex == b)) {
    SetFxAlias({fx.mTrackIndex == a ? b : a, fx.mDeviceIndex});
  }
}

void TInstrumentPluginGenerator::ClearAssignedTrack(int track) {
  for (int i = 0; i < OutputRoutingCount(); ++i) {
    TInstrumentPluginRouting* pRouting = OutputRoutingAt(i);
    if (pRouting->AssignedTrack().Value() == track) {
      pRouting->AssignedTrack() = -1;
      // With its track gone, the routing goes back to automatic assignment, as in a new routing
      // reset by ReleasePlugin.
      pRouting->AutoAssign() = true;
    }
  }
  // The device the alias pointed to goes with its track, so the alias is released and not pointed
  // at a neighbour.
  if (AliasFxIsValid() && mAliasFxIndices.Value().mTrackIndex == track) {
    ReleaseFxAlias();
  }
}

// The FX alias moved with its track; "(Track:02 Device:03)" in a name the
// generator made follows.
void TInstrumentPluginGenerator::SetFxAlias(const TInstrumentPluginFxAlias& alias) {
  mAliasFxIndices = alias;
  // The old text between the brackets is ignored, since the new group is built from the alias
  // alone. A name without the FX alias prefix stays as it is.
  ReplaceNameGroup(InstrumentName(), u" FX alias", kFxAliasTextOpening,
                   [&](const TString&) { return FxAliasText(alias); });
}

// ---- aliases

TObservableBaseType<TString>* TInstrumentPluginGenerator::InstrumentName() const {
  auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(Parent());
  // Null when the generator has no instrument as its parent; ReplaceNameGroup accepts that and
  // does nothing.
  return pInstrument ? &pInstrument->Name() : nullptr;
}

// The index is stored unchecked. ResolveAlias checks it on use and answers null if it is out of
// range or names this instrument.
void TInstrumentPluginGenerator::AssignAliasInstrument(int index) {
  SetUndoActionName(ExpandProductMacros(TString(u"Assign Plugin Instrument Alias")));
  mAliasInstrumentIndex = index;
}

void TInstrumentPluginGenerator::ReleaseAlias() {
  SetUndoActionName(ExpandProductMacros(TString(u"Release Plugin Instrument Alias")));
  SetFallBackInstrumentName();
  mAliasInstrumentIndex = -1;
}

void TInstrumentPluginGenerator::ReleaseFxAlias() {
  SetUndoActionName(ExpandProductMacros(TString(u"Release Plugin FX Alias")));
  SetFallBackInstrumentName();
  // A default-constructed value stands for no FX alias.
  mAliasFxIndices = TInstrumentPluginFxAlias();
}

// Without a plug-in the instrument is named after what it still plays:
// its first sample, or nothing; one that plays a MIDI device keeps its name.
void TInstrumentPluginGenerator::SetFallBackInstrumentName() {
  auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(Parent());
  if (!pInstrument || pInstrument->MidiGenerator().HasDeviceName()) {
    return;
  }
  TInstrumentSampleGenerator& samples = pInstrument->SampleGenerator();
  // Replaces the name without asking whether the generator made it, unlike RefreshInstrumentName.
  pInstrument->Name() = samples.HasSampleData() ? samples.Sample(0)->Name().Value() : TString();
}

void TInstrumentPluginGenerator::ShiftAliasInstrumentIndex(const TIndexRange& range, int delta) {
  const int index = mAliasInstrumentIndex.Value();
  // An index of -1, for no alias, lies outside a range that starts at 0 or above and so stays -1.
  if (index < range.mMin || index > range.mMax) {
    return;
  }
  mAliasInstrumentIndex = index + delta;
  // Has to follow the write above, because the new number is read from the member.
  UpdateAliasNumberInName();
}

// "(Instr. 0A)" in a name the generator made follows the alias index.
void TInstrumentPluginGenerator::UpdateAliasNumberInName() {
  ReplaceNameGroup(InstrumentName(), u" alias", kAliasNumberOpening, [&](const TString& number) {
    int read = 0;
    // The number is read just to see whether the text is hexadecimal; its value is not used. If
    // the index went from 10 to 11, \"(Instr. 0A)\" becomes \"(Instr. 0B)\", while a group such as
    // \"(Instr. xyz)\" gives an empty answer and leaves the name alone.
    return StringToInt(read, number, TString(u"%X"))
               ? TString(kAliasNumberOpening) +
                     IntToString(mAliasInstrumentIndex.Value(), TString(u"%02X")) + u")"
               : TString();
  });
}

}  // namespace velmora
