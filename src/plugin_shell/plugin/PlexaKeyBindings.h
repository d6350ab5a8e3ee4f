#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The plug-in window's own key commands: the panes of the editor window,
// stopping sound, note-offs in the phrase editor, the note input octave and
// the sample selection, all in the category "Global" bound to the focus
// class. Keys a user set stay.
void RegisterPlexaKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope focusClass);

}  // namespace velmora
