#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentNode.h"
#include "foundation/math/Numeric.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

// One output of the plug-in and where it plays: its name, the channels it
// takes and the track, picked by the player or assigned.
class TInstrumentPluginRouting : public TDocumentNode {
 public:
  TInstrumentPluginRouting();
  ~TInstrumentPluginRouting() override;

  TObservableBaseType<bool>& Enabled() { return mEnabled; }
  TObservableBaseType<TString>& Name() { return mName; }
  TObservableChannelMixMode& MixMode() { return mMixMode; }
  TObservableBaseType<bool>& AutoAssign() { return mAutoAssign; }
  // -1 for none.
  TObservableBaseType<int>& AssignedTrack() { return mAssignedTrack; }

 private:
  TObservableBaseType<bool> mEnabled{true};
  TObservableBaseType<TString> mName;
  TObservableChannelMixMode mMixMode{TAudioTypes::kChannelLeftAndRight};
  TObservableBaseType<bool> mAutoAssign{true};
  TObservableBaseType<int> mAssignedTrack{-1};
};

// Makes an instrument play a hosted plug-in, its own or another's through
// an alias. So far it holds the stored values and the owner's index; the
// plug-in slot and the alias edits join later.
class TInstrumentPluginGenerator : public TDocumentNode {
 public:
  TInstrumentPluginGenerator();
  ~TInstrumentPluginGenerator() override;

  TObservableBaseType<char>& Channel() { return mChannel; }
  TObservableBaseType<int>& Transpose() { return mTranspose; }
  TObservableBaseType<float>& Volume() { return mVolume; }
  TObservableBaseType<bool>& AutoSuspend() { return mAutoSuspend; }
  TObservableBaseType<int>& AliasInstrumentIndex() { return mAliasInstrumentIndex; }
  bool HasAliasInstrument() const { return mAliasInstrumentIndex.Value() != -1; }

  // The owning instrument's place in the song.
  int InstrumentIndex() const { return mInstrumentIndex; }
  void SetInstrumentIndex(int index) { mInstrumentIndex = index; }

  // ---- output routings and the tracks they play into
  int OutputRoutingCount() const { return mpOutputRoutings->NodeCount(); }
  TInstrumentPluginRouting* OutputRoutingAt(int index) const { return mpOutputRoutings->At(index); }
  TDocumentList<TInstrumentPluginRouting>& OutputRoutings() const { return *mpOutputRoutings; }
  TObservable& RoutingAddedObservable() { return mpOutputRoutings->AddedObservable(); }
  TObservable& RoutingRemovedObservable() { return mpOutputRoutings->RemovedObservable(); }
  TObservable& RoutingsSwappedObservable() { return mpOutputRoutings->SwappedObservable(); }
  // "Bus #" and the one-based number.
  static TString RoutingDefaultName(int index);
  // Assigned tracks inside the range (both ends) move by delta.
  void ShiftAssignedTracks(const TRange<int>& tracks, int delta);
  void SwapAssignedTracks(int a, int b);
  // Routings into the deleted track go back to the player's choice.
  void ClearAssignedTrack(int track);
  // ---- end of output routings

  // The alias chain ends in a generator that hosts a plug-in. Never yet:
  // there is no plug-in slot.
  bool ResolvesToPlugin() const { return false; }

 private:
  TObservableBaseType<char> mChannel{0};
  TObservableBaseType<int> mTranspose{0};
  TObservableBaseType<float> mVolume{1.0f};
  TPtr<TDocumentList<TInstrumentPluginRouting>> mpOutputRoutings;
  TObservableBaseType<bool> mAutoSuspend{true};
  TObservableBaseType<int> mAliasInstrumentIndex{-1};
  int mInstrumentIndex = -3;
};

}  // namespace velmora
