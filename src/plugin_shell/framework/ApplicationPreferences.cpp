/*
 * Ties the preferences document to its file: creation reads it, release writes it back. Both steps
 * report a readable exception as a message instead of passing it on, so neither a damaged nor an
 * unwritable file stops them. mLoadFailed carries one fact from load to save: a damaged file is
 * still in place and must be moved aside before the save overwrites it.
 */
#include "plugin_shell/framework/ApplicationPreferences.h"

#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

TApplicationPreferences::TApplicationPreferences() : mpGraphPortPrefs(TGraphPortPrefs::Instance()) {
  if (mpGraphPortPrefs) {
    AddChildNode(mpGraphPortPrefs.Get(), TString(u"GraphPortPrefs"), kMemberWritten);
  }
  UpdateElementName();
}

TApplicationPreferences::~TApplicationPreferences() {
  // Only the registered object clears the slot, so destroying another one can't unregister it.
  if (Instance() == this) {
    SetGlobalSlot(Slot(), nullptr);
  }
}

TString TApplicationPreferences::FilePath() {
  return TDirectory::UserPreferences().Path() + TString(u"Config.xml");
}

void TApplicationPreferences::Initialize() {
  const TString path = FilePath();
  if (!FileExists(path)) {
    return;
  }
  try {
    LoadFromFile(path);
  } catch (const TReadableException& exception) {
    // Set aside at once: another instance's save must not replace it
    // before the user can mend it by hand. Retried at the save otherwise.
    mLoadFailed = !MoveFileOrDirectory(path, path + TString(u".bak"));
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

void TApplicationPreferences::Finalize() {
  const TString path = FilePath();
  if (mLoadFailed && FileExists(path)) {
    MoveFileOrDirectory(path, path + TString(u".bak"));
  }
  mLoadFailed = false;
  try {
    SaveToFile(path);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kWarningMessage);
  }
}

}  // namespace velmora
