#pragma once

namespace velmora {

// Gives the calling instance's device view factory the views of this
// library: the plug-in probe and the track and sample mixers' front and
// post views; and the plug-in editors' services the generic editor's
// window. Runs after the device views' start hook made the factory, which
// gives later instances' factories the same views.
void InstallPluginDeviceViews();

}  // namespace velmora
