#include "model/instrument/InstrumentPluginGenerator.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

constexpr int kStored = kMemberWritten | kMemberUndoable;

// The plug-in architectures, by the index a hosted plug-in reports.
const char16_t* const kArchitectureNames[] = {u"AU", u"VST", u"LADSPA", u"DSSI"};

const char16_t kAliasNumberOpening[] = u"(Instr. ";

// Whether the name carries "<architecture><kind>" of any architecture.
bool ContainsPrefixOfAnyArchitecture(const TString& name, const char16_t* kind) {
  for (const char16_t* pArchitecture : kArchitectureNames) {
    if (name.ContainsNoCase(TString(pArchitecture) + kind)) {
      return true;
    }
  }
  return false;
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
  VELMORA_ADD_MEMBER(mEnabled, kStored);
  VELMORA_ADD_MEMBER(mName, kStored);
  VELMORA_ADD_MEMBER(mMixMode, kStored);
  VELMORA_ADD_MEMBER(mAutoAssign, kStored);
  VELMORA_ADD_MEMBER(mAssignedTrack, kStored);
  UpdateElementName();
}

TInstrumentPluginRouting::~TInstrumentPluginRouting() = default;

// ---- generator

TInstrumentPluginGenerator::TInstrumentPluginGenerator()
    : mpOutputRoutings(new TDocumentList<TInstrumentPluginRouting>()) {
  VELMORA_ADD_MEMBER(mChannel, kStored);
  VELMORA_ADD_MEMBER(mTranspose, kStored);
  VELMORA_ADD_MEMBER(mVolume, kStored);
  AddChildNode(mpOutputRoutings.Get(), MemberElementName(u"mpOutputRoutings"), kStored);
  // Without a plug-in the generator has its first output; appended once
  // the list knows its items' element name.
  const TPtr<TInstrumentPluginRouting> pFirst(new TInstrumentPluginRouting());
  pFirst->Name() = RoutingDefaultName(0);
  mpOutputRoutings->Append(pFirst.Get());
  VELMORA_ADD_MEMBER(mAutoSuspend, kStored);
  VELMORA_ADD_MEMBER(mAliasInstrumentIndex, kStored);
  VELMORA_ADD_MEMBER(mAliasFxIndices, kStored);
  UpdateElementName();
}

TInstrumentPluginGenerator::~TInstrumentPluginGenerator() = default;

// ---- output routings

TString TInstrumentPluginGenerator::RoutingDefaultName(int index) {
  return TString(u"Bus #") + IntToString(index + 1, TString(u"%02d"));
}

void TInstrumentPluginGenerator::ShiftAssignedTracks(const TRange<int>& tracks, int delta) {
  for (int i = 0; i < OutputRoutingCount(); ++i) {
    TObservableBaseType<int>& track = OutputRoutingAt(i)->AssignedTrack();
    if (track.Value() != -1 && track.Value() >= tracks.mMin && track.Value() <= tracks.mMax) {
      track = track.Value() + delta;
    }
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
}

void TInstrumentPluginGenerator::ClearAssignedTrack(int track) {
  for (int i = 0; i < OutputRoutingCount(); ++i) {
    TInstrumentPluginRouting* pRouting = OutputRoutingAt(i);
    if (pRouting->AssignedTrack().Value() == track) {
      pRouting->AssignedTrack() = -1;
      pRouting->AutoAssign() = true;
    }
  }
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
  TObservableBaseType<TString>* pName = InstrumentName();
  if (!pName || !ContainsPrefixOfAnyArchitecture(pName->Value(), u" alias")) {
    return;
  }
  TString name = pName->Value();
  const TString opening(kAliasNumberOpening);
  const int start = name.Find(opening);
  const int end = start == -1 ? -1 : name.FindChar(u')', start + opening.Length());
  int number = 0;
  if (end == -1 ||
      !StringToInt(number, name.SubString(start + opening.Length(), end), TString(u"%X"))) {
    return;
  }
  const TString group = name.SubString(start, end + 1);
  name.ReplaceAll(group,
                  opening + IntToString(mAliasInstrumentIndex.Value(), TString(u"%02X")) + u")");
  *pName = name;
}

}  // namespace velmora
