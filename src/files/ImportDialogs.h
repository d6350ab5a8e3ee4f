#pragma once

#include "files/FileHandler.h"
#include "files/options/ImportPrefs.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

class TVelmoraSongViewsPrefs;

// The option dialogs a load asking for options opens before it reads the file: each
// edits its own copy of the stored import options, can make them the new
// defaults, and on "Load" hands them to the file handler and repeats the
// load with them. Their windows come from the view toolkit through the
// presenter hook below.
class TImportDialog : public TReferenceCountable {
 public:
  TImportDialog(const TDirectory& folder, const TString& fileName);
  ~TImportDialog() override;

  // The window title.
  virtual TString Caption() const = 0;
  TDirectory Folder() const { return mFolder; }
  TString FileName() const { return mFileName; }
  bool IsClosed() const { return mClosed; }

  // "Load": with "Use as default" on the stored defaults take the options;
  // the handler takes them always, then loads the file. Closes the dialog.
  void Load();
  // "Cancel": closes the dialog, loading and changing nothing.
  void Cancel();
  // The buttons' keys: "l" and Return load, "c" and Escape cancel. False
  // for any other key.
  bool HandleKey(char16_t key);

  TObservableBaseType<bool> mUseAsDefault{true};

 protected:
  // Copies the options into the defaults; into the handler, then loads.
  virtual void StoreAsDefaults() = 0;
  virtual void LoadWithOptions() = 0;

 private:
  TDirectory mFolder;
  TString mFileName;
  bool mClosed = false;
};

// A dialog over one kind of options: where its defaults are stored, how
// the handler takes them, and the load it repeats.
template <typename TPrefs>
class TImportOptionsDialog : public TImportDialog {
 public:
  using TDefaults = TPtr<TPrefs> TVelmoraSongViewsPrefs::*;
  using THandlerSetter = void (TFileHandler::*)(const TPrefs&);

  TPrefs& Options() const { return *mpOptions; }

 protected:
  TImportOptionsDialog(const TDirectory& folder, const TString& fileName, TDefaults defaults, THandlerSetter setter,
                       TFileKind kind, const TLoadOptions& load);
  void StoreAsDefaults() override;
  void LoadWithOptions() override;

 private:
  TDefaults mDefaults;
  THandlerSetter mSetter;
  TFileKind mKind;
  TLoadOptions mLoad;
  TPtr<TPrefs> mpOptions;
};

// "Audio file Import Options".
class TWavImportDialog : public TImportOptionsDialog<TWavImportPrefs> {
 public:
  TWavImportDialog(const TDirectory& folder, const TString& fileName);
  TString Caption() const override;
};

// "Raw Audio file Import Options".
class TRawImportDialog : public TImportOptionsDialog<TRawSampleImportPrefs> {
 public:
  TRawImportDialog(const TDirectory& folder, const TString& fileName);
  TString Caption() const override;
};

// "Device Chain Import Options", for the chain of the selected track or of
// the selected sample, as the load it was opened for asked.
class TDeviceChainImportDialog : public TImportOptionsDialog<TDeviceChainImportPrefs> {
 public:
  TDeviceChainImportDialog(const TDirectory& folder, const TString& fileName, bool trackChain);
  TString Caption() const override;
};

// "MIDI file Import Options".
class TMidiImportDialog : public TImportOptionsDialog<TMidiImportPrefs> {
 public:
  TMidiImportDialog(const TDirectory& folder, const TString& fileName);
  TString Caption() const override;
};

// Shows a dialog: the presenter keeps its reference while the dialog is
// open and ends it with Load or Cancel, now or later. Without one every
// dialog is cancelled at once, loading nothing.
using TImportDialogPresenter = void (*)(const TPtr<TImportDialog>& dialog);
void InstallImportDialogPresenter(TImportDialogPresenter presenter);
TImportDialogPresenter InstalledImportDialogPresenter();
void PresentImportDialog(const TPtr<TImportDialog>& dialog);

}  // namespace velmora
