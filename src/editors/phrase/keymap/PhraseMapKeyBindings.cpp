/*
 * Connects key commands to the phrase map view they should act on. One table pairs each command
 * name with a handler and a default key; registration hands the table to the keyboard bindings,
 * and PhraseMapKeyHandler searches it by name. When a command runs, its handler asks
 * FocusedPhraseMapView for the target at that moment, so no view is stored between key presses.
 * Without a target a handler does nothing.
 */
#include "editors/phrase/keymap/PhraseMapKeyBindings.h"

#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/views/MainFrameView.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"

namespace velmora {

namespace {

using TMap = TInstrumentPhraseMapContainerView;

// The first phrase map of the tree, depth first.
TInstrumentPhraseMapView* FirstPhraseMapIn(TView& view) {
  // The view itself is tested before its children, so the search stops at a map and does not
  // descend into it.
  if (auto* map = dynamic_cast<TInstrumentPhraseMapView*>(&view)) return map;
  for (const TPtr<TView>& child : view.Children()) {
    if (TInstrumentPhraseMapView* map = FirstPhraseMapIn(*child)) return map;
  }
  return nullptr;
}

// The kind is a template argument because a table row holds a plain function without extra data;
// each instantiation is a handler of its own. Acting on the press alone keeps one keystroke from
// moving twice.
template <TMap::TMoveKind Kind>
void MoveCursor(bool released, bool /*repeated*/) {
  if (TInstrumentPhraseMapView* view = FocusedPhraseMapView(); view && !released) {
    view->ContainerView().MoveCursor(Kind);
  }
}

template <TMap::TMoveKind Kind>
void MoveSelection(bool released, bool /*repeated*/) {
  if (TInstrumentPhraseMapView* view = FocusedPhraseMapView(); view && !released) {
    view->ContainerView().MoveSelection(Kind);
  }
}

// Adapts a container method without parameters to the handler signature, so a new command of that
// shape needs only a table row.
template <void (TMap::*Operation)()>
void OnMap(bool released, bool /*repeated*/) {
  if (TInstrumentPhraseMapView* view = FocusedPhraseMapView(); view && !released) {
    (view->ContainerView().*Operation)();
  }
}

TInstrumentPhraseMapping* SelectedMappingOfTarget() {
  TInstrumentPhraseMapView* view = FocusedPhraseMapView();
  const TInstrumentPhraseGenerator* generator = view ? view->ContainerView().PhraseGenerator() : nullptr;
  return generator ? generator->PhraseMap().SelectedMapping() : nullptr;
}

// The selected mapping's phrase, as a tile plays it: through the phrase
// editor that shows it, else without one.
void PlaySelectedMapping(bool released, bool /*repeated*/) {
  // A release is turned into a null mapping here, which skips the target lookup and ends in the
  // same test as a mapping without a phrase.
  const TInstrumentPhraseMapping* mapping = released ? nullptr : SelectedMappingOfTarget();
  if (const TInstrumentPhrase* phrase = mapping ? mapping->Phrase() : nullptr) PlayPhrase(*phrase);
}

void StopSelectedMapping(bool released, bool repeated) {
  // Without a selected mapping in the target the stop request is dropped and does not reach the
  // shared handler.
  if (!released && SelectedMappingOfTarget()) StopPhraseHandler(released, repeated);
}

constexpr int32_t kControl = kKeyModifierControl;

// Names have to stay unique across topics, since the lookup by name returns the first match. The
// last flag is true just for the four single-step moves. "Stop Phrase" has no default key, but its
// handler can still be found by name.
const TKeyBindingRow kPhraseMapKeys[] = {
    {u"Navigation", u"Move to Previous", &MoveCursor<TMap::kMovePrevious>, kKeyCodeDown, kControl,
     true},
    {u"Navigation", u"Move to Next", &MoveCursor<TMap::kMoveNext>, kKeyCodeUp, kControl, true},
    {u"Navigation", u"Move to First", &MoveCursor<TMap::kMoveFirst>, kKeyCodeHome, kControl, false},
    {u"Navigation", u"Move to Last", &MoveCursor<TMap::kMoveLast>, kKeyCodeEnd, kControl, false},
    {u"Selection", u"Move Selection to Previous", &MoveSelection<TMap::kMoveSelectionPrevious>,
     kKeyCodeLeft, 0, true},
    {u"Selection", u"Move Selection to Next", &MoveSelection<TMap::kMoveSelectionNext>,
     kKeyCodeRight, 0, true},
    {u"Selection", u"Move Selection to First", &MoveSelection<TMap::kMoveFirst>, kKeyCodeHome, 0,
     false},
    {u"Selection", u"Move Selection to Last", &MoveSelection<TMap::kMoveLast>, kKeyCodeEnd, 0,
     false},
    {u"Selection", u"Select All", &OnMap<&TMap::SelectAll>, LetterKeyCode(u'A'), kControl, false},
    {u"Playback", u"Play/Stop Phrase", &PlaySelectedMapping, kKeyCodeReturn, 0, false},
    {u"Playback", u"Stop Phrase", &StopSelectedMapping, kKeyCodeNone, 0, false},
    {u"Edit", u"Insert", &OnMap<&TMap::InsertMapping>, kKeyCodeInsert, 0, false},
    {u"Edit", u"Duplicate", &OnMap<&TMap::DuplicateMappings>, LetterKeyCode(u'D'), kControl, false},
    {u"Edit", u"Delete", &OnMap<&TMap::DeleteMappings>, kKeyCodeDelete, 0, false},
};

}  // namespace

TInstrumentPhraseMapView* FocusedPhraseMapView() {
  if (auto* view = KeyCommandTargetOf<TInstrumentPhraseMapView>(TViewUnderPoint::kOutermost)) {
    return view;
  }
  // The map shown with the newest phrase editor.
  TInstrumentPhraseEditorView* editor = TInstrumentPhraseEditorView::Current();
  // Searching from the root finds a map that sits elsewhere in the editor's window, not only one
  // inside the editor.
  TView* root = editor ? editor->RootView() : nullptr;
  return root ? FirstPhraseMapIn(*root) : nullptr;
}

TKeyBindingHandler::TFunction PhraseMapKeyHandler(const TString& name) {
  for (const TKeyBindingRow& row : kPhraseMapKeys) {
    if (name == row.mName) return row.mHandler;
  }
  return nullptr;
}

void RegisterPhraseMapKeyBindings(TKeyboardBindings& bindings) {
  RegisterKeyBindingRows(bindings, TString(u"Phrase Map"), KeyBindingScopeOf<TInstrumentPhraseMapView>(),
                         kPhraseMapKeys);
}

}  // namespace velmora
