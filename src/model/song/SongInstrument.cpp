#include "model/song/SongInstrument.h"

namespace velmora {

TSongInstrument::TSongInstrument() = default;

TSongInstrument::~TSongInstrument() = default;

}  // namespace velmora
