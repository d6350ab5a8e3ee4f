/*
 * Checks the translations between scan codes, the program's key codes, virtual keys, X key codes
 * and keysyms. Each test runs a list of pairs through one direction, and two of them also go back
 * the other way. The tables are not one to one, so the way back is checked with that in mind.
 */
#include <gtest/gtest.h>

#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/x11/KeyTables.h"

namespace velmora {
namespace {

using namespace KeyTables;

// Codes 0x56 and 0x7D share key 43. The last three rows lie at or beyond the ends of the table and
// must give no key.
TEST(KeyTablesTest, ScanCodesGiveTheProgramsKeys) {
  const std::pair<int, int> cases[] = {
      {0x1E, kKeyCodeA},
      {0x2C, kKeyCodeZ},
      {0x0B, kKeyCodeDigit0},
      {0x02, 2},
      {0x0C, 51},
      {0x0D, 53},
      {0x4A, 64},
      {0x4E, 65},
      {0x53, 69},
      {0x9C, 71},
      {0x9D, 110},
      {0xB8, kKeyCodeRAlt},
      {0x38, kKeyCodeLAlt},
      {0x56, 43},
      {0x7D, 43},
      {0xC8, kKeyCodeUp},
      {0xDB, kNoKey},
      {0xDC, kNoKey},
      {0x8D, kNoKey},
      {0, kNoKey},
      {256, kNoKey},
      {-1, kNoKey},
  };
  for (const auto& [scan, key] : cases) EXPECT_EQ(ScanCodeToKeyCode(scan), key) << scan;
}

// Where two scan codes share a key the lower one wins: key 43 goes to 86 (0x56), not to 125
// (0x7D). A key without a scan code gives 255.
TEST(KeyTablesTest, KeysGoBackToTheLowerScanCodeOrTheirOwn) {
  const std::pair<int, int> cases[] = {
      {43, 86},
      {46, 26},
      {38, 40},
      {39, 41},
      {48, 181},
      {49, 55},
      {50, 74},
      {52, 78},
      {70, 69},
      {kKeyCodeA, 0x1E},
      {kKeyCodeDigit0, 0x0B},
      {0, 255},
      {137, 255},
  };
  for (const auto& [key, scan] : cases) EXPECT_EQ(KeyCodeToScanCode(key), scan) << key;
  // Every key the scan codes produce goes back to a scan code giving it.
  for (int scan = 0; scan < 256; ++scan) {
    const int key = ScanCodeToKeyCode(scan);
    // Keys are compared, not scan codes: 0x7D gives 43, which goes back to 0x56, and that gives 43
    // again.
    if (key != kNoKey) EXPECT_EQ(ScanCodeToKeyCode(KeyCodeToScanCode(key)), key) << scan;
  }
}

TEST(KeyTablesTest, VirtualKeysNameOtherCodesForTheSameKeys) {
  const std::pair<int, int> cases[] = {
      {kVkOemMinus, 64},
      {0xBB, 65},
      {0x6B, 52},
      {0x6D, 50},
      {'A', kKeyCodeA},
      {'0', kKeyCodeDigit0},
      {0x60, kKeyCodeNumpad0},
      {0x7E, 86},
      {0xE2, 43},
      {0x5B, kNoKey},
  };
  for (const auto& [vk, key] : cases) EXPECT_EQ(VirtualKeyTableEntry(vk), key) << vk;
}

// On the main block the X key code is the scan code plus 8: 38 - 8 = 30 = 0x1E. Beyond it the rule
// fails, as 104 gives 0x9C, so those keys need a list.
TEST(KeyTablesTest, XKeyCodesAreEvdevCodesOnTheMainBlockAndListedBeyond) {
  const std::pair<int, int> cases[] = {
      {38, 0x1E},  // a
      {9, 0x01},   // Escape
      {94, 0x56},  // the key beside left Shift
      {104, 0x9C}, {105, 0x9D}, {108, 0xB8}, {111, 0xC8}, {125, 0x8D}, {133, 0xDB},
      {134, 0xDC}, {135, 0xDD}, {92, 0},     {0, 0},      {8, 0},
  };
  for (const auto& [xKeyCode, scan] : cases) {
    EXPECT_EQ(XKeyCodeToScanCode(xKeyCode), scan) << xKeyCode;
    // Codes without a key all give 0, so 0 has no single way back and is left out.
    if (scan) EXPECT_EQ(ScanCodeToXKeyCode(scan), xKeyCode) << scan;
  }
}

TEST(KeyTablesTest, KeysymsOfEitherCaseGiveTheirVirtualKey) {
  const std::pair<unsigned long, int> cases[] = {
      {'a', 'A'},     {'Z', 'Z'},          {'7', '7'},   {0xffb3, 0x63},
      {0xffc9, 0x7B}, {0x2d, kVkOemMinus}, {0xff0d, 13}, {0xfe03, 0xA5},
      {0xffe1, 0xA0}, {0x3c, 0xE2},        {0x1234, 0},
  };
  for (const auto& [keysym, vk] : cases) EXPECT_EQ(KeysymToVirtualKey(keysym), vk) << keysym;
}

}  // namespace
}  // namespace velmora
