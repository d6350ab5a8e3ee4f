#pragma once

namespace velmora {

// Gives the calling instance's device view factory the views of this
// library: the plug-in probe. Runs after the device views' start hook made
// the factory; without a factory it does nothing.
void InstallPluginDeviceViews();

}  // namespace velmora
