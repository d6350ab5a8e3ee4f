#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The commands of the "Sample Modulation Matrix" category, in registration
// order.
enum TSampleModulationMatrixCommand : int32_t {
  kMatrixMoveLeft,
  kMatrixMoveRight,
  kMatrixMoveUp,
  kMatrixMoveDown,
  kMatrixSelectFirstSet,
  kMatrixSelectLastSet,
  kMatrixSelectNextSet,
  kMatrixSelectPreviousSet,
  kMatrixInsertNewSet,
  kMatrixDeleteSet,
  kMatrixDuplicateSet,
  kMatrixRenameSet,
  kMatrixCutAllDevices,
  kMatrixCopyAllDevices,
  kMatrixPasteAllDevices,
  kMatrixDeleteAllDevices,
  kMatrixLoadSet,
  kMatrixSaveSetAs,
  kSampleModulationMatrixCommandCount
};

// The handler a command's binding registers: the row menu shows its key.
TKeyBindingHandler::TFunction SampleModulationMatrixKeyHandler(
    TSampleModulationMatrixCommand command);

// The "Sample Modulation Matrix" category: the matrix's set commands for
// the keys, reaching the newest matrix of the calling instance. Keys a
// user set stay.
void RegisterSampleModulationMatrixKeyBindings(TKeyboardBindings& bindings,
                                               TKeyBindingScope matrixClass);

}  // namespace velmora
