#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"

namespace velmora {

// The name of the initial preset of every kind, "Init".
TString DefaultPresetName();
// The library of the presets that come with the product, "Bundled Content".
TString DefaultLibraryName();
// The library of the user's own presets, "User Library".
TString UserLibraryName();

// A document that can be stored as a preset and set from one: it remembers
// the preset it was last set from and whether it was edited since. Every
// recorded change of the node or of a node below it marks the preset
// modified; the preset operations change the three members without that.
class TPresetDocumentNode : public TDocumentNode {
 public:
  // A library folder and the name it is listed under.
  using TPresetLibrary = TPair<TDirectory, TString>;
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

  TString SelectedPresetName() const { return mSelectedPresetName.Value(); }
  TString SelectedPresetLibrary() const { return mSelectedPresetLibrary.Value(); }
  bool SelectedPresetIsModified() const { return mSelectedPresetIsModified.Value(); }

  void MarkModified();
  void MarkUnmodified();
  // Notifies the preset-changed bang around the change; nothing when both
  // texts are the ones held. Selecting does not mark the preset modified.
  void SelectPreset(const TString& name, const TString& library);

  // Fires before and after the selected preset changes.
  TObservable& PresetChangedBang() { return mPresetChangedBang; }

  // The document's note that this node or one below it changed.
  void Modified() override;

  // ---- what each preset kind supplies (nothing here)

  virtual TString PresetTypeName() const { return TString(); }
  virtual TList<TPresetLibrary> PresetLibraries() const { return {}; }
  virtual TDirectory UserPresetFolder() const { return TDirectory(); }
  // The kind presets are saved as ("*.xvmt") and all kinds they load from.
  virtual TString PresetFileWildcard() const { return TString(); }
  virtual TStringList PresetFileWildcards() const { return {}; }
  virtual void ResetToInitPreset() {}
  virtual bool LoadPresetFile(const TString& /*path*/) { return false; }
  virtual bool SavePresetFile(const TString& /*path*/) { return false; }
  virtual bool RenamePresetFile(const TString& /*oldPath*/, const TString& /*newPath*/) {
    return false;
  }
  virtual bool DeletePresetFile(const TString& /*path*/) { return false; }
  virtual bool ImportPresetFileToUserLibrary(const TString& /*path*/) { return false; }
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

  bool mInternalChange = false;
  TObservableBang mPresetChangedBang;
};

}  // namespace velmora
