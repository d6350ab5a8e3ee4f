/*
 * Translates between set 1 scan codes, the program's own key codes, Windows virtual keys, X key
 * codes and keysyms. The pair lists hold the irregular assignments; TTables expands them once into
 * flat arrays, adds the runs that follow a rule and derives the reverse directions from the
 * forward ones. Its steps depend on their order, as later ones read or overwrite what earlier ones
 * set. The public functions check the range and index these arrays, except KeysymToVirtualKey,
 * which computes the runs and searches its list.
 */
#include "gui/platform/x11/KeyTables.h"

#include <array>
#include <utility>

namespace velmora {

namespace KeyTables {

namespace {

using TPair = std::pair<int, int>;

// Scan code -> key code, besides the letters and digits.
constexpr TPair kScanCodes[] = {
    {1, 91},    {12, 51},   {13, 53},   {14, 103},  {15, 92},   {26, 46},   {27, 47},   {28, 104},
    {29, 106},  {39, 40},   {40, 38},   {41, 39},   {42, 105},  {43, 45},   {51, 41},   {52, 42},
    {53, 44},   {54, 109},  {55, 66},   {56, 107},  {57, 37},   {58, 114},  {59, 72},   {60, 73},
    {61, 74},   {62, 75},   {63, 76},   {64, 77},   {65, 78},   {66, 79},   {67, 80},   {68, 81},
    {69, 116},  {70, 115},  {71, 61},   {72, 62},   {73, 63},   {74, 64},   {75, 58},   {76, 59},
    {77, 60},   {78, 65},   {79, 55},   {80, 56},   {81, 57},   {82, 54},   {83, 69},   {86, 43},
    {87, 82},   {88, 83},   {100, 84},  {101, 85},  {102, 86},  {125, 43},  {144, 125}, {145, 46},
    {146, 38},  {148, 39},  {149, 121}, {153, 124}, {156, 71},  {157, 110}, {160, 123}, {161, 119},
    {162, 120}, {164, 128}, {174, 126}, {176, 127}, {178, 130}, {181, 67},  {184, 111}, {197, 122},
    {199, 99},  {200, 93},  {201, 97},  {203, 95},  {205, 96},  {207, 100}, {208, 94},  {209, 98},
    {210, 101}, {211, 102}, {221, 113}, {229, 131}, {230, 132}, {231, 133}, {232, 134}, {233, 135},
    {234, 136}, {235, 117}, {236, 118}, {237, 129},
};

// The scan codes of A to Z.
constexpr int kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Keys the scan-code table does not produce, reached through another key's
// scan code.
constexpr TPair kExtraKeyScanCodes[] = {{48, 181}, {49, 55}, {50, 74}, {52, 78}, {70, 69}};

// Virtual key -> key code, besides the letters and digits.
constexpr TPair kVirtualKeys[] = {
    {8, 103},   {9, 92},    {13, 104},  {20, 114},  {27, 91},   {32, 37},   {33, 97},   {34, 98},
    {35, 100},  {36, 99},   {37, 95},   {38, 93},   {39, 96},   {40, 94},   {45, 101},  {46, 102},
    {93, 113},  {106, 66},  {107, 52},  {109, 50},  {110, 69},  {111, 67},  {144, 116}, {145, 115},
    {160, 105}, {161, 109}, {162, 106}, {163, 110}, {164, 107}, {165, 111}, {166, 136}, {167, 135},
    {168, 133}, {169, 134}, {170, 131}, {171, 132}, {172, 130}, {173, 123}, {174, 126}, {175, 127},
    {176, 124}, {177, 125}, {178, 121}, {179, 120}, {180, 118}, {181, 129}, {182, 117}, {183, 119},
    {186, 40},  {187, 65},  {188, 41},  {189, 64},  {190, 42},  {191, 44},  {192, 39},  {219, 46},
    {220, 45},  {221, 47},  {222, 38},  {226, 43},
};

// Evdev codes (X key code - 8) of the keys off the main block -> scan code.
constexpr TPair kExtendedEvdevCodes[] = {
    {96, 156},  {97, 157},  {98, 181},  {99, 183},  {100, 184}, {102, 199}, {103, 200}, {104, 201},
    {105, 203}, {106, 205}, {107, 207}, {108, 208}, {109, 209}, {110, 210}, {111, 211}, {113, 160},
    {114, 174}, {115, 176}, {117, 141}, {119, 197}, {121, 179}, {124, 125}, {125, 219}, {126, 220},
    {127, 221}, {128, 232}, {140, 161}, {155, 236}, {156, 230}, {157, 235}, {158, 234}, {159, 233},
    {163, 153}, {164, 162}, {165, 144}, {166, 164}, {172, 178}, {173, 231}, {183, 100}, {184, 101},
    {185, 102}, {217, 229}, {226, 237},
};

// Keysyms of the named and punctuation keys -> virtual key.
constexpr std::pair<unsigned long, int> kKeysyms[] = {
    {0xff08, 8},   {0xff09, 9},   {0xff0d, 13},  {0xff8d, 13},  {0xffe5, 20},  {0xff1b, 27},
    {0x20, 32},    {0xff55, 33},  {0xff56, 34},  {0xff57, 35},  {0xff50, 36},  {0xff51, 37},
    {0xff52, 38},  {0xff53, 39},  {0xff54, 40},  {0xff63, 45},  {0xffff, 46},  {0xff67, 93},
    {0xffaa, 106}, {0xffab, 107}, {0xffad, 109}, {0xffae, 110}, {0xffac, 110}, {0xffaf, 111},
    {0xff7f, 144}, {0xff14, 145}, {0xffe1, 160}, {0xffe2, 161}, {0xffe3, 162}, {0xffe4, 163},
    {0xffe9, 164}, {0xffea, 165}, {0xfe03, 165}, {0x3b, 186},   {0x3d, 187},   {0x2b, 187},
    {0x2c, 188},   {0x2d, 189},   {0x2e, 190},   {0x2f, 191},   {0x60, 192},   {0x5b, 219},
    {0x5c, 220},   {0x5d, 221},   {0x27, 222},   {0x3c, 226},
};

// Key codes run from 0 to 136 in the lists above. A higher one needs a larger mKeyToScan and the
// same new bound in KeyCodeToScanCode, since the constructor indexes without a check.
struct TTables {
  std::array<int, 256> mScanToKey;
  std::array<int, 137> mKeyToScan;
  std::array<int, 256> mVirtualToKey;
  std::array<int, 256> mEvdevToScan;
  std::array<int, 256> mScanToEvdev;

  TTables() {
    mScanToKey.fill(kNoKey);
    mKeyToScan.fill(kNoScanCode);
    mVirtualToKey.fill(kNoKey);
    // Zero can stand for "none" here because no key in the tables has scan code or evdev code 0.
    mEvdevToScan.fill(0);
    mScanToEvdev.fill(0);
    // Letters take the key codes 11 to 36 in alphabetical order: C is letter 2, so scan code 46
    // and virtual key 'C' both lead to 13.
    for (int letter = 0; letter < 26; ++letter) {
      mScanToKey[kLetterScanCodes[letter]] = 11 + letter;
      mVirtualToKey['A' + letter] = 11 + letter;
    }
    for (int digit = 1; digit <= 9; ++digit) {
      // For 1 to 9 the scan code and the key code are the same number: the digit 1 has 2 for both.
      mScanToKey[digit + 1] = digit + 1;
    }
    // The 0 sits after the 9 on the keyboard, at scan code 11, but comes first among the key
    // codes.
    mScanToKey[11] = 1;
    for (int digit = 0; digit <= 9; ++digit) {
      mVirtualToKey['0' + digit] = digit + 1;
    }
    for (const auto& [scan, key] : kScanCodes) mScanToKey[scan] = key;
    // Going upwards and filling only free entries, the lowest scan code wins where several give
    // one key: key code 46 comes from 26 and 145 and goes back to 26. The check for key >= 0 keeps
    // kNoKey from being used as an index.
    for (int scan = 0; scan < 256; ++scan) {
      const int key = mScanToKey[scan];
      if (key >= 0 && mKeyToScan[key] == kNoScanCode) mKeyToScan[key] = scan;
    }
    // These one-way entries come after the reverse pass. Key code 49 leads to scan code 55, but 55
    // leads back to key code 66.
    for (const auto& [key, scan] : kExtraKeyScanCodes) mKeyToScan[key] = scan;
    // The numpad digits, 96 to 105, become key codes 54 to 63: virtual key 101, the 5, gives 59.
    for (int vk = 96; vk <= 105; ++vk) mVirtualToKey[vk] = 54 + (vk - 96);
    // F1 to F15 become 72 to 86, which agrees with the scan-code list, where F1 is the pair 59 and
    // 72.
    for (int vk = 112; vk <= 126; ++vk) mVirtualToKey[vk] = 72 + (vk - 112);
    for (const auto& [vk, key] : kVirtualKeys) mVirtualToKey[vk] = key;
    // On the main block evdev numbers its keys as set 1 does, so the code is its own scan code; 84
    // and 85 are left without one.
    for (int evdev = 1; evdev <= 88; ++evdev) {
      if (evdev != 84 && evdev != 85) mEvdevToScan[evdev] = evdev;
    }
    for (const auto& [evdev, scan] : kExtendedEvdevCodes) mEvdevToScan[evdev] = scan;
    // Counting down lets the lowest evdev code win should two ever share a scan code; none do in
    // the present list.
    for (int evdev = 255; evdev > 0; --evdev) {
      if (mEvdevToScan[evdev]) mScanToEvdev[mEvdevToScan[evdev]] = evdev;
    }
  }
};

const TTables& Tables() {
  // Built on the first call and constant afterwards; the language makes the initialization of a
  // local static happen once, even with several threads.
  static const TTables sTables;
  return sTables;
}

}  // namespace

int ScanCodeToKeyCode(int scanCode) {
  return scanCode >= 0 && scanCode < 256 ? Tables().mScanToKey[scanCode] : kNoKey;
}

int KeyCodeToScanCode(int keyCode) {
  return keyCode >= 0 && keyCode < 137 ? Tables().mKeyToScan[keyCode] : kNoScanCode;
}

int VirtualKeyTableEntry(int virtualKey) {
  return virtualKey >= 0 && virtualKey < 256 ? Tables().mVirtualToKey[virtualKey] : kNoKey;
}

int XKeyCodeToScanCode(int xKeyCode) {
  // X key codes are evdev codes plus 8: X key code 38 is evdev 30, which is scan code 30, the A.
  // Anything up to 8 yields 0.
  const int evdev = xKeyCode - 8;
  return evdev > 0 && evdev < 256 ? Tables().mEvdevToScan[evdev] : 0;
}

int ScanCodeToXKeyCode(int scanCode) {
  if (scanCode <= 0 || scanCode >= 256) return 0;
  const int evdev = Tables().mScanToEvdev[scanCode];
  // The way back adds the 8 again: scan code 200 is evdev 103 and thus X key code 111.
  return evdev ? evdev + 8 : 0;
}

int KeysymToVirtualKey(unsigned long keysym) {
  // Virtual keys of letters are the ASCII capitals, so 'a' and 'A' both give 65.
  if (keysym >= 'a' && keysym <= 'z') return static_cast<int>(keysym - 'a' + 'A');
  if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) {
    return static_cast<int>(keysym);
  }
  // Keypad digits by offset: 0xffb5 is the 5 and gives 96 + 5 = 101.
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return static_cast<int>(96 + keysym - 0xffb0);
  // F1 to F15 by offset: 0xffbe gives 112 and 0xffcc gives 126.
  if (keysym >= 0xffbe && keysym <= 0xffcc) return static_cast<int>(112 + keysym - 0xffbe);
  // Several keysyms may share a virtual key, as 0x3d and 0x2b both give 187; each keysym itself is
  // listed once.
  for (const auto& [sym, vk] : kKeysyms) {
    if (sym == keysym) return vk;
  }
  return 0;
}

}  // namespace KeyTables

}  // namespace velmora
