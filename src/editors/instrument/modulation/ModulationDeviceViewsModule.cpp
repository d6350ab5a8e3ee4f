/*
 * Ties the class name of each modulation device view to an instance of NewDeviceEditorView made
 * for that view and its device type. Init and exit pass the same table to
 * SetDeviceEditorViewClasses and differ only in the flag, so the entries put in are exactly the
 * ones taken out. Another device view takes an include and one more entry; the two module
 * functions stay as they are.
 */
#include "editors/instrument/modulation/ModulationDeviceViewsModule.h"

#include <vector>

#include "editors/instrument/modulation/SampleCompatibilityModulationDeviceView.h"
#include "editors/instrument/modulation/SampleEnvelopeModulationDeviceView.h"
#include "editors/instrument/modulation/SampleModulationDeviceView.h"
#include "editors/instrument/modulation/SampleModulationParameterViews.h"
#include "editors/instrument/modulation/SampleStepperModulationDeviceView.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

// The span points into a function-local static, so it stays valid after the return and every call
// sees the same entries.
std::span<const TDeviceEditorViewClass> ModulationDeviceViewClasses() {
  // Built on the first call, which C++ guards against concurrent callers. The compiler checks the
  // two types of an entry but not its text, so renaming a view class means changing the string by
  // hand as well.
  static const std::vector<TDeviceEditorViewClass> sClasses = {
      {u"TSampleMixerModulationDeviceView",
       &NewDeviceEditorView<TSampleMixerModulationDeviceView, TSampleMixerModulationDevice>},
      {u"TSampleCompatibilityModulationDeviceView",
       &NewDeviceEditorView<TSampleCompatibilityModulationDeviceView,
                            TSampleCompatibilityModulationDevice>},
      {u"TSampleAutoAmpModulationDeviceView",
       &NewDeviceEditorView<TSampleAutoAmpModulationDeviceView, TSampleAutoAmpModulationDevice>},
      {u"TSampleOperandModulationDeviceView",
       &NewDeviceEditorView<TSampleOperandModulationDeviceView, TSampleOperandModulationDevice>},
      {u"TSampleKeyTrackingModulationDeviceView",
       &NewDeviceEditorView<TSampleKeyTrackingModulationDeviceView,
                          TSampleKeyTrackingModulationDevice>},
      {u"TSampleVelocityTrackingModulationDeviceView",
       &NewDeviceEditorView<TSampleVelocityTrackingModulationDeviceView,
                          TSampleVelocityTrackingModulationDevice>},
      {u"TSampleAhdsrModulationDeviceView",
       &NewDeviceEditorView<TSampleAhdsrModulationDeviceView, TSampleAhdsrModulationDevice>},
      {u"TSampleEnvelopeModulationDeviceView",
       &NewDeviceEditorView<TSampleEnvelopeModulationDeviceView, TSampleEnvelopeModulationDevice>},
      {u"TSampleStepperModulationDeviceView",
       &NewDeviceEditorView<TSampleStepperModulationDeviceView, TSampleStepperModulationDevice>},
      {u"TSampleLfoModulationDeviceView",
       &NewDeviceEditorView<TSampleLfoModulationDeviceView, TSampleLfoModulationDevice>},
      {u"TSampleFaderModulationDeviceView",
       &NewDeviceEditorView<TSampleFaderModulationDeviceView, TSampleFaderModulationDevice>},
  };
  return sClasses;
}

void ModulationDeviceViewsModuleInit() {
  SetDeviceEditorViewClasses(ModulationDeviceViewClasses(), true);
}

// Must run before static objects are destroyed, since the span refers to the static vector.
void ModulationDeviceViewsModuleExit() {
  SetDeviceEditorViewClasses(ModulationDeviceViewClasses(), false);
}

}  // namespace velmora
