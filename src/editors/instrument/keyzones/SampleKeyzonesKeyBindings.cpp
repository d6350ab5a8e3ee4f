/*
 * Binds keyboard commands to whichever sample keyzone map is current. A table pairs each command's
 * captions with a handler, a key and its modifiers. The handlers are template instances that look
 * the map up when the key fires, so no binding holds a pointer to a view. Registration hands over
 * the whole table, while a menu asks for one row's handler by command number. Both depend on the
 * rows standing in the order of the command enumeration.
 */
#include "editors/instrument/keyzones/SampleKeyzonesKeyBindings.h"

#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "gui/keybindings/KeyBindingRow.h"

namespace velmora {

namespace {

// The current map's command, on the key press only.
template <void (TSampleSplitMapView::*Command)()>
void OnKeyzoneMap(bool released, bool /*repeated*/) {
  // The repeat flag is ignored, so a repeated press runs the command again. With no current map
  // the key does nothing.
  if (released) return;
  if (TSampleSplitMapView* map = TSampleSplitMapView::Current()) (map->*Command)();
}

// Shift with an arrow reaches the plain arrow's binding: the map's held
// Shift extends the selection.
template <TSampleSplitMapContainerView::TNeighbour Kind>
void SelectKeyzoneNeighbour(bool released, bool /*repeated*/) {
  if (released) return;
  if (TSampleSplitMapView* map = TSampleSplitMapView::Current()) {
    map->SelectNeighbour(Kind, (map->ModifierKeys() & kKeyModifierShift) != 0);
  }
}

using TMap = TSampleSplitMapView;
using TContainer = TSampleSplitMapContainerView;

// Rows must follow TSampleKeyzonesCommand, because the lookup indexes by it: kDrumKitMap is 7 and
// has to find the eighth row.
const TKeyBindingRow kSampleKeyzonesKeys[] = {
    {u"Navigation", u"Select Previous by Note",
     &SelectKeyzoneNeighbour<TContainer::kPreviousByNote>, kKeyCodeLeft, 0, true},
    {u"Navigation", u"Select Next by Note", &SelectKeyzoneNeighbour<TContainer::kNextByNote>,
     kKeyCodeRight, 0, true},
    {u"Navigation", u"Select Previous by Velocity",
     &SelectKeyzoneNeighbour<TContainer::kPreviousByVelocity>, kKeyCodeUp, 0, true},
    {u"Navigation", u"Select Next by Velocity",
     &SelectKeyzoneNeighbour<TContainer::kNextByVelocity>, kKeyCodeDown, 0, true},
    {u"Edit", u"Select All", &OnKeyzoneMap<&TMap::SelectAllZones>, LetterKeyCode(u'A'),
     kKeyModifierControl, false},
    {u"Edit", u"Delete Selected", &OnKeyzoneMap<&TMap::DeleteSelectedZones>, kKeyCodeDelete, 0,
     false},
    // The same handler: its key found by handler is Delete's.
    {u"Edit", u"Delete Selected (2nd)", &OnKeyzoneMap<&TMap::DeleteSelectedZones>, kKeyCodeBack, 0,
     false},
    {u"Generate", u"Drum Kit Map", &OnKeyzoneMap<&TMap::CreateDrumKit>, LetterKeyCode(u'D'),
     kKeyModifierControl, false},
    {u"Generate", u"Distributed Range Map", &OnKeyzoneMap<&TMap::CreateMappings>,
     LetterKeyCode(u'E'), kKeyModifierControl, false},
    {u"Generate", u"Layered Map", &OnKeyzoneMap<&TMap::CreateLayeredMappings>, LetterKeyCode(u'L'),
     kKeyModifierControl, false},
};
// Compares counts only: a row missing on one side stops the build, two swapped rows do not.
static_assert(sizeof(kSampleKeyzonesKeys) / sizeof(kSampleKeyzonesKeys[0]) ==
              kSampleKeyzonesCommandCount);

}  // namespace

TKeyBindingHandler::TFunction SampleKeyzonesKeyHandler(TSampleKeyzonesCommand command) {
  // There is no range check, so the command must be below kSampleKeyzonesCommandCount.
  return kSampleKeyzonesKeys[command].mHandler;
}

void RegisterSampleKeyzonesKeyBindings(TKeyboardBindings& bindings) {
  RegisterKeyBindingRows(bindings, TString(u"Sample Keyzones"),
                         KeyBindingScopeOf<TSampleSplitMapView>(), kSampleKeyzonesKeys);
}

}  // namespace velmora
