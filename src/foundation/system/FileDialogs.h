#pragma once

#include <string>

#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// Asking the user for a folder, a file to open, several files to open, or a
// file to save. Each function first calls the dialog the application
// installed (the GUI toolkit's own) and returns its result unchanged. Without
// one, the system's dialog runs, and the save dialog adds the chosen
// filter's extension and asks before an existing file is overwritten.
//
// This platform has no common dialog of its own: a desktop layer installs
// one with SetSystemFileDialogs. While neither is installed every dialog
// answers as if cancelled (the empty folder, text or list).
//
// Filters are wildcard texts such as "*.wav"; "*.*" accepts every file.

// ---- the application's dialogs (the GUI toolkit's own)

using TBrowseForFolderHook = TDirectory (*)(const TDirectory& startFolder, const TString& title);
using TOpenFileHook = TString (*)(const TStringList& filters, const TDirectory& startFolder,
                                  const TString& title);
using TOpenMultipleFilesHook = TStringList (*)(const TStringList& filters, const TDirectory& startFolder,
                                               const TString& title);
using TSaveFileHook = TString (*)(const TStringList& filters, const TDirectory& startFolder,
                                  const TString& proposedName, const TString& title);

struct TFileDialogHooks {
  TBrowseForFolderHook mpBrowseForFolder = nullptr;
  TOpenFileHook mpOpenFile = nullptr;
  TOpenMultipleFilesHook mpOpenMultipleFiles = nullptr;
  TSaveFileHook mpSaveFile = nullptr;
};

// Sets the whole table (empty hooks remove the entries). The toolkit's
// start-up calls it with its own four dialogs while ToolkitFileDialogsEnabled.
void InstallFileDialogHooks(const TFileDialogHooks& hooks);
TFileDialogHooks InstalledFileDialogHooks();

// The process-wide switch for the toolkit's own dialogs, on at load. The
// plug-in's process start turns it off, before the toolkit's start-up runs,
// so that the plug-in keeps the system's dialogs.
void DisableToolkitFileDialogs();
bool ToolkitFileDialogsEnabled();

// ---- the four dialogs

TDirectory BrowseForFolder(const TDirectory& startFolder, const TString& title);
TString OpenFileDialog(const TStringList& filters, const TDirectory& startFolder, const TString& title);
TStringList OpenMultipleFilesDialog(const TStringList& filters, const TDirectory& startFolder,
                                    const TString& title);
TString SaveFileDialog(const TStringList& filters, const TDirectory& startFolder, const TString& proposedName,
                       const TString& title);

// ---- the system's dialogs

enum TSystemFileDialogKind : int { kSystemOpenDialog, kSystemOpenMultipleDialog, kSystemSaveDialog };

// What a system file dialog is asked and answers, in the form of the common
// dialogs: filter entries as description and pattern, each text followed
// by a zero and the whole by one more; the filter index counts from 1; the
// file buffer holds the proposed name and then the chosen path (or, for
// several files, a folder followed by names, each followed by a zero).
struct TSystemFileDialogRequest {
  static constexpr int kFileBufferChars = 1024;

  TSystemFileDialogKind mKind = kSystemOpenDialog;
  std::u16string mFilter;
  int mFilterIndex = 1;
  TString mTitle;
  TDirectory mStartFolder;
  std::u16string mFileBuffer;
};

// False when the user cancelled.
using TSystemFileDialog = bool (*)(TSystemFileDialogRequest& request);
// The chosen folder, empty when cancelled.
using TSystemFolderDialog = TDirectory (*)(const TDirectory& startFolder, const TString& title);
void SetSystemFileDialogs(TSystemFileDialog fileDialog, TSystemFolderDialog folderDialog);

// With more than one filter, first one entry of all filters joined by "; ",
// then every filter, then "*.*".
std::u16string BuildOpenDialogFilter(const TStringList& filters);
// Every filter, then "*.*".
std::u16string BuildSaveDialogFilter(const TStringList& filters);

// The path completed by the filter the user chose from the save dialog's
// filter list (from 1; the last one is "*.*", 0 is none): a path without the
// chosen filter's extension gets it; with "*.*" a path that has no filter's
// extension gets the first filter's.
TString CompleteSavePath(const TString& path, const TStringList& filters, int filterIndex);

// The paths of an open dialog's file buffer: a single text is the path; a
// folder followed by names gives the folder joined with each name.
TStringList SplitDialogSelection(const std::u16string& fileBuffer);

}  // namespace velmora
