#pragma once

#include <cstdint>

namespace velmora {

// The keyboard's three tables, with DirectInput's scan codes (set 1, the
// extended keys at 0x80 and above) as the raw key numbers and Windows'
// virtual-key codes as the symbolic ones, and the X server's key codes
// onto those scan codes. Process-wide constants.
namespace KeyTables {

constexpr int kNoKey = -1;
constexpr int kNoScanCode = 255;

// Scan codes the handler treats specially.
enum TScanCode : int {
  kScanLControl = 0x1D,
  kScanCapital = 0x3A,
  kScanNumLock = 0x45,
  kScanDecimal = 0x53,
  kScanNumpadEquals = 0x8D,
  kScanRControl = 0x9D,
  kScanRAlt = 0xB8,
  kScanLWin = 0xDB,
  kScanRWin = 0xDC,
  kScanLShift = 0x2A,
  kScanRShift = 0x36,
  kScanLAlt = 0x38,
};

// Virtual-key codes by their Windows values.
enum TVirtualKey : int {
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkOemMinus = 0xBD,
};

// Key code of a scan code, -1 where none (out of range too).
int ScanCodeToKeyCode(int scanCode);
// Scan code of a key code, 255 where none.
int KeyCodeToScanCode(int keyCode);
// Key code of a virtual key through the table alone, -1 where none.
int VirtualKeyTableEntry(int virtualKey);
// The scan code of an X key code: evdev code - 8 on the main block, the
// extended keys listed; 0 where none.
int XKeyCodeToScanCode(int xKeyCode);
// The X key code of a scan code, 0 where none.
int ScanCodeToXKeyCode(int scanCode);
// The virtual key of an X keysym (letters of either case, digits, named
// and punctuation keys of the US layout), 0 where none.
int KeysymToVirtualKey(unsigned long keysym);

}  // namespace KeyTables

}  // namespace velmora
