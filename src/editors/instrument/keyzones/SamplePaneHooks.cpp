/*
 * Keeps one process-wide function pointer per sample pane, so a caller can trigger a pane without
 * knowing its handler.
 */
#include "editors/instrument/keyzones/SamplePaneHooks.h"

namespace velmora {

namespace SamplePaneHooks {

namespace {

THook sHooks[kPaneCount] = {};

}  // namespace

// An out-of-range pane reads as an empty slot, which Call reports as false.
THook Hook(TPane pane) { return pane >= 0 && pane < kPaneCount ? sHooks[pane] : nullptr; }

// A later hook replaces the earlier one; null empties the slot.
void Install(TPane pane, THook hook) {
  if (pane >= 0 && pane < kPaneCount) sHooks[pane] = hook;
}

bool Call(TPane pane) {
  const THook hook = Hook(pane);
  if (!hook) return false;
  hook();
  return true;
}

}  // namespace SamplePaneHooks

}  // namespace velmora
