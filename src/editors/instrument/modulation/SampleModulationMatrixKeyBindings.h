#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The "Sample Modulation Matrix" category: the matrix's set commands for
// the keys, reaching the newest matrix of the calling instance; without
// default keys.
void RegisterSampleModulationMatrixKeyBindings(TKeyboardBindings& bindings,
                                               TKeyBindingScope matrixClass);

}  // namespace velmora
