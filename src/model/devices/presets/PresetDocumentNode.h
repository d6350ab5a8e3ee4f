#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

// A document that can be stored as a preset and set from one: device
// chains, instruments, samples, keyzone maps, modulation sets and phrases.
// It remembers the preset it was last set from and whether it was edited
// since, lists the presets of its kind (the libraries' presets after
// "Init", then the user's), and applies, loads, imports, saves, renames
// and deletes them. Every recorded change of the node or of a node below
// it marks the preset modified; the preset operations change the three
// members without that. GUI role only.
class TPresetDocumentNode : public TDocumentNode {
 public:
  using TPresetLibrary = velmora::TPresetLibrary;
  // One preset: its library's name, its shown name and its file (empty for
  // the "Init" preset).
  struct TPresetInfo {
    TString mLibrary;
    TString mName;
    TString mPath;
    bool operator==(const TPresetInfo&) const = default;
  };

  TPresetDocumentNode();
  ~TPresetDocumentNode() override;

  // Where a preset stands in a library listing followed by a user
  // listing: an empty library or the user library's name finds a user
  // preset first; a library's name, or an empty one, a library preset.
  static int IndexOfPresetIn(const TList<TPresetInfo>& libraryPresets,
                             const TList<TPresetInfo>& userPresets, const TString& name,
                             const TString& library);

  TString SelectedPresetName() const { return mSelectedPresetName.Value(); }
  TString SelectedPresetLibrary() const { return mSelectedPresetLibrary.Value(); }
  bool SelectedPresetIsModified() const { return mSelectedPresetIsModified.Value(); }

  void MarkModified();
  void MarkUnmodified();
  // Notifies the preset-changed bang around the change; nothing when both
  // texts are the ones held. Selecting does not mark the preset modified.
  void SetSelectedPreset(const TString& name, const TString& library);
  // Notifies the preset-changed bang when the name or the library is the
  // selected preset's: a renamed document tells the preset views.
  void NotifyIfPresetMatches(const TString& name, const TString& library);

  // Fires before and after the selected preset changes.
  TObservable& PresetChangedBang() { return mPresetChangedBang; }
  // Fires after the user presets of the node's class changed.
  TObservable& PresetListChangedBang() { return mPresetListChangedBang; }

  // The document's note that this node or one below it changed.
  void Modified() override;

  // ---- listings (index 0 is always "Init"; user presets follow the
  // libraries' presets)

  const TList<TPresetInfo>& FactoryPresets() const;
  const TList<TPresetInfo>& UserPresets() const;
  int FactoryPresetCount() const { return FactoryPresets().Count(); }
  int UserPresetCount() const { return UserPresets().Count(); }
  int PresetCount() const { return FactoryPresetCount() + UserPresetCount(); }
  // Three empty texts outside the listing.
  TPresetInfo PresetInfoAt(int index) const;
  // An empty library finds a user preset first, then a library preset of
  // that name in any library; -1 when none.
  int IndexOfPreset(const TString& name, const TString& library) const;
  int SelectedPresetIndex() const;
  // Empty when the selected preset is not listed.
  TString SelectedPresetPath() const;
  bool IsUserPresetSelected() const;
  TStringList PresetCommentsAt(int index) const;

  // ---- preset operations; each reports its refusals and failures to the
  // user and answers false

  bool ApplyPreset(int index);
  bool ApplyFirstPreset() { return ApplyPreset(0); }
  // Both wrap around the whole listing, through "Init".
  bool ApplyNextPreset();
  bool ApplyPreviousPreset();
  bool LoadPreset(const TString& path);
  // Asks for a file, then imports it.
  bool ImportPreset();
  bool ImportPresetFile(const TString& path);
  bool SaveUserPreset(const TString& name);
  // Asks for a path, then saves there.
  bool SavePresetAs();
  bool SavePresetToFile(const TString& path);
  bool RenamePreset(int index, const TString& newName);
  bool DeletePreset(int index);
  // Marks the user listing dirty and tells every node of the class.
  void NotifyUserPresetsChanged();

  // ---- what each preset kind supplies

  virtual TString PresetTypeName() const { return TString(); }
  virtual TList<TPresetLibrary> PresetLibraries() const { return {}; }
  virtual TDirectory UserPresetFolder() const { return TDirectory(); }
  // The kind presets are saved as ("*.xvmt") and all kinds they load from.
  virtual TString PresetFileWildcard() const { return TString(); }
  virtual TStringList PresetFileWildcards() const { return {}; }
  virtual void ResetToInitPreset() {}
  // Both report their own failures.
  virtual bool LoadPresetFile(const TString& /*path*/) { return false; }
  virtual bool SavePresetFile(const TString& /*path*/) { return false; }
  // Kinds whose presets are more than one file override the next three.
  virtual bool RenamePresetFile(const TString& oldPath, const TString& newPath);
  // Into the trash, without asking.
  virtual bool DeletePresetFile(const TString& path);
  virtual bool ImportPresetFileToUserLibrary(const TString& path);
  // Kinds whose presets are picked in the browser window instead of a menu.
  virtual bool UsesPresetDialog() const { return false; }
  virtual bool HasComments() const { return false; }
  virtual TStringList Comments() const { return {}; }
  virtual TStringList PresetFileComments(const TString& /*path*/) const { return {}; }

  TObservableBaseType<TString> mSelectedPresetName;
  TObservableBaseType<TString> mSelectedPresetLibrary;
  TObservableBaseType<bool> mSelectedPresetIsModified;

 private:
  // Raises the internal-change flag for a scope, so that the node's own
  // changes of its preset members do not mark the preset modified.
  class TInternalChange;

  void SelectAfterLoad(const TString& name, const TString& library);
  // Both listings dirty, and every node of the class told.
  void ForgetListings();
  void UserPresetsChanged(TObservable* sender, TNotificationKind kind);

  bool mInternalChange = false;
  TObservableBang mPresetChangedBang;
  TObservableBang mPresetListChangedBang;
  // The listings when no cache runs (a node made outside an instance).
  mutable TList<TPresetInfo> mUncachedFactoryPresets;
  mutable TList<TPresetInfo> mUncachedUserPresets;
};

}  // namespace velmora
