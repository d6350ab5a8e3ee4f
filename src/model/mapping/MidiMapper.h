#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "model/devices/MidiMapping.h"

namespace velmora {

// One binding of MIDI to a script action: the action's name and the
// mappings that trigger it.
class TMidiActionMappings : public TDocumentNode {
 public:
  TMidiActionMappings();
  ~TMidiActionMappings() override;

  TObservableBaseType<TString>& Action() { return mAction; }
  TDocumentList<TMidiMapping>& MidiMappings() const { return *mpMidiMappings; }

 private:
  TObservableBaseType<TString> mAction;
  TPtr<TDocumentList<TMidiMapping>> mpMidiMappings;
};

// The song's MIDI mapper: the MIDI mappings of the song's parameters and
// actions, the song's action bindings and what the actions script exports.
// Only the action bindings are saved.
class TMidiMapper : public TDocumentNode {
 public:
  static constexpr int kDefaultMaxSequenceMappings = 128;
  static constexpr int kDefaultMaxTrackMappings = 64;
  static constexpr int kDefaultMaxSendTrackMappings = 32;

  // The song that owns the mapper (null for a mapper on its own).
  explicit TMidiMapper(TDocumentNode* song = nullptr);
  ~TMidiMapper() override;

  TDocumentNode* Song() const { return mSong.Get(); }
  TDocumentList<TMidiActionMappings>& ActionMappings() const { return *mpActionMappings; }
  // Observers hear each mapping added, removed or changed, before and after.
  TObservable& MappingEventObservable() { return mMappingEvents; }
  const TList<TWeakPtr<TMidiMapping>>& ParameterMappings() const { return mParameterMappings; }
  const TList<TWeakPtr<TMidiMapping>>& ActionBoundMappings() const {
    return mActionBoundMappings;
  }
  int MaxSequenceMappings() const { return mMaxSequenceMappings; }
  int MaxTrackMappings() const { return mMaxTrackMappings; }
  int MaxSendTrackMappings() const { return mMaxSendTrackMappings; }
  // In the order the actions script lists them.
  const TList<TString>& ActionNames() const { return mActionNames; }

 private:
  TPtr<TDocumentList<TMidiActionMappings>> mpActionMappings;
  TObservableBang mMappingEvents;
  TList<TWeakPtr<TMidiMapping>> mParameterMappings;
  TList<TWeakPtr<TMidiMapping>> mActionBoundMappings;
  int mMaxSequenceMappings = kDefaultMaxSequenceMappings;
  int mMaxTrackMappings = kDefaultMaxTrackMappings;
  int mMaxSendTrackMappings = kDefaultMaxSendTrackMappings;
  TList<TString> mActionNames;
  TList<TString> mSortedActionNames;
  TWeakPtr<TDocumentNode> mSong;
};

}  // namespace velmora
