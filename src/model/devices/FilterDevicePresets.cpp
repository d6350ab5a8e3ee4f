// The preset operations of device documents: where a device's presets
// live, listing, applying, storing, renaming, deleting, importing and
// exporting them, and the two compare presets.

#include "document/observables/ElementNames.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/presets/PresetFileCache.h"

namespace velmora {

namespace {

void ShowPresetMessage(const TString& text, TMessageKind kind = kErrorMessage) {
  ShowMessage(ExpandProductMacros(text), kind);
}

// Only the answer 1 counts as yes; any other result leaves the files alone.
bool IsYes(const TString& question, const TString& title) {
  return AskYesNo(ExpandProductMacros(question), ExpandProductMacros(title)) == 1;
}

TStringList OneWildcard(const TString& wildcard) {
  TStringList wildcards;
  wildcards.Append(wildcard);
  return wildcards;
}

// Shared by the factory and the user side, so both use the same layout: the folder name "Delay"
// gives "Effect Presets/Delay".
TString EffectPresetsSubPath(const TString& folderName) {
  return TString(u"Effect Presets/") + folderName;
}

}  // namespace

// ---- where the presets live

TList<TPresetDocumentNode::TPresetLibrary> TFilterDevice::PresetLibraries() const {
  TDirectory folder = FactoryLibraryFolder();
  folder.Descend(DeviceTypeName());
  TList<TPresetDocumentNode::TPresetLibrary> libraries;
  libraries.Append({folder, DefaultLibraryName()});
  return libraries;
}

TDirectory TFilterDevice::UserPresetFolder() const {
  TDirectory folder = UserPresetLibraryPath();
  folder.Descend(DeviceTypeName());
  return folder;
}

TList<TPresetDocumentNode::TPresetLibrary> TEffectDevice::PresetLibraries() const {
  return PresetLibrariesFor(EffectPresetsSubPath(PresetFolderName()));
}

TDirectory TEffectDevice::UserPresetFolder() const {
  TDirectory folder = UserPresetLibraryPath();
  folder.Descend(EffectPresetsSubPath(PresetFolderName()));
  return folder;
}

// ---- listing

const TList<TFilterDevice::TPresetInfo>& TFilterDevice::LibraryPresets() const {
  // The default entry has an empty path because no file stands behind it. ApplyPreset answers
  // index 0 with InitParameters, and renaming or deleting an entry with an empty path is refused.
  TList<TPresetInfo> init;
  init.Append({DefaultLibraryName(), DefaultPresetName(), TString()});
  const TList<TPresetDocumentNode::TPresetLibrary> libraries = PresetLibraries();
  // The first library's folder identifies the cached listing; without libraries the key is an
  // empty directory.
  const TDirectory key = libraries.IsEmpty() ? TDirectory() : libraries[0].mFirst;
  return CachedPresetInfos(key, libraries, OneWildcard(PresetFileWildcard()), init,
                           mUncachedLibraryPresets);
}

// Keyed by the very folder that UserPresetsChanged invalidates. Both must go on using
// UserPresetFolder(), or a stored preset would not show up in the listing.
const TList<TFilterDevice::TPresetInfo>& TFilterDevice::UserPresets() const {
  const TDirectory folder = UserPresetFolder();
  TList<TPresetDocumentNode::TPresetLibrary> libraries;
  libraries.Append({folder, UserLibraryName()});
  return CachedPresetInfos(folder, libraries, OneWildcard(PresetFileWildcard()), {},
                           mUncachedUserPresets);
}

// Library entries come before user entries, the order PresetEntryAt and the index checks for
// factory presets rely on.
TList<TFilterDevice::TPresetInfo> TFilterDevice::PresetNames() const {
  TList<TPresetInfo> names = LibraryPresets();
  names.AppendList(UserPresets());
  return names;
}

// Index over the library entries followed by the user entries: with 3 library presets, index 2 is
// library[2] and index 4 is user[1]. A negative index or one past the end gives an empty entry,
// which callers recognise by its empty path.
TFilterDevice::TPresetInfo TFilterDevice::PresetEntryAt(int index) const {
  const TList<TPresetInfo>& library = LibraryPresets();
  if (index >= 0 && index < library.Count()) {
    return library[index];
  }
  // Copied before UserPresets() is called, so that nothing below reads the library list after that
  // call.
  const int libraryCount = library.Count();
  const TList<TPresetInfo>& user = UserPresets();
  if (index >= libraryCount && index - libraryCount < user.Count()) {
    return user[index - libraryCount];
  }
  return {};
}

int TFilterDevice::IndexOfPreset(const TString& library, const TString& name) const {
  const TList<TPresetInfo>& libraryPresets = LibraryPresets();
  return TPresetDocumentNode::IndexOfPresetIn(libraryPresets, UserPresets(), name, library);
}

int TFilterDevice::SelectedPresetIndex() const {
  return IndexOfPreset(SelectedPresetLibrary(), SelectedPresetName());
}

// The library name alone is not enough: a selection whose preset is no longer listed gives index
// -1 and does not count.
bool TFilterDevice::IsUserLibrarySelected() const {
  return SelectedPresetLibrary() == UserLibraryName() && SelectedPresetIndex() != -1;
}

// ---- applying

bool TFilterDevice::ApplyPreset(int index) {
  // Index 0 is the default entry, which has no file to load: the parameters are initialised
  // instead.
  if (index == 0) {
    InitParameters();
    return true;
  }
  return LoadPresetFile(PresetEntryAt(index).mPath);
}

// Only records the selection and loads nothing. The bang comes last, so that its observers see the
// name, the library and the cleared flag together.
void TFilterDevice::SelectStoredPreset(const TString& name, const TString& library) {
  mSelectedPresetName = name;
  mSelectedPresetLibrary = library;
  mSelectedPresetIsModified = false;
  mPresetsChangedBang.NotifyChange();
}

bool TFilterDevice::ApplyPresetAt(int index) {
  // Named before the first change, so the name is in place when the settings change. If applying
  // fails, the selection stays as it was.
  SetUndoActionName(TString(u"Apply Preset"));
  if (!ApplyPreset(index)) {
    return false;
  }
  const TPresetInfo entry = PresetEntryAt(index);
  SelectStoredPreset(entry.mName, entry.mLibrary);
  return true;
}

bool TFilterDevice::ApplyPresetByName(const TPresetInfo& preset) {
  // Looked up by library and name at the time of the call, since the file behind an entry obtained
  // earlier may be gone by now.
  const int index = IndexOfPreset(preset.mLibrary, preset.mName);
  if (index == -1) {
    ShowPresetMessage(TString::Format(
        TString(u"Preset '%s' does not or no longer exist and thus can not be applied."),
        preset.mName));
    return false;
  }
  return ApplyPresetAt(index);
}

bool TFilterDevice::SelectPreviousPreset() {
  const int current = SelectedPresetIndex();
  const int count = PresetCount();
  if (current != -1) {
    // Adding count keeps the left side from going negative, as -1 % 5 is -1 in C++. With 5
    // presets, current 0 gives (0 + 5 - 1) % 5 = 4, so the first wraps round to the last.
    return ApplyPresetAt((current + count - 1) % count);
  }
  // When the selection matches no listed preset, stepping back starts at the last one; an empty
  // list answers false.
  return count > 0 && ApplyPresetAt(count - 1);
}

bool TFilterDevice::SelectNextPreset() {
  const int current = SelectedPresetIndex();
  const int count = PresetCount();
  if (current != -1) {
    // With 5 presets, current 4 gives (4 + 1) % 5 = 0, back to the first.
    return ApplyPresetAt((current + 1) % count);
  }
  return count > 0 && ApplyPresetAt(0);
}

// ---- user preset files

void TFilterDevice::UserPresetsChanged() {
  // The cached listing is dropped before the notifier is forced: observers that list the presets
  // in response would otherwise get the old entries. The notification carries the class name, so
  // it concerns other devices of this class too, not just this one.
  if (TPresetFileCache* pCache = TPresetFileCache::Instance()) {
    pCache->InvalidateFolder(UserPresetFolder());
  }
  ForceClassPresetsNotifier(ClassNameOf(this));
}

// Writes the file only. Selecting the preset and announcing the change are left to StorePresetAs.
// Answers false also when the user declines to overwrite, in which case no error is shown.
bool TFilterDevice::StorePreset(const TString& name, bool askBeforeOverwriting) {
  // The preset's name becomes its file name, so it is checked before a folder or a path is made
  // from it.
  if (!IsValidFileName(name)) {
    ShowPresetMessage(InvalidPresetNameMessage());
    return false;
  }
  const TDirectory folder = UserPresetFolder();
  if (!folder.Exists() && !folder.Create(true)) {
    ShowPresetMessage(TString::Format(
        TString(u"Failed to create the user preset directory at: '%s'"), folder.Path()));
    return false;
  }
  const TString path = PresetFilePath(name, folder, PresetFileWildcard());
  // The order of the conditions matters: the question appears only when asking is wanted and a
  // file is really there.
  if (askBeforeOverwriting && FileExists(path) &&
      !IsYes(TString(u"Overwrite existing preset?"), TString(u"Confirm overwrite"))) {
    return false;
  }
  return SavePresetToFile(path);
}

bool TFilterDevice::StorePresetAs(const TString& name, bool askBeforeOverwriting) {
  if (!StorePreset(name, askBeforeOverwriting)) {
    return false;
  }
  // The file now holds the current settings, so the preset becomes the selection and counts as
  // unmodified.
  SelectStoredPreset(name, UserLibraryName());
  UserPresetsChanged();
  return true;
}

// The renamed file ends up in the user preset folder whichever library the index points into.
// Callers must keep factory entries out, as RenameSelectedPreset does.
bool TFilterDevice::RenamePreset(int index, const TString& newName) {
  if (!IsValidFileName(newName)) {
    ShowPresetMessage(InvalidPresetNameMessage());
    return false;
  }
  const TString oldPath = PresetEntryAt(index).mPath;
  // Without a source file the overwrite below would trash the target for nothing.
  if (oldPath.IsEmpty() || !FileExists(oldPath)) {
    ShowPresetMessage(TString(u"The preset does not or no longer exist!"));
    return false;
  }
  const TString newPath = PresetFilePath(newName, UserPresetFolder(), PresetFileWildcard());
  // An unchanged name is let through without a question: the file found there is the preset
  // itself, and clearing the target would take away the source of the move.
  if (newPath != oldPath && FileExists(newPath)) {
    if (AskYesNo(ExpandProductMacros(TString(
                     u"A preset with the given name already exists.\nDo you want to overwrite it?")),
                 ExpandProductMacros(TString(u"Confirm overwrite"))) == 0) {
      return false;
    }
    // The preset replaced goes to the trash, not away for good.
    if (!MoveToRecycleBin(newPath)) {
      return false;
    }
  }
  if (!MoveFileOrDirectory(oldPath, newPath)) {
    return false;
  }
  UserPresetsChanged();
  return true;
}

bool TFilterDevice::RenameSelectedPreset(int index, const TString& newName) {
  // SelectedPresetIndex gives -1 when the selection matches no listed preset, so there is no file
  // to rename.
  if (index == -1) {
    ShowPresetMessage(TString(u"Can not rename a preset which was not (yet) saved."));
    return false;
  }
  // Library entries come first in the index: with 3 of them, 0 to 2 are refused and 3 is the first
  // user preset.
  if (index < LibraryPresets().Count()) {
    ShowPresetMessage(TString(u"Can not rename factory presets."));
    return false;
  }
  // Must be read before the rename. Afterwards the selected name may no longer be listed, and the
  // lookup would give -1 instead of the index.
  const int current = SelectedPresetIndex();
  if (!RenamePreset(index, newName)) {
    return false;
  }
  // Only the selected preset's new name has to be carried over. The library stays the same and the
  // modified flag is kept, since renaming changes no settings.
  if (index == current) {
    mSelectedPresetName = newName;
    mPresetsChangedBang.NotifyChange();
  }
  UserPresetsChanged();
  return true;
}

// Moves the file to the recycle bin but touches neither the cached listing nor the selection;
// DeleteSelectedPreset takes care of both. The default entry fails the path check, as its path is
// empty.
bool TFilterDevice::DeletePreset(int index, bool ask) {
  const TString path = PresetEntryAt(index).mPath;
  if (path.IsEmpty() || !FileExists(path)) {
    ShowPresetMessage(TString(u"The preset does not or no longer exist!"));
    return false;
  }
  if (ask && !IsYes(TString::Format(TString(u"This action can not be undone.\nAre you sure that "
                                            u"you want to delete the preset '%s'?"),
                                    path),
                    TString(u"Confirm delete"))) {
    return false;
  }
  if (!MoveToRecycleBin(path)) {
    ShowPresetMessage(TString::Format(TString(u"Failed to remove the preset file (%s)!"), path));
    return false;
  }
  return true;
}

bool TFilterDevice::DeleteSelectedPreset(int index) {
  if (index == -1) {
    ShowPresetMessage(TString(u"Can not delete a preset which was not (yet) saved."));
    return false;
  }
  if (index < LibraryPresets().Count()) {
    ShowPresetMessage(TString(u"Can not delete factory presets."));
    return false;
  }
  // Read before the file goes, because the deleted preset can no longer be looked up afterwards.
  const int current = SelectedPresetIndex();
  if (!DeletePreset(index, true)) {
    return false;
  }
  // The selection falls back to the default entry, yet the device still has the settings it had
  // before. It is therefore marked as modified: deleting a preset does not reset the parameters.
  if (index == current) {
    mSelectedPresetName = DefaultPresetName();
    mSelectedPresetLibrary = DefaultLibraryName();
    mSelectedPresetIsModified = true;
    mPresetsChangedBang.NotifyChange();
  }
  UserPresetsChanged();
  return true;
}

// ---- import and export

bool TFilterDevice::ImportPreset() {
  // Loads the chosen file into this device, then stores the result in the user library under the
  // file's base name: "Warm.ext" becomes the preset "Warm". The false passed to StorePresetAs
  // skips the overwrite question.
  const TString path = OpenFileDialog(OneWildcard(PresetFileWildcard()), TDirectory::UserHome(),
                                      TString(u"Import Device Preset"));
  // An empty path means that no file was chosen, which ends the import without a message.
  if (path.IsEmpty() || !LoadPresetFile(path)) {
    return false;
  }
  return StorePresetAs(ExtractFileNameWithoutExtension(path), false);
}

bool TFilterDevice::ExportPreset() {
  const TString path = SaveFileDialog(OneWildcard(PresetFileWildcard()), TDirectory(),
                                      SelectedPresetName(), TString(u"Export Device Preset"));
  return !path.IsEmpty() && SavePresetToFile(path);
}

bool TFilterDevice::ImportPresetWithUndo() {
  SetUndoActionName(TString(u"Import Preset"));
  if (!ImportPreset()) {
    return false;
  }
  mSelectedPresetIsModified = false;
  mPresetsChangedBang.NotifyChange();
  UserPresetsChanged();
  return true;
}

bool TFilterDevice::ImportPresetBankWithUndo() {
  SetUndoActionName(TString(u"Import Preset Bank"));
  if (!ImportPresetBank()) {
    return false;
  }
  mSelectedPresetIsModified = false;
  mPresetsChangedBang.NotifyChange();
  UserPresetsChanged();
  return true;
}

bool TFilterDevice::ExportPresetFile() {
  if (!ExportPreset()) {
    return false;
  }
  mSelectedPresetIsModified = false;
  return true;
}

bool TFilterDevice::ExportBankFile() {
  if (!ExportPresetBank()) {
    return false;
  }
  mSelectedPresetIsModified = false;
  return true;
}

// ---- preset documents

bool TFilterDevice::SavePresetToFile(const TString& path) {
  // Saves a stripped copy of the device wrapped in a preset document, leaving this device as it
  // is. StoreIntoPreset shows its own errors, so a false from it is passed on without a second
  // message; the catch below covers the writing of the file.
  try {
    TPtr<TFilterDevicePreset> pPreset(new TFilterDevicePreset());
    if (!StoreIntoPreset(pPreset.Get(), true)) {
      return false;
    }
    pPreset->SaveToFile(path);
  } catch (const TReadableException& exception) {
    ShowPresetMessage(TString::Format(TString(u"Failed to save a preset (%s)"), exception.Message()));
    return false;
  }
  return true;
}

// The flag only travels on to PrepareAsPresetCopy: preset files pass true, compare presets false.
bool TFilterDevice::StoreIntoPreset(TFilterDevicePreset* preset, bool flag) {
  try {
    // Works on a clone because StripForPreset takes members out of the document; applied to this
    // device, it would cut them from the song's own device.
    TPtr<TFilterDevice> pCopy = CloneDevice(this);
    if (!pCopy) {
      return false;
    }
    pCopy->StripForPreset(flag);
    preset->SetDevice(pCopy.Get());
  } catch (const TReadableException& exception) {
    ShowPresetMessage(TString::Format(TString(u"Failed to store a preset (%s)"), exception.Message()));
    return false;
  }
  return true;
}

bool TFilterDevice::LoadPresetFile(const TString& path) {
  // Declared outside the try block because the device it holds is still needed for
  // LoadSettingsFrom at the end.
  TPtr<TFilterDevicePreset> pPreset(new TFilterDevicePreset());
  try {
    pPreset->LoadFromFile(path);
    TFilterDevice* pDevice = pPreset->Device();
    // Thrown to reach the catch below, so a file without a device is reported like any other
    // failed load.
    if (!pDevice) {
      throw TReadableException(TString(u"The preset holds no device."));
    }
    // Removes the same members as when saving, so that the device passed on carries no selection,
    // custom name or on/off state, whatever the file contained. It returns at once if the device
    // was already stripped.
    pDevice->StripForPreset(true);
  } catch (const TReadableException& exception) {
    ShowPresetMessage(TString::Format(TString(u"Failed to load a preset (%s)"), exception.Message()));
    return false;
  }
  return LoadSettingsFrom(pPreset->Device());
}

void TFilterDevice::StripForPreset(bool flag) {
  // Stripping happens once per device. The flag is set before any removal, so a repeated or nested
  // call does not try to remove members that are already gone.
  if (mIsPresetCopy) {
    return;
  }
  mIsPresetCopy = true;
  PrepareAsPresetCopy(flag);
  // From here on, what belongs to the single device rather than to its settings is taken out:
  // selection state, custom name, compare presets and the on/off parameter.
  RemoveMember(&mIsSelected);
  RemoveMember(&mSelectedPresetName);
  RemoveMember(&mSelectedPresetLibrary);
  RemoveMember(&mSelectedPresetIsModified);
  RemoveMember(&mCustomDeviceName);
  // If the compare presets stayed in, each stored compare preset would contain the earlier ones,
  // and the nesting would grow with every store.
  RemoveChildNode(mpRunTimePresetA.Get());
  RemoveChildNode(mpRunTimePresetB.Get());
  RemoveChildNode(mpIsActive.Get());
  for (const TPtr<TFilterDeviceParameter>& pParameter : mParameters) {
    pParameter->StripForPreset();
  }
}

// Catches devices that sit in a preset document without having been stripped yet; a device
// elsewhere is left alone.
void TFilterDevice::StripIfInDevicePreset() {
  if (!mIsPresetCopy && IsInDevicePreset()) {
    StripForPreset(true);
  }
}

// Copies settings by saving the source to memory and loading the bytes into this device, so the
// source itself is not moved or changed. Both must have the same device type, otherwise the user
// is warned and nothing is touched.
bool TFilterDevice::LoadSettingsFrom(TFilterDevice* source) {
  if (source->DeviceTypeName() != DeviceTypeName()) {
    ShowPresetMessage(TString(u"Can not load device settings from a '") + source->DisplayName() +
                          u"' into a '" + DisplayName() + u"' !",
                      kWarningMessage);
    return false;
  }
  // Lives until the function returns, so it spans the removal of the slots, the load and their
  // return.
  THoldCommandQueues hold(this);
  TMemoryStream bytes;
  try {
    // Saved before the slots are taken out: a failure here leaves nothing to restore. The source
    // may also sit in one of those slots, as it does when a compare preset is recalled.
    source->SaveToMemory(bytes);
  } catch (const TReadableException& exception) {
    ShowPresetMessage(TString::Format(TString(u"Failed to recall a preset (%s)"), exception.Message()));
    return false;
  }
  // The compare presets stay out of the load.
  const TRemovedMember slotA = RemoveChildNode(mpRunTimePresetA.Get());
  const TRemovedMember slotB = RemoveChildNode(mpRunTimePresetB.Get());
  // Puts the slots back with the name, flags and XML index they had, so they are saved as before.
  // The member pointers keep both slots while they are out of the tree. Every way out after the
  // removal has to run this, or the device would lose its compare presets from the document.
  const auto registerSlotsAgain = [&] {
    AddChildNode(mpRunTimePresetA.Get(), slotA.mName, slotA.mFlags, slotA.mXmlIndex);
    AddChildNode(mpRunTimePresetB.Get(), slotB.mName, slotB.mFlags, slotB.mXmlIndex);
  };
  try {
    LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    // Restored before the message is shown, so the device is complete again while the user reads
    // it.
    registerSlotsAgain();
    ShowPresetMessage(TString::Format(TString(u"Failed to recall a preset (%s)"), exception.Message()));
    return false;
  }
  registerSlotsAgain();
  return true;
}

// ---- compare presets

void TFilterDevice::StoreComparePreset(TDocumentSlot<TFilterDevicePreset>& slot,
                                       const TString& undoName) {
  SetUndoActionName(undoName);
  TPtr<TFilterDevicePreset> pPreset(new TFilterDevicePreset());
  // The slot is replaced only after the copy succeeded; a failed store keeps the compare preset
  // that was there.
  if (StoreIntoPreset(pPreset.Get(), false)) {
    slot.SetNode(pPreset.Get());
  }
}

bool TFilterDevice::RecallComparePreset(const TDocumentSlot<TFilterDevicePreset>& slot,
                                        const TString& undoName) {
  // Both the slot and the preset in it may be empty. Recalling then answers false without a
  // message and without setting an undo name.
  const TFilterDevicePreset* pPreset = slot.Content();
  TFilterDevice* pDevice = pPreset ? pPreset->Device() : nullptr;
  if (!pDevice) {
    return false;
  }
  SetUndoActionName(undoName);
  // The device is only read here, so the compare preset stays in its slot and can be recalled
  // again.
  return LoadSettingsFrom(pDevice);
}

void TFilterDevice::StoreComparePresetA() {
  StoreComparePreset(*mpRunTimePresetA, TString(u"Store Compare Preset 'A'"));
}

void TFilterDevice::StoreComparePresetB() {
  StoreComparePreset(*mpRunTimePresetB, TString(u"Store Compare Preset 'B'"));
}

bool TFilterDevice::RecallComparePresetA() {
  return RecallComparePreset(*mpRunTimePresetA, TString(u"Recall Compare Preset 'A'"));
}

bool TFilterDevice::RecallComparePresetB() {
  return RecallComparePreset(*mpRunTimePresetB, TString(u"Recall Compare Preset 'B'"));
}

}  // namespace velmora
