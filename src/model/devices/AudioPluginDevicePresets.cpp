// The plug-in device's presets: a plug-in that manages programs offers its
// programs and its program and bank files; any other plug-in the ordinary
// device presets.
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "hosting/api/PluginLabels.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

// A plug-in without the device's own presets: none loaded, or one that
// manages its programs.
bool PluginOffersNoDevicePresets(const TAudioPlugin* plugin) {
  return !plugin || plugin->ProvidesPrograms();
}

void ShowPluginPresetMessage(const char16_t* text, TMessageKind kind) {
  ShowMessage(ExpandProductMacros(TString(text)), kind);
}

}  // namespace

// Returns a reference to a cached list, which is read again from the plug-in only after
// MarkProgramListDirty() or another change has set the flag. The list belongs to the device and is
// replaced on the next dirty call, so callers should not hold on to it.
const TList<TFilterDevice::TPresetInfo>& TAudioPluginDevice::LibraryPresets() const {
  if (!mpPlugin) {
    return mEmptyPresetList;
  }
  if (!mpPlugin->ProvidesPrograms()) {
    return TEffectDevice::LibraryPresets();
  }
  if (mProgramListDirty) {
    mProgramListDirty = false;
    mProgramList = TList<TPresetInfo>();
    const int count = mpPlugin->NumPrograms();
    for (int i = 0; i < count; ++i) {
      mProgramList.Append({DefaultLibraryName(), mpPlugin->ProgramName(i), TString()});
    }
    // A plug-in that manages programs but has none still shows one entry; ApplyPreset treats index
    // 0 as a parameter reset in that case.
    if (count == 0) {
      mProgramList.Append({DefaultLibraryName(), DefaultPresetName(), TString()});
    }
    // Asking a name may switch programs for a moment and report that: the
    // list just read is up to date all the same.
    mProgramListDirty = false;
  }
  return mProgramList;
}

const TList<TFilterDevice::TPresetInfo>& TAudioPluginDevice::UserPresets() const {
  return PluginOffersNoDevicePresets(mpPlugin.Get()) ? mEmptyPresetList
                                                     : TEffectDevice::UserPresets();
}

// Library programs do not count here: a plug-in that manages its own programs answers false even
// when LibraryPresets() lists many.
bool TAudioPluginDevice::HasPresets() const {
  return !PluginOffersNoDevicePresets(mpPlugin.Get()) && TEffectDevice::HasPresets();
}

bool TAudioPluginDevice::HasPresetBanks() const {
  return mpPlugin && mpPlugin->SupportsBankFiles();
}

TString TAudioPluginDevice::SelectedPresetName() const {
  if (!mpPlugin) {
    return TString();
  }
  if (!mpPlugin->ProvidesPrograms()) {
    return TEffectDevice::SelectedPresetName();
  }
  return mpPlugin->NumPrograms() > 0 ? mpPlugin->CurrentProgramName() : DefaultPresetName();
}

// The active program also answers when no plug-in is loaded, so the stored selection stays
// visible. PresetsChangedObservable() uses the same condition; the two must stay in step, or
// listeners would watch a different value from the one they read.
int TAudioPluginDevice::SelectedPresetIndex() const {
  return mpPlugin && !mpPlugin->ProvidesPrograms() ? TEffectDevice::SelectedPresetIndex()
                                                   : mActiveProgram.Value();
}

TObservable& TAudioPluginDevice::PresetsChangedObservable() {
  return mpPlugin && !mpPlugin->ProvidesPrograms() ? TEffectDevice::PresetsChangedObservable()
                                                   : mActiveProgram;
}

bool TAudioPluginDevice::ApplyPreset(int index) {
  if (!mpPlugin) {
    return false;
  }
  if (!mpPlugin->ProvidesPrograms()) {
    return TEffectDevice::ApplyPreset(index);
  }
  // This is the single default entry that LibraryPresets() adds for zero programs. The undo name
  // is set ahead of the reset it describes.
  if (mpPlugin->NumPrograms() == 0 && index == 0) {
    SetUndoActionName(ExpandProductMacros(TString(u"Init Parameters")));
    InitParameters();
    return true;
  }
  // With 16 programs the indices 0 to 15 pass. With none, index 0 was handled above and every
  // other index fails here.
  if (index < 0 || index >= mpPlugin->NumPrograms()) {
    return false;
  }
  // Only the device's program value is set here; the plug-in is not called directly. It is the
  // same value that PresetsChangedObservable() hands out.
  mActiveProgram = index;
  return true;
}

bool TAudioPluginDevice::RenamePreset(int index, const TString& newName) {
  if (!mpPlugin) {
    return false;
  }
  if (!mpPlugin->ProvidesPrograms()) {
    return TEffectDevice::RenamePreset(index, newName);
  }
  // The plug-in can be asked to rename its current program only, so a request for another index is
  // refused rather than applied to the wrong name.
  if (index != mActiveProgram.Value()) {
    return false;
  }
  if (!mpPlugin->AllowsProgramRename()) {
    ShowPluginPresetMessage(u"Sorry, Factory Presets can not be renamed...", kErrorMessage);
    return false;
  }
  // The default entry shown for zero programs has no name in the plug-in, so nothing is renamed,
  // yet the call still reports success.
  if (mpPlugin->NumPrograms() > 0) {
    mpPlugin->SetCurrentProgramNameIfChanged(newName);
    MarkProgramListDirty();
  }
  return true;
}

// Deleting is refused for every kind of plug-in, including those that use the ordinary device
// presets.
bool TAudioPluginDevice::DeletePreset(int, bool) { return false; }

// Shows an open or save dialog and returns the chosen path. An empty result means either that the
// user cancelled or that the extension was wrong, so callers need a single test. Passing null as
// the message turns the extension check off.
TString TAudioPluginDevice::ChooseFile(bool open, const TString& wildcard, const TDirectory& folder,
                                       const TString& proposedName, const TString& title,
                                       const char16_t* wrongExtensionMessage) {
  TStringList filters;
  if (!wildcard.IsEmpty()) {
    filters.Append(wildcard);
  }
  const TString expandedTitle = ExpandProductMacros(title);
  const TString path = open ? OpenFileDialog(filters, folder, expandedTitle)
                            : SaveFileDialog(filters, folder, proposedName, expandedTitle);
  if (path.IsEmpty() || !wrongExtensionMessage) {
    return path;
  }
  TString chosen = ExtractFileExtension(path);
  TString wanted = ExtractFileExtension(wildcard);
  // Case is ignored: with the wildcard "*.fxp", "Lead.FXP" is accepted, while "Lead.wav" brings up
  // the warning and returns an empty path.
  if (chosen.ToLower() != wanted.ToLower()) {
    ShowPluginPresetMessage(wrongExtensionMessage, kWarningMessage);
    return TString();
  }
  return path;
}

// Runs a file operation of the plug-in, with the device switched inactive
// when asked; its failure is shown as an error.
template <typename TLoad>
bool TAudioPluginDevice::RunFileOperation(TLoad load, bool inactive,
                                          const char16_t* successMessage) {
  // The earlier state is remembered so that a device that was already switched off stays off after
  // the operation.
  const bool wasActive = IsActive();
  if (inactive) {
    SetIsActive(false);
    // Switching off is not enough by itself: the operation must not start before the suspension
    // has taken effect.
    WaitForSuspend();
  }
  bool succeeded = false;
  try {
    // A failing operation throws TReadableException, which skips the success message and leaves
    // the result false; the device is still switched back below.
    load();
    ShowPluginPresetMessage(successMessage, kInfoMessage);
    succeeded = true;
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
  if (inactive) {
    SetIsActive(wasActive);
  }
  return succeeded;
}

bool TAudioPluginDevice::ImportPreset() {
  if (!ManagesPrograms()) {
    // A missing plug-in gives false here; one without programs of its own uses the ordinary preset
    // import. The dereference below relies on ManagesPrograms() being true only with a plug-in
    // loaded.
    return mpPlugin && TEffectDevice::ImportPreset();
  }
  TAudioPlugin& plugin = *mpPlugin;
  const TString path = ChooseFile(true, plugin.ProgramWildcard(), plugin.PresetFolderOrDefault(),
                                  TString(), TString(u"Import a Plugin Preset"),
                                  u"No valid plugin preset file extension was selected...");
  if (path.IsEmpty()) {
    return false;
  }
  return RunFileOperation(
      [&] {
        plugin.LoadProgram(path);
        // Reached only when loading did not throw, so a failed import changes neither the
        // remembered folder nor the program list flag.
        plugin.StorePresetFolder(ExtractDirectory(path));
        MarkProgramListDirty();
      },
      true, u"Successfully imported a Plugin Preset.");
}

bool TAudioPluginDevice::ExportPreset() {
  if (!ManagesPrograms()) {
    return mpPlugin && TEffectDevice::ExportPreset();
  }
  TAudioPlugin& plugin = *mpPlugin;
  const TString path =
      ChooseFile(false, plugin.ProgramWildcard(), plugin.PresetFolderOrDefault(),
                 plugin.CurrentProgramName(), TString(u"Export a Plugin Preset"), nullptr);
  if (path.IsEmpty()) {
    return false;
  }
  // Saving runs with the device left active, unlike the imports, and the program list stays valid
  // because no program changes.
  return RunFileOperation(
      [&] {
        plugin.SaveProgram(path);
        plugin.StorePresetFolder(ExtractDirectory(path));
      },
      false, u"Successfully exported a Plugin Preset.");
}

bool TAudioPluginDevice::ImportPresetBank() {
  if (!ManagesPrograms()) {
    return false;
  }
  TAudioPlugin& plugin = *mpPlugin;
  const TString path = ChooseFile(true, plugin.BankWildcard(), plugin.BankFolderOrDefault(),
                                  TString(), TString(u"Import a Plugin Bank"),
                                  u"No valid plugin bank file extension was selected...");
  if (path.IsEmpty()) {
    return false;
  }
  return RunFileOperation(
      [&] {
        plugin.LoadBank(path);
        plugin.StoreBankFolder(ExtractDirectory(path));
        // A bank can replace all programs, so the cached names have to be read again.
        MarkProgramListDirty();
      },
      true, u"Successfully imported an Plugin Bank.");
}

bool TAudioPluginDevice::ExportPresetBank() {
  if (!ManagesPrograms()) {
    return false;
  }
  TAudioPlugin& plugin = *mpPlugin;
  // Banks start where the last bank was imported or exported, as imports do.
  const TString path = ChooseFile(false, plugin.BankWildcard(), plugin.BankFolderOrDefault(),
                                  plugin.CurrentProgramName(), TString(u"Export a Plugin Bank"),
                                  u"No valid plugin bank file extension was selected...");
  if (path.IsEmpty()) {
    return false;
  }
  return RunFileOperation(
      [&] {
        plugin.SaveBank(path);
        plugin.StoreBankFolder(ExtractDirectory(path));
      },
      false, u"Successfully exported a Plugin Bank.");
}

TString TAudioPluginDevice::PresetFolderName() const {
  // Without a plug-in the stored type decides, so a device whose plug-in is missing keeps the same
  // folder.
  const int architecture = mpPlugin ? mpPlugin->PluginType() : mPluginType.Value();
  return PluginArchitectureName(architecture) + u"/" + TEffectDevice::PresetFolderName();
}

}  // namespace velmora
