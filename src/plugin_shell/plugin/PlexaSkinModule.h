#pragma once

namespace velmora {

// The theme and the skin of every instance: the theme file upgrades, the
// colours (with the default theme), then the skin, and the way theme files
// reach them. The end releases them in reverse. GUI role.
void PlexaSkinModuleInit();
void PlexaSkinModuleExit();

}  // namespace velmora
