#pragma once

namespace velmora {

// The GUI and application framework's start and end: the image library once
// per process, the instance's framework singletons in their order and the
// classes of "KeyBindings.xml". The end releases them in an order of its
// own and writes the instance's "Config.xml". GUI role.
void GuiModuleInitialize();
void GuiModuleFinalize();

// FreeImage comes up once per process, its messages go to the log.
void FreeImageInitialize();
void FreeImageFinalize();
bool IsFreeImageInitialized();

}  // namespace velmora
