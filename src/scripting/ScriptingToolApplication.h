#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

// The scripting tools of one plug-in instance, as far as the rest of the
// program meets them: the file importers the tools registered and the
// tools whose entries the menus show.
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

  // A loaded tool as the menus see it: its menu entries by index, each
  // named "menu:optional_sub_menu:name" (a leading "-" asks for a
  // separator above it).
  class TMenuTool : public TReferenceCountable, public TWeakReferenceable {
   public:
    virtual int32_t MenuEntryCount() const = 0;
    virtual TString MenuEntryName(int32_t index) const = 0;
    // Without an active function an entry counts as active, without a
    // selected function as not selected.
    virtual bool IsMenuEntryActive(int32_t index) const = 0;
    virtual bool IsMenuEntrySelected(int32_t index) const = 0;
    virtual void InvokeMenuEntry(int32_t index) = 0;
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

  // The loaded tools whose entries the menus merge, in load order.
  const std::vector<TPtr<TMenuTool>>& MenuTools() const { return mMenuTools; }
  void AddMenuTool(TMenuTool* tool) { mMenuTools.emplace_back(tool); }
  void RemoveMenuTool(TMenuTool* tool);

 private:
  std::vector<TFileImportHook> mFileImportHooks;
  std::vector<TPtr<TMenuTool>> mMenuTools;
};

}  // namespace velmora
