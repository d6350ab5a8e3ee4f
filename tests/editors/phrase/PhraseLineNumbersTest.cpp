#include <gtest/gtest.h>

#include <array>

#include "editors/phrase/InstrumentPhraseEditorLineNumbers.h"

namespace velmora {

namespace {

TEST(PhraseLineNumbersTest, NumbersSplitIntoThreeDigitCells) {
  struct TCase {
    int value;
    bool hex;
    std::array<int, 3> digits;
  };
  // A leading 0 is drawn as a blank cell: decimal 5 shows " 05", hex 255
  // "FF" and 256 "100".
  const TCase cases[] = {
      {5, false, {0, 0, 5}},       {99, false, {0, 9, 9}},       {123, false, {1, 2, 3}},
      {1234, false, {2, 3, 4}},    {255, true, {0, 15, 15}},     {256, true, {1, 0, 0}},
      {0xABC, true, {10, 11, 12}}, {0x1ABC, true, {10, 11, 12}}, {-1, false, {0, 0, 0}},
      {-1, true, {0, 0, 0}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SplitLineNumberDigits(c.value, c.hex), c.digits) << c.value << " " << c.hex;
  }
}

}  // namespace

}  // namespace velmora
