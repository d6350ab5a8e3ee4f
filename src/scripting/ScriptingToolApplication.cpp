/*
 * Connects the scripting tool host to the application's rebuilds and keeps the lists of import
 * hooks and menu tools. The constructor gives the host two functions; calling one posts a command
 * that later runs the matching rebuild method, with a counter for each kind.
 */
#include "scripting/ScriptingToolApplication.h"

#include <atomic>

#include "scripting/tools/ScriptingToolHost.h"

namespace velmora {

namespace {

// Shared by all instances in the process, and atomic so that they can be read from other threads.
std::atomic<int32_t> gPendingMidiMappingRebuilds{0};
std::atomic<int32_t> gPendingFileImportHookRebuilds{0};

}  // namespace

TScriptingToolApplication::TScriptingToolApplication() {
  TScriptingToolHost& host = ScriptingToolHost();
  // Static functions, so the host stores no pointer to this object.
  host.mpPostRebuildMidiMappings = &PostRebuildMidiMappings;
  host.mpPostRebuildFileImportHooks = &PostRebuildFileImportHooks;
}

void TScriptingToolApplication::PostRebuildMidiMappings() {
  PostInstanceCommandOnce<TScriptingToolApplication,
                          &TScriptingToolApplication::RebuildMidiMappings>(
      gPendingMidiMappingRebuilds);
}

void TScriptingToolApplication::PostRebuildFileImportHooks() {
  PostInstanceCommandOnce<TScriptingToolApplication,
                          &TScriptingToolApplication::RebuildFileImportHooks>(
      gPendingFileImportHookRebuilds);
}

int32_t TScriptingToolApplication::PendingMidiMappingRebuilds() {
  return gPendingMidiMappingRebuilds.load();
}

int32_t TScriptingToolApplication::PendingFileImportHookRebuilds() {
  return gPendingFileImportHookRebuilds.load();
}

void TScriptingToolApplication::AddFileImportHook(const TFileImportHook& hook) {
  mFileImportHooks.push_back(hook);
}

void TScriptingToolApplication::RemoveAllFileImportHooks() { mFileImportHooks.clear(); }

// Compares by address; a tool not in the list changes nothing. The list's hold may be the last
// one, so the caller shouldn't use the pointer afterwards.
void TScriptingToolApplication::RemoveMenuTool(TMenuTool* tool) {
  std::erase_if(mMenuTools, [tool](const TPtr<TMenuTool>& held) { return held.Get() == tool; });
}

}  // namespace velmora
