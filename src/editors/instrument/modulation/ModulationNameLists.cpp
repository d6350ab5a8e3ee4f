/*
 * Copies the sample models' constant name tables into a caller's array, one string per entry, so
 * that an index into the array is also the index into the table.
 */
#include "editors/instrument/modulation/ModulationNameLists.h"

#include <iterator>

#include "dsp/library/AudioTypes.h"
#include "model/instrument/SampleModulationDevices.h"

namespace velmora {

namespace {

template <size_t kCount>
void FillNames(TArray<TString>& names, const char* const (&table)[kCount]) {
  names.Empty();
  names.SetSize(int32_t(kCount));
  for (size_t i = 0; i < kCount; ++i) names[int32_t(i)] = TString(table[i]);
}

}  // namespace

void LfoShapeNames(TArray<TString>& names) {
  FillNames(names, TSampleLfoModulationDevice::kModeNames);
}

void LoopModeNames(TArray<TString>& names) { FillNames(names, TAudioTypes::kLoopModeNames); }

}  // namespace velmora
