#pragma once

#include <cstdint>

#include "platform/vst/VstAbi.h"

namespace velmora {

class TVstPluginShell;

// The host's way in: a new instance's effect record, or null when the host
// or the installation can't have one. Entry and release of instances, and
// the process-wide counts of live instances and of shells, run under the
// GUI-role lock.
vst::TEffect* CreatePluginInstance(vst::THostCallback host);
vst::TEffect* CheckHostAndCreateShell(vst::THostCallback host);
// The shell with one reference held for the host, or null.
TVstPluginShell* CreatePluginShell(vst::THostCallback host);
void ReleasePluginShell(TVstPluginShell* shell);

// The effect record's dispatcher: selects the shell's instance, takes the
// GUI role for every opcode but the MIDI events, and closes the instance on
// effClose. Nothing thrown reaches the host.
vst::TIntPtr VstDispatcherEntry(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value,
                                void* ptr, float opt);

// The live instances and the shells that passed the resource check.
int32_t LivePluginInstanceCount();
int32_t LivePluginShellCount();

}  // namespace velmora
