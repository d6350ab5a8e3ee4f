#pragma once

#include <string>
#include <vector>

#include "devices/compatibility/FormulaMetaDevice.h"
#include "support/TestText.h"

namespace velmora {

namespace FormulaTest {

using TLines = std::vector<std::string>;

// Replaces the paragraphs with the lines, as the editor does.
inline void SetLines(TFormulaMetaDevice::TParagraphs& paragraphs, const TLines& lines) {
  paragraphs.RemoveAll();
  for (const std::string& line : lines) {
    paragraphs.Append(VelmoraTest::Text(line));
  }
}

}  // namespace FormulaTest

}  // namespace velmora
