#pragma once

#include "plugin_shell/base/AudioPluginShell.h"

namespace velmora {

// The root view of the plug-in's editor window: the focus class of the
// plug-in's own key commands. The GUI frame builds it out.
class TPlexaPluginGui : public TAudioPluginShell::TGui {};

}  // namespace velmora
