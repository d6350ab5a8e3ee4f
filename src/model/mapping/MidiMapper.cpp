#include "model/mapping/MidiMapper.h"

namespace velmora {

TMidiActionMappings::TMidiActionMappings() : mpMidiMappings(new TDocumentList<TMidiMapping>()) {
  constexpr int kPersistent = kMemberWritten | kMemberUndoable;
  VELMORA_ADD_MEMBER(mAction, kPersistent);
  AddChildNode(mpMidiMappings.Get(), MemberElementName(u"mpMidiMappings"), kPersistent);
  UpdateElementName();
}

TMidiActionMappings::~TMidiActionMappings() = default;

TMidiMapper::TMidiMapper(TDocumentNode* song)
    : mpActionMappings(new TDocumentList<TMidiActionMappings>()), mSong(song) {
  AddChildNode(mpActionMappings.Get(), MemberElementName(u"mpActionMappings"),
               kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TMidiMapper::~TMidiMapper() = default;

}  // namespace velmora
