#include "devices/modulation_character/CabinetTable.h"

#include <cmath>

namespace velmora {

int32_t CabinetIndexOf(float value) {
  // Truncated; the comparisons also send no number to the first record.
  if (!(value >= 1.0f)) return 0;
  if (value >= float(kCabinetCount - 1)) return kCabinetCount - 1;
  return int32_t(value);
}

const TCabinetRecord& CabinetRecordOf(float value) {
  return kCabinetRecords[CabinetIndexOf(value)];
}

}  // namespace velmora
