/*
 * Creates the instrument editor's shared objects at start and releases them in reverse order at
 * the end.
 */
#include "editors/instrument/InstrumentEditorModule.h"

#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleModulationDeviceFactory.h"
#include "foundation/threads/SingletonHooks.h"
#include "player/engine/RenderToInstrumentOptions.h"

namespace velmora {

void InstrumentEditorModuleInit() {
  CreateSingletons<TInstrumentEditorPrefs>();
  TRenderToInstrumentOptions::SetShared(new TRenderToInstrumentOptions());
  CreateSingletons<TSampleModulationDeviceFactory>();
}

// The preferences were made first and go last, so they are still there while the factory and
// options are released.
void InstrumentEditorModuleExit() {
  DestroySingletons<TSampleModulationDeviceFactory>();
  TRenderToInstrumentOptions::SetShared(nullptr);
  DestroySingletons<TInstrumentEditorPrefs>();
}

}  // namespace velmora
