#pragma once

namespace velmora {

// The way theme files reach the colours and the skin of every instance,
// which the base views' start made (BaseViewsModuleInit); the end takes it
// away again. GUI role.
void PlexaSkinModuleInit();
void PlexaSkinModuleExit();

}  // namespace velmora
