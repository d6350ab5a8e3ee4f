#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "model/song/PatternSong.h"

namespace velmora {

// The song's timing: positions in the sequence as beats and samples. So
// far only the link to its song, which it may outlive.
class TSongTime : public TReferenceCountable {
 public:
  explicit TSongTime(TPatternSong* song);
  ~TSongTime() override;

  // Null once the song died.
  TPatternSong* Song() const { return mSong.Get(); }

 private:
  const TPatternSongLink mSong;
};

}  // namespace velmora
