#include "model/mapping/OscMapper.h"

namespace velmora {

TOscMapper::TOscMapper(TDocumentNode* song) : mServerRunning(false), mSong(song) {
  UpdateElementName();
}

TOscMapper::~TOscMapper() = default;

}  // namespace velmora
