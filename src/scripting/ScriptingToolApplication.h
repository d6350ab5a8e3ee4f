#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The scripting tools of one plug-in instance, as far as the rest of the
// program meets them: the file importers the tools registered.
class TScriptingToolApplication : public TSingleton<TScriptingToolApplication> {
 public:
  struct TFileImportHook {
    // A file kind's name ("Song", "Sample", ...), matched ignoring case.
    TString mCategory;
    // Without the "*.".
    TStringList mExtensions;
    // Imports the file of the full path; may throw TReadableException.
    std::function<bool(const TString& path)> mImport;
  };

  // Takes the tools' rebuild requests.
  TScriptingToolApplication();

  // Each posts one command to the GUI role unless one still waits; the
  // command rebuilds the instance's list when its application exists.
  static void PostRebuildMidiMappings();
  static void PostRebuildFileImportHooks();
  static int32_t PendingMidiMappingRebuilds();
  static int32_t PendingFileImportHookRebuilds();
  // Collecting the tools' registrations joins with the tool scan.
  void RebuildMidiMappings() {}
  void RebuildFileImportHooks() {}

  // In registration order.
  const std::vector<TFileImportHook>& FileImportHooks() const { return mFileImportHooks; }

  void AddFileImportHook(const TFileImportHook& hook);
  void RemoveAllFileImportHooks();

 private:
  std::vector<TFileImportHook> mFileImportHooks;
};

}  // namespace velmora
