/*
 * Forwards whole-chain commands to the given device container, which does the clipboard and preset
 * work itself. The commands keep no state; they add the null check, the paste check and the file
 * dialogs.
 */
#include "editors/instrument/SampleChainCommands.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "model/devices/FilterDeviceContainer.h"

namespace velmora {

// The copy has to come first, as removing the devices leaves nothing to put on the clipboard.
void TSampleChainCommands::CutAllDevices(TFilterDeviceContainer* chain) {
  if (!chain) return;
  chain->CopyDeviceChain();
  chain->RemoveAllDevices();
}

void TSampleChainCommands::CopyAllDevices(TFilterDeviceContainer* chain) {
  if (chain) chain->CopyDeviceChain();
}

void TSampleChainCommands::PasteAllDevices(TFilterDeviceContainer* chain) {
  if (chain && chain->CanPasteDeviceChain()) chain->PasteDeviceChain();
}

void TSampleChainCommands::DeleteAllDevices(TFilterDeviceContainer* chain) {
  if (chain) chain->RemoveAllDevices();
}

void TSampleChainCommands::LoadPreset(TFilterDeviceContainer* chain, const TString& title) {
  if (!chain) return;
  // No start folder: the dialog goes back to where it was last.
  const TString path =
      OpenFileDialog(chain->PresetFileWildcards(), TDirectory(), ExpandProductMacros(title));
  // A cancelled dialog returns an empty path, which must not reach the chain.
  if (!path.IsEmpty()) chain->LoadPreset(path);
}

// Saving offers the chain's single wildcard, while loading accepts its whole list of them. Macros
// are expanded in the proposed name too.
void TSampleChainCommands::SavePresetAs(TFilterDeviceContainer* chain, const TString& proposedName,
                                        const TString& title) {
  if (!chain) return;
  TStringList filters;
  filters.Append(chain->PresetFileWildcard());
  const TString path = SaveFileDialog(filters, TDirectory(), ExpandProductMacros(proposedName),
                                      ExpandProductMacros(title));
  if (!path.IsEmpty()) chain->SavePresetFile(path);
}

}  // namespace velmora
