#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The commands of the "Sample Keyzones" category, in registration order.
enum TSampleKeyzonesCommand : int32_t {
  kSelectPreviousByNote,
  kSelectNextByNote,
  kSelectPreviousByVelocity,
  kSelectNextByVelocity,
  kSelectAllKeyzones,
  kDeleteSelectedKeyzones,
  kDeleteSelectedKeyzones2nd,
  kDrumKitMap,
  kDistributedRangeMap,
  kLayeredMap,
  kSampleKeyzonesCommandCount
};

// The handler a command's binding registers: the "Sample Mappings" menu
// shows its key.
TKeyBindingHandler::TFunction SampleKeyzonesKeyHandler(TSampleKeyzonesCommand command);

// The "Sample Keyzones" category: 10 commands on the instance's current
// keyzone map. Keys a user set stay.
void RegisterSampleKeyzonesKeyBindings(TKeyboardBindings& bindings);

}  // namespace velmora
