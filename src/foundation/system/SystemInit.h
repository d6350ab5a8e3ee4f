#pragma once

namespace velmora {

// The foundation's start-up and shut-down. The plug-in entry calls
// InitSystem when its live-instance count goes from 0 to 1 (with the new
// instance's globals table selected) and ShutdownSystem when it returns to 0
// (with the closing instance's table selected, before that table goes).
// A process may run through several such cycles.
void InitSystem();
void ShutdownSystem();

}  // namespace velmora
