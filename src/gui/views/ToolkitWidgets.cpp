/*
 * Keeps one process-wide table of widget-making functions, replaced whole by the setter and handed
 * to callers as a copy.
 */
#include "gui/views/ToolkitWidgets.h"

#include "foundation/system/Seam.h"

namespace velmora {

namespace {

TSeam<TToolkitWidgetMakers> gToolkitWidgetMakers("toolkit widget makers");

}  // namespace

void SetToolkitWidgetMakers(const TToolkitWidgetMakers& makers) {
  gToolkitWidgetMakers.Set(makers);
}

TToolkitWidgetMakers ToolkitWidgetMakers() { return gToolkitWidgetMakers.Get(); }

}  // namespace velmora
