#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The "Sample FX Mixer" category: the mixer's commands for the keys,
// reaching the mixer of the calling instance; without defaults keys.
void RegisterSampleEffectsMixerKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope mixerClass);

}  // namespace velmora
