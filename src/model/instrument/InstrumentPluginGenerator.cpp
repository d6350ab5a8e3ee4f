#include "model/instrument/InstrumentPluginGenerator.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// The plug-in architectures, by the index a hosted plug-in reports.
const char16_t* const kArchitectureNames[] = {u"AU", u"VST", u"LADSPA", u"DSSI"};

const char16_t kAliasNumberOpening[] = u"(Instr. ";
const char16_t kFxAliasTextOpening[] = u"(Track";

// Whether the name carries "<architecture><kind>" of any architecture.
bool ContainsPrefixOfAnyArchitecture(const TString& name, const char16_t* kind) {
  for (const char16_t* pArchitecture : kArchitectureNames) {
    if (name.ContainsNoCase(TString(pArchitecture) + kind)) {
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
  const int end = start == -1 ? -1 : name.FindChar(u')', start + openingLength);
  if (end == -1) {
    return;
  }
  const TString group = make(name.SubString(start + openingLength, end));
  if (group.IsEmpty()) {
    return;
  }
  name.ReplaceAll(name.SubString(start, end + 1), group);
  *pName = name;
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

// ---- generator

TInstrumentPluginGenerator::TInstrumentPluginGenerator()
    : mpOutputRoutings(new TDocumentList<TInstrumentPluginRouting>()) {
  VELMORA_ADD_MEMBER(mChannel, kMemberStored);
  VELMORA_ADD_MEMBER(mTranspose, kMemberStored);
  VELMORA_ADD_MEMBER(mVolume, kMemberStored);
  AddChildNode(mpOutputRoutings.Get(), MemberElementName(u"mpOutputRoutings"), kMemberStored);
  // Without a plug-in the generator has its first output; appended once
  // the list knows its items' element name.
  const TPtr<TInstrumentPluginRouting> pFirst(new TInstrumentPluginRouting());
  pFirst->Name() = RoutingDefaultName(0);
  mpOutputRoutings->Append(pFirst.Get());
  VELMORA_ADD_MEMBER(mAutoSuspend, kMemberStored);
  VELMORA_ADD_MEMBER(mAliasInstrumentIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mAliasFxIndices, kMemberStored);
  UpdateElementName();
}

TInstrumentPluginGenerator::~TInstrumentPluginGenerator() = default;

// ---- output routings

TString TInstrumentPluginGenerator::RoutingDefaultName(int index) {
  return TString(u"Bus #") + IntToString(index + 1, TString(u"%02d"));
}

void TInstrumentPluginGenerator::ShiftAssignedTracks(const TIndexRange& tracks, int delta) {
  for (int i = 0; i < OutputRoutingCount(); ++i) {
    TObservableBaseType<int>& track = OutputRoutingAt(i)->AssignedTrack();
    if (track.Value() != -1 && track.Value() >= tracks.mMin && track.Value() <= tracks.mMax) {
      track = track.Value() + delta;
    }
  }
  const TInstrumentPluginFxAlias fx = mAliasFxIndices.Value();
  if (fx.IsValid() && fx.mTrackIndex >= tracks.mMin && fx.mTrackIndex <= tracks.mMax) {
    SetFxAlias({fx.mTrackIndex + delta, fx.mDeviceIndex});
  }
}

void TInstrumentPluginGenerator::SwapAssignedTracks(int a, int b) {
  for (int i = 0; i < OutputRoutingCount(); ++i) {
    TObservableBaseType<int>& track = OutputRoutingAt(i)->AssignedTrack();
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
      pRouting->AutoAssign() = true;
    }
  }
  if (AliasFxIsValid() && mAliasFxIndices.Value().mTrackIndex == track) {
    ReleaseFxAlias();
  }
}

// The FX alias moved with its track; "(Track:02 Device:03)" in a name the
// generator made follows.
void TInstrumentPluginGenerator::SetFxAlias(const TInstrumentPluginFxAlias& alias) {
  mAliasFxIndices = alias;
  ReplaceNameGroup(InstrumentName(), u" FX alias", kFxAliasTextOpening, [&](const TString&) {
    return TString(kFxAliasTextOpening) + u":" + IntToString(alias.mTrackIndex, TString(u"%02d")) +
           u" Device:" + IntToString(alias.mDeviceIndex, TString(u"%02d")) + u")";
  });
}

// ---- aliases

TObservableBaseType<TString>* TInstrumentPluginGenerator::InstrumentName() const {
  auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(Parent());
  return pInstrument ? &pInstrument->Name() : nullptr;
}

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
  pInstrument->Name() = samples.HasSampleData() ? samples.Sample(0)->Name().Value() : TString();
}

void TInstrumentPluginGenerator::ShiftAliasInstrumentIndex(const TIndexRange& range, int delta) {
  const int index = mAliasInstrumentIndex.Value();
  if (index < range.mMin || index > range.mMax) {
    return;
  }
  mAliasInstrumentIndex = index + delta;
  UpdateAliasNumberInName();
}

// "(Instr. 0A)" in a name the generator made follows the alias index.
void TInstrumentPluginGenerator::UpdateAliasNumberInName() {
  ReplaceNameGroup(InstrumentName(), u" alias", kAliasNumberOpening, [&](const TString& number) {
    int read = 0;
    return StringToInt(read, number, TString(u"%X"))
               ? TString(kAliasNumberOpening) +
                     IntToString(mAliasInstrumentIndex.Value(), TString(u"%02X")) + u")"
               : TString();
  });
}

}  // namespace velmora
