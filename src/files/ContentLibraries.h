#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

// A content library: presets and other content installed from one bundle
// (".xvml", a zip archive holding "manifest.xml", this document) into a
// folder named after its Id in the installed-libraries folder.
class TVelmoraContentLibrary : public TDocumentNode {
 public:
  // Empty for a bundle's manifest that is not installed yet.
  explicit TVelmoraContentLibrary(const TDirectory& rootFolder = TDirectory());

  const TDirectory& RootFolder() const { return mRootFolder; }
  TString Id() const { return mId.Value(); }
  TString Name() const { return mName.Value(); }

  // Throws the first rule the manifest breaks.
  void CheckManifest() const;

  // Whether the file is a library bundle. With `outId` null only the
  // extension is checked. Either output may be null.
  static bool OpenBundle(const TString& path, TString* outId, TString* outError);
  // Installs the bundle, replacing an installed version, and rescans (in
  // the GUI role: from another thread the rescan is posted there). It is
  // extracted beside the libraries and swapped in when complete: a cancel
  // or failure leaves the installed version as it was. A failure goes to
  // `outError`, or to an error box when that is null.
  static bool Install(const TString& path, TString* outError);
  // The sub-folder of every installed library that has it, with the
  // library's name, in list order.
  static TList<TPresetLibrary> LibraryFoldersFor(const TString& subPath);

  TObservableBaseType<TString> mId;
  TObservableBaseType<TString> mName;
  TObservableBaseType<TString> mAuthor;
  TObservableBaseType<double> mVersion{0.0};
  TObservableBaseType<TString> mDescription;

 private:
  TDirectory mRootFolder;
};

// "*.xvml".
TString ContentLibraryWildcard();

// The installation's progress: -1 before the bundle is checked, 0 when the
// extraction starts, then entry index / entry count, 1 when done. Read and
// cancelled from any thread (the progress dialog's).
float ContentLibraryInstallProgress();
void CancelContentLibraryInstall();
// Called on the installing thread after every change of the progress (null:
// none); the tests follow and cancel an installation with it.
using TContentLibraryProgressHook = void (*)(float progress);
void SetContentLibraryProgressHook(TContentLibraryProgressHook hook);

// The libraries found in the installed-libraries folder, process-wide, in
// scan order; rebuilt whole by every rescan, which also removes what an
// installation of an ended process left. GUI role.
const TList<TPtr<TVelmoraContentLibrary>>& InstalledContentLibraries();
void RescanContentLibraries();

// Process start and end: the first scan and the preset browsers' way to the
// libraries; the end empties the list.
void ContentLibraryModuleInit();
void ContentLibraryModuleExit();

}  // namespace velmora
