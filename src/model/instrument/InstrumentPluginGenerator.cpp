#include "model/instrument/InstrumentPluginGenerator.h"

#include "foundation/text/ValueText.h"

namespace velmora {

// ---- output routing

TInstrumentPluginRouting::TInstrumentPluginRouting() {
  constexpr int kStored = kMemberWritten | kMemberUndoable;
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

  constexpr int kStored = kMemberWritten | kMemberUndoable;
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

}  // namespace velmora
