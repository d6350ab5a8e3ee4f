#include "editors/instrument/InstrumentEditorModule.h"

#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleModulationDeviceFactory.h"
#include "foundation/threads/SingletonHooks.h"

namespace velmora {

void InstrumentEditorModuleInit() {
  CreateSingletons<TInstrumentEditorPrefs, TSampleModulationDeviceFactory>();
}

void InstrumentEditorModuleExit() {
  DestroySingletons<TSampleModulationDeviceFactory, TInstrumentEditorPrefs>();
}

}  // namespace velmora
