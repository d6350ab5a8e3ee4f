#pragma once

#include "player/instrument/PlayerSample.h"

namespace velmora {

// The sample channel's binding names the sample it plays by this name.
using TPlayerKeyzoneSample = TPlayerSample;

}  // namespace velmora
