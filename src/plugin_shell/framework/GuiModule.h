#pragma once

namespace velmora {

// The GUI and application framework's start and end: the instance's
// framework singletons in their order and the
// classes of "KeyBindings.xml". The end releases them in an order of its
// own and writes the instance's "Config.xml". GUI role.
void GuiModuleInitialize();
void GuiModuleFinalize();

}  // namespace velmora
