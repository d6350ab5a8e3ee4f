#pragma once

#include "foundation/text/String.h"

namespace velmora {

class TFilterDeviceContainer;

// The whole-chain commands the FX mixer and the modulation matrix offer for
// their selected chain; each does nothing without one.
struct TSampleChainCommands {
  static void CutAllDevices(TFilterDeviceContainer* chain);
  static void CopyAllDevices(TFilterDeviceContainer* chain);
  // Only with a chain of the chain's kind on the clipboard.
  static void PasteAllDevices(TFilterDeviceContainer* chain);
  static void DeleteAllDevices(TFilterDeviceContainer* chain);
  // The file dialogs under their titles; a cancel changes nothing.
  static void LoadPreset(TFilterDeviceContainer* chain, const TString& title);
  static void SavePresetAs(TFilterDeviceContainer* chain, const TString& proposedName,
                           const TString& title);
};

}  // namespace velmora
