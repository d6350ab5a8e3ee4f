/*
 * Keeps track of which preset a document was last set from and whether it was edited since, and
 * carries out the file operations on presets of its kind. Listings place the library presets, led
 * by "Init", before the user's, so one index addresses both. Operations resolve an index to a
 * file, hand the file work to the virtual hooks, then update the selection and, where user files
 * changed, drop the cached listing and tell the nodes of the class. Selection updates run under
 * the internal-change flag, which keeps them from counting as edits.
 */
#include "model/devices/presets/PresetDocumentNode.h"

#include "document/observables/ElementNames.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "model/devices/presets/PresetFileCache.h"

namespace velmora {

namespace {

// Product macros are expanded after formatting, so they are also replaced in text that was
// inserted, such as a path.
void ShowPresetError(const TString& text) { ShowMessage(ExpandProductMacros(text), kErrorMessage); }

bool IsYes(const TString& question, const TString& title) {
  return AskYesNo(ExpandProductMacros(question), ExpandProductMacros(title)) == 1;
}

// The equality test is needed next to the inside test because a file saved directly in the user
// folder has that very folder as its directory.
bool IsInOrBelow(const TDirectory& folder, const TDirectory& top) {
  return IsSameDirectory(folder, top) || IsInsideDirectory(folder, top);
}

}  // namespace

// Scopes may nest: each one remembers the flag it found and puts that back. When SelectAfterLoad
// calls SetSelectedPreset, the inner scope therefore leaves the flag raised, and only the outer
// one lowers it. A plain reset to false would expose the flag change that follows the inner call.
class TPresetDocumentNode::TInternalChange {
 public:
  explicit TInternalChange(TPresetDocumentNode* node)
      : mpNode(node), mWasRaised(node->mInternalChange) {
    mpNode->mInternalChange = true;
  }
  ~TInternalChange() { mpNode->mInternalChange = mWasRaised; }
  TInternalChange(const TInternalChange&) = delete;
  TInternalChange& operator=(const TInternalChange&) = delete;

 private:
  TPresetDocumentNode* mpNode;
  bool mWasRaised;
};

// A new node starts out as an unmodified "Init", the same name and library that lead the factory
// listing, so its index is 0 before anything is loaded. The notifier can be absent, in which case
// the node simply hears no list changes.
TPresetDocumentNode::TPresetDocumentNode()
    : mSelectedPresetName(DefaultPresetName()),
      mSelectedPresetLibrary(DefaultLibraryName()),
      mSelectedPresetIsModified(false) {
  VELMORA_ADD_MEMBER(mSelectedPresetName, kMemberStored);
  VELMORA_ADD_MEMBER(mSelectedPresetLibrary, kMemberStored);
  AddMember(&mSelectedPresetIsModified, MemberElementName(u"mSelectedPresetIsModified"),
            kMemberStored);
  UpdateElementName();
  if (TObservableBaseType<TString>* pNotifier = UserPresetsChangedNotifier()) {
    pNotifier->AddObserver(this, &TPresetDocumentNode::UserPresetsChanged);
  }
}

TPresetDocumentNode::~TPresetDocumentNode() { DetachAll(); }

// Changes made while an internal scope is open are ignored. The scope is raised here as well, so
// that a report caused by setting the flag itself ends at the check above instead of coming back
// in.
void TPresetDocumentNode::Modified() {
  if (mInternalChange) {
    return;
  }
  TInternalChange scope(this);
  mSelectedPresetIsModified.SetValue(true);
}

void TPresetDocumentNode::MarkModified() {
  TInternalChange scope(this);
  mSelectedPresetIsModified.SetValue(true);
}

void TPresetDocumentNode::MarkUnmodified() {
  TInternalChange scope(this);
  mSelectedPresetIsModified.SetValue(false);
}

void TPresetDocumentNode::SetSelectedPreset(const TString& name, const TString& library) {
  if (name == mSelectedPresetName.Value() && library == mSelectedPresetLibrary.Value()) {
    return;
  }
  TInternalChange scope(this);
  // The bang encloses both assignments: by the time its second half fires, name and library belong
  // together, so listeners can look the preset up.
  mPresetChangedBang.NotifyBeforeChange();
  mSelectedPresetName.SetValue(name);
  mSelectedPresetLibrary.SetValue(library);
  mPresetChangedBang.NotifyAfterChange();
}

void TPresetDocumentNode::NotifyIfPresetMatches(const TString& name, const TString& library) {
  // Returns only when both texts differ. With "Pad" of library "A" selected, the pair "Pad" and
  // "B" still notifies, and so does "Bass" and "A".
  if (name != mSelectedPresetName.Value() && library != mSelectedPresetLibrary.Value()) return;
  mPresetChangedBang.NotifyBeforeChange();
  mPresetChangedBang.NotifyAfterChange();
}

// Called once the content is in place. Loading changes the document and may have marked the preset
// modified, so the flag is cleared last; the outer scope covers both the selection and the flag.
void TPresetDocumentNode::SelectAfterLoad(const TString& name, const TString& library) {
  TInternalChange scope(this);
  SetSelectedPreset(name, library);
  mSelectedPresetIsModified.SetValue(false);
}

void TPresetDocumentNode::UserPresetsChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pNotifier = dynamic_cast<TObservableBaseType<TString>*>(sender);
  // Only the second half of a notification counts, since the notifier's value is the new one by
  // then.
  if (kind != kNotifyAfterChange || !pNotifier) {
    return;
  }
  // The value names the class whose presets changed; an empty value addresses nodes of every
  // class.
  if (pNotifier->Value().IsEmpty() || pNotifier->Value() == DocumentNodeClassName(this)) {
    mPresetListChangedBang.NotifyAfterChange();
  }
}

// ---- listings

const TList<TPresetDocumentNode::TPresetInfo>& TPresetDocumentNode::FactoryPresets() const {
  TList<TPresetInfo> init;
  // "Init" goes in before any file, which is what makes index 0 mean "reset" in ApplyPreset. Its
  // path stays empty.
  init.Append({DefaultLibraryName(), DefaultPresetName(), TString()});
  const TList<TPresetLibrary> libraries = PresetLibraries();
  if (libraries.IsEmpty()) {
    mUncachedFactoryPresets = init;
    return mUncachedFactoryPresets;
  }
  // The presets of all libraries form one listing, cached under the first library's folder.
  // ForgetListings has to use that same key to reach it.
  return CachedPresetInfos(libraries[0].mFirst, libraries, PresetFileWildcards(), init,
                 mUncachedFactoryPresets);
}

const TList<TPresetDocumentNode::TPresetInfo>& TPresetDocumentNode::UserPresets() const {
  // A kind without a user folder has no user presets. The early return also keeps an empty folder
  // from becoming a cache key.
  const TDirectory folder = UserPresetFolder();
  if (folder.IsEmpty()) {
    mUncachedUserPresets = TList<TPresetInfo>();
    return mUncachedUserPresets;
  }
  TList<TPresetLibrary> libraries;
  libraries.Append({folder, UserLibraryName()});
  return CachedPresetInfos(folder, libraries, PresetFileWildcards(), {}, mUncachedUserPresets);
}

// Indices run through the factory presets and on into the user's. With 3 factory and 2 user
// presets, index 4 is user entry 4 - 3 = 1, and index 5 gives the empty info. User presets are
// only fetched when the index lies past the factory ones.
TPresetDocumentNode::TPresetInfo TPresetDocumentNode::PresetInfoAt(int index) const {
  if (index < 0) {
    return {};
  }
  const TList<TPresetInfo>& factory = FactoryPresets();
  if (index < factory.Count()) {
    return factory[index];
  }
  const int factoryCount = factory.Count();
  const TList<TPresetInfo>& user = UserPresets();
  return index - factoryCount < user.Count() ? user[index - factoryCount] : TPresetInfo{};
}

// User presets are searched first, yet their index is offset by the library count: with 3 library
// presets, a match at user entry 1 returns 3 + 1 = 4. If several entries share a name, the first
// one wins.
int TPresetDocumentNode::IndexOfPresetIn(const TList<TPresetInfo>& libraryPresets,
                                         const TList<TPresetInfo>& userPresets, const TString& name,
                                         const TString& library) {
  const bool userLibrary = library == UserLibraryName();
  if (library.IsEmpty() || userLibrary) {
    for (int i = 0; i < userPresets.Count(); ++i) {
      if (userPresets[i].mName == name) {
        return libraryPresets.Count() + i;
      }
    }
  }
  // The user library's name never falls through to the library presets, so a deleted user preset
  // is not mistaken for a factory one of the same name.
  if (!userLibrary) {
    for (int i = 0; i < libraryPresets.Count(); ++i) {
      if (libraryPresets[i].mName == name &&
          (library.IsEmpty() || libraryPresets[i].mLibrary == library)) {
        return i;
      }
    }
  }
  return -1;
}

int TPresetDocumentNode::IndexOfPreset(const TString& name, const TString& library) const {
  // "Init" is answered without building a listing, which may mean reading folders.
  if (name == DefaultPresetName() && library == DefaultLibraryName()) {
    return 0;
  }
  const TList<TPresetInfo>& factory = FactoryPresets();
  return IndexOfPresetIn(factory, UserPresets(), name, library);
}

int TPresetDocumentNode::SelectedPresetIndex() const {
  return IndexOfPreset(mSelectedPresetName.Value(), mSelectedPresetLibrary.Value());
}

TString TPresetDocumentNode::SelectedPresetPath() const {
  // An unlisted selection gives index -1, for which PresetInfoAt returns an empty info and hence
  // an empty path. "Init" has an empty path too, so an empty result does not tell the two apart.
  return PresetInfoAt(SelectedPresetIndex()).mPath;
}

bool TPresetDocumentNode::IsUserPresetSelected() const {
  return mSelectedPresetLibrary.Value() == UserLibraryName() && SelectedPresetIndex() != -1;
}

TStringList TPresetDocumentNode::PresetCommentsAt(int index) const {
  const TString path = PresetInfoAt(index).mPath;
  return path.IsEmpty() ? TStringList() : PresetFileComments(path);
}

// ---- operations

bool TPresetDocumentNode::ApplyPreset(int index) {
  SetUndoActionName(TString(u"Apply Preset"));
  // "Init" has no file and is set by the kind's own reset. It has to be handled before the path
  // check below, which would refuse it.
  if (index == 0) {
    ResetToInitPreset();
    SelectAfterLoad(DefaultPresetName(), DefaultLibraryName());
    return true;
  }
  const TPresetInfo info = PresetInfoAt(index);
  // A file deleted since the listing: nothing to load, and the listings
  // are built anew.
  if (info.mPath.IsEmpty() || !FileExists(info.mPath)) {
    ShowPresetError(TString(u"The preset does not or no longer exist!"));
    ForgetListings();
    return false;
  }
  // The selection moves only after the load succeeded; on failure the document keeps the preset
  // name it had.
  if (!LoadPresetFile(info.mPath)) {
    return false;
  }
  SelectAfterLoad(info.mName, info.mLibrary);
  return true;
}

bool TPresetDocumentNode::ApplyNextPreset() {
  const int current = SelectedPresetIndex();
  const int count = PresetCount();
  if (current != -1) {
    // The modulo wraps the end to "Init": with 5 presets, index 4 leads to (4 + 1) % 5 = 0. The
    // count can't be zero here, as a current index was found.
    return ApplyPreset((current + 1) % count);
  }
  return count != 0 && ApplyPreset(0);
}

bool TPresetDocumentNode::ApplyPreviousPreset() {
  const int current = SelectedPresetIndex();
  const int count = PresetCount();
  if (current != -1) {
    // Adding the count before subtracting keeps the value from going negative: with 5 presets,
    // index 0 leads to (0 + 5 - 1) % 5 = 4, the last one.
    return ApplyPreset((current + count - 1) % count);
  }
  return count != 0 && ApplyPreset(count - 1);
}

bool TPresetDocumentNode::LoadPreset(const TString& path) {
  SetUndoActionName(TString(u"Load Preset"));
  if (!LoadPresetFile(path)) {
    return false;
  }
  // The file may lie outside every library, so the library stays empty. Later lookups then match
  // by name alone, user presets first.
  SelectAfterLoad(ExtractFileNameWithoutKnownExtension(path, PresetFileWildcards()), TString());
  return true;
}

bool TPresetDocumentNode::ImportPreset() {
  const TString path =
      OpenFileDialog(PresetFileWildcards(), TDirectory(),
                     TString::Format(TString(u"Import %s Preset"), PresetTypeName()));
  return !path.IsEmpty() && ImportPresetFile(path);
}

bool TPresetDocumentNode::ImportPresetFile(const TString& path) {
  SetUndoActionName(TString(u"Import Preset"));
  if (!ImportPresetFileToUserLibrary(path)) {
    return false;
  }
  SelectAfterLoad(ExtractFileNameWithoutKnownExtension(path, PresetFileWildcards()),
                  UserLibraryName());
  NotifyUserPresetsChanged();
  return true;
}

bool TPresetDocumentNode::ImportPresetFileToUserLibrary(const TString& path) {
  // Loading comes first, so a file this kind can't read is not copied into the user library.
  if (!LoadPresetFile(path)) {
    return false;
  }
  const TDirectory folder = UserPresetFolder();
  if (!folder.Exists() && !folder.Create(true)) {
    ShowPresetError(TString::Format(
        TString(u"Failed to create the user preset directory at: '%s'"), folder.Path()));
    return false;
  }
  if (!folder.Exists() && !folder.Create(true)) {
    ShowPresetError(TString::Format(
        TString(u"Failed to create a user preset directory at: '%s'"), folder.Path()));
    return false;
  }
  // The copy keeps its source's extension rather than taking the one presets are saved with, as a
  // kind can load more than one file type.
  const TString target =
      PresetFilePath(ExtractFileNameWithoutKnownExtension(path, PresetFileWildcards()), folder,
                     TString(u"*.") + ExtractFileExtension(path));
  if (FileExists(target) &&
      !IsYes(TString(u"Overwrite existing user preset?"), TString(u"Confirm overwrite"))) {
    return false;
  }
  if (!CopyFileOrDirectory(path, target)) {
    ShowPresetError(TString::Format(
        TString(u"Failed to copy the file '%s' to '%s' (unknown reason)."), target, folder.Path()));
    return false;
  }
  return true;
}

bool TPresetDocumentNode::SaveUserPreset(const TString& name) {
  // The name becomes part of a path, so it is checked before the path is built.
  if (!IsValidFileName(name)) {
    ShowPresetError(InvalidPresetNameMessage());
    return false;
  }
  const TDirectory folder = UserPresetFolder();
  const TString path = PresetFilePath(name, folder, PresetFileWildcard());
  if (FileExists(path) &&
      !IsYes(TString(u"Overwrite existing preset?"), TString(u"Confirm overwrite"))) {
    return false;
  }
  // The first user preset of a kind makes its folder.
  if (!folder.Exists() && !folder.Create(true)) {
    ShowPresetError(TString::Format(
        TString(u"Failed to create the user preset directory at: '%s'"), folder.Path()));
    return false;
  }
  return SavePresetToFile(path);
}

bool TPresetDocumentNode::SavePresetAs() {
  const TString selectedPath = SelectedPresetPath();
  // A listed preset suggests its file's name; "Init" and unlisted presets have no file, so the
  // selected name is suggested instead.
  const TString defaultName = selectedPath.IsEmpty() ? mSelectedPresetName.Value()
                                                     : ExtractFileNameWithoutExtension(selectedPath);
  const TDirectory userFolder = UserPresetFolder();
  TDirectory start = userFolder;
  if (!start.Exists()) {
    start.Create(true);
  }
  // A preset from a subfolder of the user library opens the dialog in that subfolder. A factory
  // preset's folder is not offered; the dialog then starts in the user folder.
  if (!selectedPath.IsEmpty() && IsInsideDirectory(ExtractDirectory(selectedPath), userFolder)) {
    start = ExtractDirectory(selectedPath);
  }
  TStringList filters;
  filters.Append(PresetFileWildcard());
  const TString path =
      SaveFileDialog(filters, start, defaultName,
                     TString::Format(TString(u"Save %s Preset"), PresetTypeName()));
  return !path.IsEmpty() && SavePresetToFile(path);
}

bool TPresetDocumentNode::SavePresetToFile(const TString& path) {
  // A preset file keeps the library but neither the name nor the flag.
  const TRemovedMember name = RemoveMember(&mSelectedPresetName);
  // Its index is taken with the name member already gone. If the name stood at 3 and the flag at
  // 5, the flag is recorded at 4; putting it back at 4 and then the name at 3 moves it to 5 again.
  const TRemovedMember modified = RemoveMember(&mSelectedPresetIsModified);
  // Declared outside the block because the members must be back before the selection changes
  // below, whether or not saving worked.
  bool saved = false;
  {
    // Back in the reverse order of their removal, so each returns to its
    // own place among the elements.
    TScopeExit restore([&] {
      AddMember(&mSelectedPresetIsModified, modified.mName, modified.mFlags, modified.mXmlIndex);
      AddMember(&mSelectedPresetName, name.mName, name.mFlags, name.mXmlIndex);
    });
    saved = SavePresetFile(path);
  }
  if (!saved) {
    return false;
  }
  const TDirectory userFolder = UserPresetFolder();
  // Only a file within the user folder appears in the user listing, so only then is the user
  // library selected and the class told.
  if (!userFolder.IsEmpty() && IsInOrBelow(ExtractDirectory(path), userFolder)) {
    SelectAfterLoad(PresetNameFromPath(path, userFolder, PresetFileWildcards()), UserLibraryName());
    NotifyUserPresetsChanged();
  } else {
    TInternalChange scope(this);
    SetSelectedPreset(ExtractFileNameWithoutKnownExtension(path, PresetFileWildcards()), TString());
  }
  return true;
}

bool TPresetDocumentNode::RenamePreset(int index, const TString& newName) {
  if (index == -1) {
    ShowPresetError(TString(u"Can not rename a preset which was not (yet) saved."));
    return false;
  }
  if (index >= 0 && index < FactoryPresetCount()) {
    ShowPresetError(TString(u"Can not rename factory presets!"));
    return false;
  }
  // Looked up before the file moves, as the old name can't be found in a listing built afterwards.
  const int selected = SelectedPresetIndex();
  if (!IsValidFileName(newName)) {
    ShowPresetError(InvalidPresetNameMessage());
    return false;
  }
  const TString oldPath = PresetInfoAt(index).mPath;
  // Without a source file the overwrite below would trash the target for nothing.
  if (oldPath.IsEmpty() || !FileExists(oldPath)) {
    ShowPresetError(TString(u"The preset does not or no longer exist!"));
    return false;
  }
  const TString newPath = PresetFilePath(newName, ExtractDirectory(oldPath), PresetFileWildcard());
  if (newPath != oldPath && FileExists(newPath)) {
    if (AskYesNo(ExpandProductMacros(TString(
                     u"A preset with the given name already exists.\nDo you want to overwrite it?")),
                 ExpandProductMacros(TString(u"Confirm overwrite"))) == 0) {
      return false;
    }
    // The preset replaced goes to the trash, not away for good.
    if (!DeletePresetFile(newPath)) {
      return false;
    }
  }
  if (!RenamePresetFile(oldPath, newPath)) {
    return false;
  }
  if (selected == index) {
    TInternalChange scope(this);
    SetSelectedPreset(newName, mSelectedPresetLibrary.Value());
  }
  NotifyUserPresetsChanged();
  return true;
}

bool TPresetDocumentNode::DeletePreset(int index) {
  if (index == -1) {
    ShowPresetError(TString(u"Can not delete a preset which was not (yet) saved."));
    return false;
  }
  if (index >= 0 && index < FactoryPresetCount()) {
    ShowPresetError(TString(u"Can not delete factory presets!"));
    return false;
  }
  // Decided while the file still exists; once it is gone, the selection can no longer be matched
  // to its index.
  const bool wasSelected = index == SelectedPresetIndex();
  const TString path = PresetInfoAt(index).mPath;
  if (path.IsEmpty() || !FileExists(path)) {
    ShowPresetError(TString(u"The preset does not or no longer exist!"));
    return false;
  }
  if (!IsYes(TString::Format(TString(u"Are you sure that you want to delete the preset '%s'?"), path),
             TString(u"Confirm delete"))) {
    return false;
  }
  if (!DeletePresetFile(path)) {
    ShowPresetError(TString::Format(TString(u"Failed to remove the preset file (%s)!"), path));
    return false;
  }
  if (wasSelected) {
    TInternalChange scope(this);
    // Deleting the file leaves the document's content alone. That content is not the "Init" preset
    // now named, so the flag is set to say it differs.
    SetSelectedPreset(DefaultPresetName(), DefaultLibraryName());
    mSelectedPresetIsModified.SetValue(true);
  }
  NotifyUserPresetsChanged();
  return true;
}

void TPresetDocumentNode::ForgetListings() {
  // Without a running cache there is nothing to mark, since the listings are then read from disk
  // on each request.
  if (TPresetFileCache* pCache = TPresetFileCache::Instance()) {
    const TList<TPresetLibrary> libraries = PresetLibraries();
    if (!libraries.IsEmpty()) {
      pCache->InvalidateFolder(libraries[0].mFirst);
    }
  }
  NotifyUserPresetsChanged();
}

void TPresetDocumentNode::NotifyUserPresetsChanged() {
  if (TPresetFileCache* pCache = TPresetFileCache::Instance()) {
    // Marked dirty before the notification, so that a listener asking for the list right away gets
    // it rebuilt.
    pCache->InvalidateFolder(UserPresetFolder());
  }
  ForceUserPresetsChangedNotifier(DocumentNodeClassName(this));
}

bool TPresetDocumentNode::RenamePresetFile(const TString& oldPath, const TString& newPath) {
  return MoveFileOrDirectory(oldPath, newPath);
}

bool TPresetDocumentNode::DeletePresetFile(const TString& path) { return MoveToRecycleBin(path); }

}  // namespace velmora
