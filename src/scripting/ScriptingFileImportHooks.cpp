/*
 * Appends import hooks to the instance's list, keeping duplicates, and empties it before a refill.
 */
#include "scripting/ScriptingFileImportHooks.h"

namespace velmora {

void TScriptingFileImportHooks::AddFileImportHook(const TFileImportHook& hook) {
  mFileImportHooks.push_back(hook);
}

void TScriptingFileImportHooks::RemoveAllFileImportHooks() { mFileImportHooks.clear(); }

}  // namespace velmora
