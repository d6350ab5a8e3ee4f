#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The plug-in window's own key commands: the panes of the editor window,
// stopping sound, note-offs in the phrase editor, the note input octave and
// the sample selection, all in the category "Global" bound to the focus
// class. Keys a user set stay.
void RegisterPlexaKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope focusClass);

// The application's commands after those, in "Global": undo and redo of
// the document (Z and Y as the layout has them), the preferences and the
// choice of the four clipboards.
void RegisterGlobalKeyBindings(TKeyboardBindings& bindings);

// The handler of the "Show/Focus ..." command of the editor frame's tab
// (0 phrases .. 4 effects), which its button shows the key of.
TKeyBindingHandler PlexaTabKeyBinding(int tab);
// The handler of "Toggle DiskBrowser", which the browser's toggle shows.
TKeyBindingHandler PlexaToggleDiskBrowserKeyBinding();

}  // namespace velmora
