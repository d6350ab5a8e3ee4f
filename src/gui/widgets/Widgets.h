#pragma once

namespace velmora {

// Fills the toolkit's widget maker table with the widgets' makers (the
// caption and the resize border of frameless windows) and installs the
// application's mouse and keyboard handlers for view windows made from
// then on; the stop empties those places again. GUI role.
void StartWidgets();
void StopWidgets();

}  // namespace velmora
