/*
 * Finds a modulation set's compatibility device for a target by casting its devices in order, and
 * asks the set's factory for a new one when none fits.
 */
#include "files/ModuleInstruments.h"

#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

TSampleCompatibilityModulationDevice* CompatibilityDevice(TSampleModulationSet& set, int target) {
  for (int n = 0; n < set.DeviceCountOfTarget(target); ++n) {
    if (auto* found = dynamic_cast<TSampleCompatibilityModulationDevice*>(set.DeviceOfTarget(n, target))) {
      return found;
    }
  }
  // A null or a device of another class comes out of the cast as null.
  return dynamic_cast<TSampleCompatibilityModulationDevice*>(
      TSampleModulationSet::CreateSampleModulationDevice(&set, TString(u"Modulation"), target));
}

}  // namespace velmora
