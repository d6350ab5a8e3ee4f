#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

class TInstrumentPhrase;

// The handler of a row of the "Phrase Editor" table by its topic and name;
// null for a name the table lacks. Menus and buttons run it and show the
// key bound to it.
TKeyBindingHandler::TFunction PhraseEditorKeyHandler(const TString& topic, const TString& name);

// "Play Phrase" and "Stop Phrase": the phrase map calls them as a key
// press.
void PlayPhraseHandler(bool released, bool repeated);
// "Play Phrase" of a phrase the caller holds (the grid's tiles): through
// the newest phrase editor while it edits that phrase, so its transport
// shows the preview and its Stop cancels a start still waiting; else
// under the instance's own preview state, so the grid and the phrase map
// play without an editor too.
void PlayPhrase(const TInstrumentPhrase& phrase);
// Through the editor when it has a phrase, and for the instance's own
// starts: "Stop Phrase" cancels a start still waiting for its beat.
void StopPhraseHandler(bool released, bool repeated);
// "Toggle Edit Mode": the edit toggles run it.
void ToggleEditModeHandler(bool released, bool repeated);
// After a control turned edit mode on: a shown phrase editor takes the
// keys, as after the key.
void FocusPhraseEditorInEditMode();

// The "Phrase Editor" category for the phrase editor view's class and its
// 170 rows in ten topics; every handler acts on the newest phrase editor
// of the instance. Three keys give way to a "Pattern Editor" category the
// registry already holds. Keys a user set stay.
void RegisterPhraseEditorKeyBindings(TKeyboardBindings& bindings);

}  // namespace velmora
