#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

class TInstrumentPhraseMapView;

// The phrase map the keys act on: the focused one unless a menu entry
// runs, else the one under the last press point of the frame keys act in,
// else the one beside the newest phrase editor. Null without any.
TInstrumentPhraseMapView* FocusedPhraseMapView();

// The handler of a "Phrase Map" row by its name; null for a name the
// table lacks.
TKeyBindingHandler::TFunction PhraseMapKeyHandler(const TString& name);

// The "Phrase Map" category for the phrase map view's class: 14 rows in
// four topics. Keys a user set stay.
void RegisterPhraseMapKeyBindings(TKeyboardBindings& bindings);

}  // namespace velmora
