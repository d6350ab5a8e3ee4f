/*
 * Builds an instrument's global settings node and keeps its macros' mappings in step with edits of
 * the instrument. The constructor creates eight numbered macros and three controller macros and
 * registers them and the settings as members of the document. Macro() maps an index from -3 to 7
 * to its macro, and ForEachMacro walks that range for the queries and the target maintenance. The
 * maintenance methods hold no mapping data themselves: they pass index changes of sets, chains and
 * devices on to every macro.
 */
#include "model/instrument/InstrumentGlobalProperties.h"

#include "foundation/text/ValueText.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// A controller macro: not automated, not MIDI-mapped, not addressed by
// pattern commands; the MIDI controller itself drives it.
TInstrumentMacroParameter* NewControllerMacro(const char16_t* name, int index, bool restsAtZero) {
  auto* pMacro = new TInstrumentMacroParameter(TString(name));
  pMacro->SetTargetIndex(index);
  pMacro->SetFlags(0);
  if (restsAtZero) {
    // The order matters: the reset has to see the new default of zero, otherwise the macro would
    // start at its former default.
    pMacro->SetDefaultToZero();
    pMacro->ResetToDefault();
  }
  return pMacro;
}

}  // namespace

TInstrumentGlobalProperties::TInstrumentGlobalProperties()
    : mpPitchbendMacro(NewControllerMacro(u"Pitchbend", kPitchbendMacro, false)),
      mpModulationWheelMacro(NewControllerMacro(u"Modulation", kModulationWheelMacro, true)),
      mpChannelPressureMacro(NewControllerMacro(u"Channel Pressure", kChannelPressureMacro, true)) {
  // Names count from 1 and target indices from 0: the first pass makes "Macro 1" with target index
  // 0, the last "Macro 8" with 7. The target index is the same number Macro() takes.
  for (int i = 0; i < kMacroCount; ++i) {
    mMacros[i] = new TInstrumentMacroParameter(TString(u"Macro ") + IntToString(i + 1));
    mMacros[i]->SetTargetIndex(i);
    AddChildNode(mMacros[i].Get(), MemberElementName(IndexedMemberName(u"mMacros", i)),
                 kMemberStored);
  }
  AddChildNode(mpPitchbendMacro.Get(), TString(u"PitchbendMacro"), kMemberStored);
  AddChildNode(mpModulationWheelMacro.Get(), TString(u"ModulationWheelMacro"), kMemberStored);
  AddChildNode(mpChannelPressureMacro.Get(), TString(u"ChannelPressureMacro"), kMemberStored);
  // Registered without the stored or written flag its neighbours carry: which macro's mappings are
  // shown is a passing state of the session.
  VELMORA_ADD_MEMBER(mCurrentlyMappedMacro, 0);
  VELMORA_ADD_MEMBER(mMacrosVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mVolume, kMemberStored);
  VELMORA_ADD_MEMBER(mTranspose, kMemberStored);
  VELMORA_ADD_MEMBER(mScale, kMemberStored);
  VELMORA_ADD_MEMBER(mScaleKey, kMemberStored);
  VELMORA_ADD_MEMBER(mQuantize, kMemberStored);
  VELMORA_ADD_MEMBER(mMonophonic, kMemberStored);
  VELMORA_ADD_MEMBER(mMonophonicGlide, kMemberStored);
  VELMORA_ADD_LIST_MEMBER(mComments, kMemberStored);
  VELMORA_ADD_MEMBER(mShowCommentsAfterLoading, kMemberWritten);
  VELMORA_ADD_MEMBER(mBeatsPerMin, kMemberWritten);
  UpdateElementName();
}

TInstrumentGlobalProperties::~TInstrumentGlobalProperties() = default;

void TInstrumentGlobalProperties::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  // After a failed load the macros keep whatever values they have. On success a bend or pressure
  // saved in mid-gesture must not linger, since no controller may be held now.
  if (success) {
    mpPitchbendMacro->ResetToDefault();
    mpChannelPressureMacro->ResetToDefault();
  }
}

void TInstrumentGlobalProperties::SavingBegins() {
  TDocumentNode::SavingBegins();
  // Outside a song the cast gives null and the former tempo stays: the one loaded or set before,
  // or the initial 0.
  if (const auto* pSong = dynamic_cast<const TVelmoraSong*>(DocumentRoot())) {
    mBeatsPerMin = pSong->GlobalSongData()->BeatsPerMin().Value();
  }
}

TInstrumentMacroParameter* TInstrumentGlobalProperties::Macro(int index) const {
  switch (index) {
    case kPitchbendMacro: return mpPitchbendMacro.Get();
    case kModulationWheelMacro: return mpModulationWheelMacro.Get();
    case kChannelPressureMacro: return mpChannelPressureMacro.Get();
    // The range check covers both ends, so -4 and 8 give null instead of reading past the array.
    default: return index >= 0 && index < kMacroCount ? mMacros[index].Get() : nullptr;
  }
}

TStringList TInstrumentGlobalProperties::CommentLines() const {
  TStringList lines;
  for (int i = 0; i < mComments.Count(); ++i) {
    lines.Append(mComments.Value(i));
  }
  return lines;
}

// ---- macro queries

template <typename TFunction>
void TInstrumentGlobalProperties::ForEachMacro(TFunction function) const {
  // Starts at -3, the lowest controller index, and runs to 7, eleven calls in all. The result of
  // Macro() is dereferenced unchecked, so the indices must stay without gaps; a further controller
  // macro needs both a case in Macro() and a lower start here.
  for (int index = kChannelPressureMacro; index < kMacroCount; ++index) {
    function(*Macro(index));
  }
}

bool TInstrumentGlobalProperties::HasMappedMacro() const {
  // Walks the array itself, because ForEachMacro would bring in the controller macros as well.
  for (int i = 0; i < kMacroCount; ++i) {
    if (mMacros[i]->HasMappings()) {
      return true;
    }
  }
  return false;
}

// Adds up mappings, not macros: if one macro maps to the parameter twice and another once, this
// gives 3 while MacrosMappedTo lists two macros.
int TInstrumentGlobalProperties::MappingCountTo(const TFilterDeviceParameter* parameter) const {
  int count = 0;
  ForEachMacro(
      [&](const TInstrumentMacroParameter& macro) { count += macro.MappingCountTo(parameter); });
  return count;
}

// The returned pointers still belong to this node and must not be deleted or kept beyond its life.
TList<TInstrumentMacroParameter*> TInstrumentGlobalProperties::MacrosMappedTo(
    const TFilterDeviceParameter* parameter) const {
  TList<TInstrumentMacroParameter*> macros;
  ForEachMacro([&](TInstrumentMacroParameter& macro) {
    if (macro.IsMappedTo(parameter)) {
      macros.Append(&macro);
    }
  });
  return macros;
}

TString TInstrumentGlobalProperties::MacroNamesMappedTo(
    const TFilterDeviceParameter* parameter) const {
  TString names;
  const TList<TInstrumentMacroParameter*> macros = MacrosMappedTo(parameter);
  for (int i = 0; i < macros.Count(); ++i) {
    // The separator goes before each name but the first, so one macro gives its bare name and none
    // gives an empty text.
    names += (i > 0 ? TString(u", ") : TString()) + macros[i]->ShownName();
  }
  return names;
}

// Climbs from the parameter to its device, the device's container and the sample generator above
// it. A null at any step, a null parameter included, ends in false.
bool TInstrumentGlobalProperties::CanMapMacroTo(const TFilterDeviceParameter* parameter) const {
  const TFilterDevice* pDevice = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  const TFilterDeviceContainer* pChain = pDevice ? pDevice->ParentContainer() : nullptr;
  const auto* pGenerator =
      pChain ? dynamic_cast<const TInstrumentSampleGenerator*>(pChain->ParentSkippingLists())
             : nullptr;
  // The null test on the instrument is needed: with both the generator and this node detached, two
  // null pointers would compare equal and pass.
  if (!pGenerator || pGenerator->Instrument() == nullptr || pGenerator->Instrument() != Parent()) {
    return false;
  }
  if (const auto* pSet = dynamic_cast<const TSampleModulationSet*>(pChain)) {
    // The parent link alone isn't enough; the set must also be found in the generator's own list,
    // as mappings address sets by their index.
    return pGenerator->IndexOfModulationSet(pSet) != -1;
  }
  return dynamic_cast<const TSampleFilterDeviceChain*>(pChain) &&
         pGenerator->IndexOfDeviceChain(pChain) != -1;
}

// ---- target maintenance

void TInstrumentGlobalProperties::ShiftMacroTargetsOfModulationSets(const TRange<int>& sets,
                                                                    int delta) {
  // Mappings address a set by index, so when sets move, their targets have to move by the same
  // delta. With sets 1 and 2 in the range and a delta of 1, targets on them go to 2 and 3.
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    m.ShiftTargetChains(TTargetChain::kModulationSet, sets, delta);
  });
}

void TInstrumentGlobalProperties::RemoveMacroTargetsOfModulationSet(int set) {
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    m.RemoveTargetChain(TTargetChain::kModulationSet, set);
  });
}

void TInstrumentGlobalProperties::SwapMacroTargetsOfModulationSets(int a, int b) {
  // One swap call rather than two shifts: moving 1 to 2 and then 2 to 1 would leave the targets of
  // both sets on 1.
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    m.SwapTargetChains(TTargetChain::kModulationSet, a, b);
  });
}

void TInstrumentGlobalProperties::ShiftMacroTargetsOfSampleFxChains(const TRange<int>& chains,
                                                                    int delta) {
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    // The chain kind keeps the two number ranges apart: effect chain 2 and modulation set 2 are
    // different targets.
    m.ShiftTargetChains(TTargetChain::kSampleDsp, chains, delta);
  });
}

void TInstrumentGlobalProperties::RemoveMacroTargetsOfSampleFxChain(int chain) {
  ForEachMacro(
      [&](TInstrumentMacroParameter& m) { m.RemoveTargetChain(TTargetChain::kSampleDsp, chain); });
}

void TInstrumentGlobalProperties::SwapMacroTargetsOfSampleFxChains(int a, int b) {
  ForEachMacro(
      [&](TInstrumentMacroParameter& m) { m.SwapTargetChains(TTargetChain::kSampleDsp, a, b); });
}

void TInstrumentGlobalProperties::ShiftMacroTargetDevicesInModulationSet(int set,
                                                                         const TRange<int>& devices,
                                                                         int delta) {
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    // Here the range and the delta count devices within the one given set; the set index only
    // selects where they apply.
    m.ShiftTargetDevices(TTargetChain::kModulationSet, set, devices, delta);
  });
}

void TInstrumentGlobalProperties::RemoveMacroTargetsOfModulationSetDevice(int set, int device) {
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    m.RemoveTargetDevice(TTargetChain::kModulationSet, set, device);
  });
}

void TInstrumentGlobalProperties::SwapMacroTargetDevicesInModulationSet(int set, int a, int b) {
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    m.SwapTargetDevices(TTargetChain::kModulationSet, set, a, b);
  });
}

void TInstrumentGlobalProperties::ShiftMacroTargetDevicesInSampleFxChain(int chain,
                                                                         const TRange<int>& devices,
                                                                         int delta) {
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    m.ShiftTargetDevices(TTargetChain::kSampleDsp, chain, devices, delta);
  });
}

void TInstrumentGlobalProperties::RemoveMacroTargetsOfSampleFxChainDevice(int chain, int device) {
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    // Takes the chain first and the device second. Both are plain integers, so exchanged arguments
    // would compile and hit the wrong targets.
    m.RemoveTargetDevice(TTargetChain::kSampleDsp, chain, device);
  });
}

void TInstrumentGlobalProperties::SwapMacroTargetDevicesInSampleFxChain(int chain, int a, int b) {
  ForEachMacro([&](TInstrumentMacroParameter& m) {
    // Both devices lie in the same chain; a and b are their places in it, not chain indices.
    m.SwapTargetDevices(TTargetChain::kSampleDsp, chain, a, b);
  });
}

}  // namespace velmora
