#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

class TFilterDeviceChainView;

// The commands of the "DSP Chain" category, in registration order.
enum TDspChainCommand : int32_t {
  kSetFocusToList,
  kSelectPreviousDevice,
  kSelectNextDevice,
  kSelectFirstDevice,
  kSelectLastDevice,
  kMaximizeDevice,
  kMinimizeDevice,
  kMaximizeAll,
  kMinimizeAll,
  kDeleteDeviceChain,
  kCutDeviceChain,
  kCopyDeviceChain,
  kPasteDeviceChain,
  kAppendDeviceChain,
  kCombineDevicesIntoKovvel,
  kLoadDspChain,
  kSaveDspChain,
  kDeleteDevice,
  kDeleteDevice2nd,
  kCutDevice,
  kCopyDevice,
  kPasteDevice,
  kRenameDevice,
  kMoveDeviceLeft,
  kMoveDeviceRight,
  kInitDeviceSettings,
  kInitDeviceSettings2nd,
  kPasteDeviceSettings,
  kBypassOrActivateDevice,
  kOpenEditor,
  kDspChainCommandCount
};

// The chain view the keys act on: the focused one unless a menu entry
// runs, else the innermost one under the last press point of the frame
// keys act in. Null when there is none.
TFilterDeviceChainView* FocusedDeviceChainView();

// The handler a command's binding registers: menus show its key.
TKeyBindingHandler::TFunction DspChainKeyHandler(TDspChainCommand command);

// The "DSP Chain" category: 30 commands on the chain view keys act on.
// Keys a user set stay.
void RegisterDspChainKeyBindings(TKeyboardBindings& bindings);

}  // namespace velmora
