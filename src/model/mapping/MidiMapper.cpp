#include "model/mapping/MidiMapper.h"

namespace velmora {

TMidiActionMappings::TMidiActionMappings() : mpMidiMappings(new TDocumentList<TMidiMapping>()) {
  VELMORA_ADD_MEMBER(mAction, kMemberStored);
  AddChildNode(mpMidiMappings.Get(), MemberElementName(u"mpMidiMappings"), kMemberStored);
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
