#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TFileListBrowser;
class TTextField;

// What the new-folder and rename dialogs do once confirmed, and their
// sizes; the dialogs' windows only collect the name.

// The content width: the path's width in the standard font plus 40,
// within 200 .. 600 (new folder) or 200 .. 500 (rename).
int32_t NewDirectoryDialogWidth(const TString& parentFolder);
int32_t RenameDialogWidth(const TString& folder, const TString& name);
// Where the rename field's first selection ends: the name without its
// extension ("kick" of "kick.wav"); 0 selects nothing (".hidden", "readme").
int32_t RenameSelectionEnd(const TString& name);

// Creates the sub-folder (without parents); "x/../y" resolves first. An
// existing folder is success without a rescan; otherwise the browser
// rescans and a failure is reported. An empty name does nothing (true).
bool CreateNamedDirectory(TFileListBrowser* browser, const TString& parentFolder,
                          const TString& name);
// Renames folder + oldName to folder + newName; nothing for an empty or
// unchanged name. A rename never replaces another entry. Success rescans,
// failure is reported with the old path.
bool RenameDirOrFile(TFileListBrowser* browser, const TString& folder, const TString& oldName,
                     const TString& newName);

// The frame both name dialogs share: the shortened path over a name
// field that edits at once, and the OK and Cancel buttons below. Return in
// the field confirms, Escape cancels. The window's parent holds it while
// it is open. GUI role.
class TDirOrFileNameDialog : public TDialog {
 public:
  static constexpr int32_t kContentHeight = 82;

  TTextField* Field() const { return mpField.Get(); }
  TObservableBaseType<TString>& Name() { return mName; }

 protected:
  TDirOrFileNameDialog(TFileListBrowser* browser, const TString& name);
  ~TDirOrFileNameDialog() override;
  // Lays out the views for the content width and shows the window;
  // pathWidth is what the shortened path may take.
  void Open(const TString& caption, int32_t width, const TString& path, int32_t pathWidth,
            const TString& okCaption, char16_t okKey, char16_t cancelKey);
  // The name as edited, after the dialog asked to close.
  TString TakeNameAndClose();
  // The opener's browser, null once it is gone: the dialog outlives it
  // when the browser's window closes first.
  TFileListBrowser* Browser() const;

 private:
  static bool NameFieldKeyHandler(void* dialog, const TKeyboardKey& key, int32_t released,
                                  bool repeat);
  virtual void Confirm() = 0;

  TFileListBrowser* mpBrowser;
  // Set for browsers that can be watched (views); others must outlive the
  // dialog.
  TWeakPtr<TWeakReferenceable> mBrowserLife;
  bool mBrowserWatched;
  TPtr<TTextField> mpField;
  TObservableBaseType<TString> mName;
};

// Asks for the name of a new sub-folder of the folder and creates it.
class TNewDirectoryDialog : public TDirOrFileNameDialog {
 public:
  TNewDirectoryDialog(TFileListBrowser* browser, const TString& parentFolder);

 private:
  void Confirm() override;

  TString mParentFolder;
};

// Asks for a new name of folder + name and renames the entry.
class TRenameDirOrFileDialog : public TDirOrFileNameDialog {
 public:
  TRenameDirOrFileDialog(TFileListBrowser* browser, const TString& folder, const TString& name);

 private:
  void Confirm() override;

  TString mFolder;
  TString mOldName;
};

}  // namespace velmora
