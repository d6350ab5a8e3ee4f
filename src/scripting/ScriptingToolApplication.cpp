#include "scripting/ScriptingToolApplication.h"

namespace velmora {

void TScriptingToolApplication::AddFileImportHook(const TFileImportHook& hook) {
  mFileImportHooks.push_back(hook);
}

void TScriptingToolApplication::RemoveAllFileImportHooks() { mFileImportHooks.clear(); }

}  // namespace velmora
