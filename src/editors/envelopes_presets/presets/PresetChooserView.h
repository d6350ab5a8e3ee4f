#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Observable.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/View.h"
#include "model/devices/presets/PresetDocumentNode.h"

namespace velmora {

class TPopUpMenuDummy;

// One preset in a document's combined numbering: 0 "Init", then the
// library presets, then the user presets.
struct TPresetInfoAndIndex {
  TString mLibrary;
  TString mPath;
  TString mName;
  int32_t mIndex = -1;
};

using TPresetInfoAndIndexList = TList<TPresetInfoAndIndex>;

// A listing as numbered records, the first one numbered `firstIndex`.
TPresetInfoAndIndexList NumberedPresets(const TList<TPresetDocumentNode::TPresetInfo>& presets,
                                        int32_t firstIndex);

// The records of a folder: those right in it, and those below it grouped
// by their first sub-folder (groups in natural order of their names, each
// in listing order). A record lies in the folder by whole path components;
// "Init" (no path, bundled library) lies in every folder.
struct TPresetFolderContent {
  TPresetInfoAndIndexList mPresets;
  TMenuPathGroups<TPresetInfoAndIndex> mSubFolders;
};
TPresetFolderContent GroupPresetsByFolder(const TDirectory& folder,
                                          const TPresetInfoAndIndexList& records);

// Shows the selected preset of a preset document in a pop-up look-alike
// with step buttons, and on a click opens the preset menu (load, save,
// rename, delete, import, export). The document does the storage work and
// reports refusals; this decides what is offered and calls it. GUI role.
class TPresetChooserView : public TView {
 public:
  using THandler = std::function<void()>;

  // Made on entry of every action: when loading made the owner show
  // another document (an instrument preset replaces the instrument), the
  // new one takes over the loaded preset's name and library, unmodified
  // when the old one was.
  class TActionScope {
   public:
    explicit TActionScope(TPresetChooserView* chooser);
    ~TActionScope();
    TActionScope(const TActionScope&) = delete;
    TActionScope& operator=(const TActionScope&) = delete;

   private:
    TWeakPtr<TPresetChooserView> mChooser;
    TPtr<TPresetDocumentNode> mpNode;
  };

  // Style 0 draws the framed pop-up, any other only the text.
  TPresetChooserView(TPresetDocumentNode* node, int32_t style);
  ~TPresetChooserView() override;

  TPresetDocumentNode* PresetNode() const { return mpPresetNode.Get(); }
  void SetPresetNode(TPresetDocumentNode* node);
  void SetLoadEnabled(bool enabled) { mLoadEnabled = enabled; }
  void SetStoreEnabled(bool enabled) { mStoreEnabled = enabled; }
  bool IsLoadEnabled() const { return mLoadEnabled; }
  bool IsStoreEnabled() const { return mStoreEnabled; }
  // Called before every load: a step, a preset entry, an import.
  void SetMenuHandler(const THandler& handler) { mBeforeLoadHandler = handler; }
  // Fires when the document's preset list changed.
  TObservable& PresetListChanged() { return mPresetListChanged; }

  TPopUpMenuDummy& PopUp() const { return *mpPopUp; }
  // As if the user had clicked.
  void InvokeAction();
  bool IsArrowVisible() const;
  void HideArrow();
  TString DisplayText() const;

  // The menu's entries as the click opens them; empty when both loading
  // and storing are off.
  TMenuEntry::TEntries MenuEntries();
  // The menu, or the preset browser for kinds that use it (closing an
  // open one first).
  void OpenChooser();

  // ---- the actions; each checks its flag first
  void OnPreviousPreset();
  void OnNextPreset();
  void OnPresetEntry(int32_t index);
  void OnSavePreset();
  void OnSavePresetAs();
  void OnDeletePreset();
  void OnRenamePreset();
  void OnImportPreset();
  void OnExportPreset();

  void DrawOverlay(TSurface& surface) override;
  void OnResized() override;

 private:
  void AddObservers();
  void RemoveObservers();
  void UpdateStepButtons();
  bool BeginLoad();
  // The name typed into a string prompt owned by the chooser's window.
  TString AskName(const TString& title, const TString& initial) const;
  void OnPresetListChangedBang(TObservable* sender, TNotificationKind kind);
  void OnSelectedPresetChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TPopUpMenuDummy> mpPopUp;
  bool mLoadEnabled = true;
  bool mStoreEnabled = true;
  THandler mBeforeLoadHandler;
  TObservableBang mPresetListChanged;
  TPtr<TPresetDocumentNode> mpPresetNode;
  TConstLinkedViewValue<TString>* mpDisplayText = nullptr;
  // What the shown text was last fitted from.
  struct TShownText {
    TString mName;
    bool mModified = false;
    int mWidth = 0;
    int32_t mMode = 0;
    TString mText;
    bool mValid = false;
  };
  mutable TShownText mShown;
};

}  // namespace velmora
