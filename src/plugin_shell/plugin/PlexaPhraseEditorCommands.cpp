/*
 * Passes key queries and note commands to the phrase editor view that is current at the moment of
 * the call. Each method looks the view up anew and keeps no pointer, so a view that opens or
 * closes between two keys needs no message here. The queries and key handlers answer false when
 * there is no view, and the commands then do nothing.
 */
#include "plugin_shell/plugin/PlexaPhraseEditorCommands.h"

#include "editors/phrase/InstrumentPhraseEditorView.h"

namespace velmora {

namespace {

TInstrumentPhraseEditorView* CurrentPhraseEditor() {
  return TInstrumentPhraseEditorView::Current();
}

}  // namespace

bool TPlexaPhraseEditorCommands::IsShownWithParents() const {
  const TInstrumentPhraseEditorView* view = CurrentPhraseEditor();
  return view && view->IsShownInTree();
}

bool TPlexaPhraseEditorCommands::HasKeyboardFocus() const {
  const TInstrumentPhraseEditorView* view = CurrentPhraseEditor();
  // The qualifier picks the free function of the namespace. Without it the name would find this
  // method, which takes no argument.
  return view && velmora::HasKeyboardFocus(view);
}

bool TPlexaPhraseEditorCommands::HandleEditKey(const TKeyboardKey& key, bool released) {
  TInstrumentPhraseEditorView* view = CurrentPhraseEditor();
  // False has two meanings the caller cannot tell apart: there is no view, or the view did not
  // take the key.
  return view && view->HandleEditKey(key, released);
}

bool TPlexaPhraseEditorCommands::HandlePianoKey(const TKeyboardKey& key, bool released) {
  TInstrumentPhraseEditorView* view = CurrentPhraseEditor();
  return view && view->HandlePianoKey(key, released);
}

bool TPlexaPhraseEditorCommands::HandleSelectionKey(const TKeyboardKey& key) {
  TInstrumentPhraseEditorView* view = CurrentPhraseEditor();
  return view && view->HandleSelectionKey(key);
}

void TPlexaPhraseEditorCommands::ResetKeyState() {
  if (TInstrumentPhraseEditorView* view = CurrentPhraseEditor()) view->ResetKeyboardState();
}

void TPlexaPhraseEditorCommands::AddNoteOff() {
  if (TInstrumentPhraseEditorView* view = CurrentPhraseEditor()) view->AddNoteOff();
}

void TPlexaPhraseEditorCommands::AddSmartNoteOff() {
  if (TInstrumentPhraseEditorView* view = CurrentPhraseEditor()) view->AddSmartNoteOff();
}

void TPlexaPhraseEditorCommands::AddNoteOffRow() {
  if (TInstrumentPhraseEditorView* view = CurrentPhraseEditor()) view->AddNoteOffRow();
}

void TPlexaPhraseEditorCommands::AddSmartNoteOffRow() {
  if (TInstrumentPhraseEditorView* view = CurrentPhraseEditor()) view->AddSmartNoteOffRow();
}

void TPlexaPhraseEditorCommands::PlayStopPreview() {
  if (TInstrumentPhraseEditorView* view = CurrentPhraseEditor()) view->PlayStopPreview();
}

}  // namespace velmora
