#pragma once

#include "foundation/system/Colour.h"

namespace velmora {

// The application's hook that gives new tracks their colour; without one
// they keep their default colour.
using TTrackColorProvider = TColor (*)();

// Null when the application has installed none.
TTrackColorProvider TrackColorProvider();
// Null uninstalls the hook.
void SetTrackColorProvider(TTrackColorProvider provider);

}  // namespace velmora
