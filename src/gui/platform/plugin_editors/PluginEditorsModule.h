#pragma once

namespace velmora {

// Lends the plug-in editors the GUI: the VST wrapper's editor maker and the
// editors' seam (keyboard access preference, keyboard handler, work areas).
// Process-wide; the functions answer for the calling instance.
void PluginEditorsModuleInit();
void PluginEditorsModuleExit();

// The editor windows' class after the product string: " PlugWindow", or
// " Plugin Server PlugWindow" in the plug-in server program.
void SetPluginEditorWindowClassSuffix(const char* suffix);
const char* PluginEditorWindowClassSuffix();

}  // namespace velmora
