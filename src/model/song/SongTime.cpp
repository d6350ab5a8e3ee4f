#include "model/song/SongTime.h"

namespace velmora {

TSongTime::TSongTime(TPatternSong* song) : mSong(song) {}

TSongTime::~TSongTime() = default;

}  // namespace velmora
