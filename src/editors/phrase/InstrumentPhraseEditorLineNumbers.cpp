#include "editors/phrase/InstrumentPhraseEditorLineNumbers.h"

namespace velmora {

std::array<int, 3> SplitLineNumberDigits(int value, bool hex) {
  if (value < 0) return {0, 0, 0};
  if (hex) return {(value >> 8) & 0xF, (value >> 4) & 0xF, value & 0xF};
  value %= 1000;
  return {value / 100, value / 10 % 10, value % 10};
}

}  // namespace velmora
