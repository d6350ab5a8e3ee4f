#pragma once

#include <functional>
#include <vector>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The file importers that the scripting tools of one plug-in instance
// registered, as the file handler reads them. The tool application ranks
// above the file handler; it makes the list and fills it on every rebuild.
class TScriptingFileImportHooks : public TSingleton<TScriptingFileImportHooks> {
 public:
  struct TFileImportHook {
    // A file kind's name ("Song", "Sample", ...), matched ignoring case.
    TString mCategory;
    // Without the "*.".
    TStringList mExtensions;
    // Imports the file of the full path; may throw TReadableException.
    std::function<bool(const TString& path)> mImport;
  };

  // In registration order.
  const std::vector<TFileImportHook>& FileImportHooks() const { return mFileImportHooks; }

  void AddFileImportHook(const TFileImportHook& hook);
  void RemoveAllFileImportHooks();

 private:
  std::vector<TFileImportHook> mFileImportHooks;
};

}  // namespace velmora
