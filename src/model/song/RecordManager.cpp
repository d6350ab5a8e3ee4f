#include "model/song/RecordManager.h"

namespace velmora {

TRecordManager::TRecordManager() : mLinkedTrackIndex(-1) {
  VELMORA_ADD_MEMBER(mLinkedTrackIndex, kMemberWritten);
  UpdateElementName();
}

TRecordManager::~TRecordManager() = default;

}  // namespace velmora
