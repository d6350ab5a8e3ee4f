#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// The song's side of sampling the audio input: so far the track a
// recording is linked to, which the song saves.
class TRecordManager : public TDocumentNode {
 public:
  TRecordManager();
  ~TRecordManager() override;

  // -1 for none.
  TObservableBaseType<int>& LinkedTrackIndex() { return mLinkedTrackIndex; }

 private:
  TObservableBaseType<int> mLinkedTrackIndex;
};

}  // namespace velmora
