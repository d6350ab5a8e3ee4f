#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The commands of the "Sample FX Mixer" category, in registration order.
enum TSampleFxMixerCommand : int32_t {
  kMixerMoveLeft,
  kMixerMoveRight,
  kMixerMoveUp,
  kMixerMoveDown,
  kMixerSelectFirstDevice,
  kMixerSelectLastDevice,
  kMixerSelectNextChain,
  kMixerSelectPreviousChain,
  kMixerDeleteDevice,
  kMixerDeleteDevice2nd,
  kMixerCutDevice,
  kMixerCopyDevice,
  kMixerInsertDevice,
  kMixerRenameDevice,
  kMixerMoveDeviceLeft,
  kMixerMoveDeviceRight,
  kMixerCopyDeviceSettings,
  kMixerPasteDeviceSettings,
  kMixerInitDeviceSettings,
  kMixerInitDeviceSettings2nd,
  kMixerBypassOrActivateDevice,
  kMixerOpenEditor,
  kMixerInsertNewChain,
  kMixerDeleteChain,
  kMixerDuplicateChain,
  kMixerRenameChain,
  kMixerCutAllDevices,
  kMixerCopyAllDevices,
  kMixerPasteAllDevices,
  kMixerDeleteAllDevices,
  kMixerLoadDspChain,
  kMixerSaveDspChainAs,
  kSampleFxMixerCommandCount
};

// The handler a command's binding registers: menus show its key.
TKeyBindingHandler::TFunction SampleEffectsMixerKeyHandler(TSampleFxMixerCommand command);

// The key the main window's registry holds for the command's own row (code
// -1 when none), else the row's default key. For entries whose handler is
// shared with an earlier row, which a lookup by handler would show instead.
TKeyboardKey SampleEffectsMixerRowKey(TSampleFxMixerCommand command);

// The "Sample FX Mixer" category: the mixer's commands for the keys,
// reaching the mixer of the calling instance. Keys a user set stay.
void RegisterSampleFxMixerKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope mixerClass);

}  // namespace velmora
