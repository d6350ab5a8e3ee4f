#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/events/KeyboardKey.h"
#include "plugin_shell/framework/Application.h"
#include "scripting/ScriptingFileImportHooks.h"
#include "scripting/tools/ScriptingTool.h"

namespace velmora {

class TKeyboardBindings;
class TMenuEntry;
struct TMidiActionMessage;

// The layer of the application that knows the scripting tools: it finds
// and loads the installed tool bundles at start-up and turns what they
// registered into menu entries, key bindings, MIDI actions and file import
// hooks, rebuilt whenever the tools change them. GUI role.
class TScriptingToolApplication : public TApplication {
 public:
  using TFileImportHook = TScriptingFileImportHooks::TFileImportHook;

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

  struct TScriptingActionEntry {
    TString mName;
    std::function<void(const TMidiActionMessage& message)> mInvoke;
  };

  // A binding this layer added, its name without the caption marker.
  struct TKeyBindingNames {
    TString mCategory;
    TString mTopic;
    TString mName;
  };
  struct TSavedKey {
    TKeyBindingNames mNames;
    TKeyboardKey mKey{kKeyCodeNone, kKeyModifierNone};
  };

  // Makes the instance's import hook list unless one exists.
  TScriptingToolApplication();
  ~TScriptingToolApplication() override;

  // The calling instance's application, when it is one.
  static TScriptingToolApplication* Instance();

  // The tools below "Scripts/Tools" of the user's preferences folder, then
  // of the resources: upgraded or disabled as their API version asks.
  void ScanTools();
  // The same with the two folders that hold "Scripts/Tools".
  void ScanToolsBelow(const TDirectory& user, const TDirectory& resources);
  void LoadToolsFrom(const TDirectory& folder, TStringList& incompatible, TStringList& upgraded);
  // In loading order.
  const std::vector<TPtr<TScriptingTool>>& Tools() const { return mTools; }

  void BuildToolsMenu(TList<TPtr<TMenuEntry>>& entries, const TString& menuPath) override;
  // The tools whose entries the menus merge, in load order.
  const std::vector<TPtr<TMenuTool>>& MenuTools() const { return mMenuTools; }
  void AddMenuTool(TMenuTool* tool) { mMenuTools.emplace_back(tool); }
  void RemoveMenuTool(TMenuTool* tool);

  // Removes this layer's bindings from the main window's, answering the
  // keys they had.
  std::vector<TSavedKey> RemoveToolKeyBindings();
  void AddToolKeyBindings(const std::vector<TSavedKey>& savedKeys);
  const std::vector<TKeyBindingNames>& KeyBindingNames() const { return mKeyBindingNames; }

  void RebuildMidiMappings();
  void RebuildFileImportHooks();
  void RebuildScriptingHooks() override;
  // Fire around every rebuild of their list.
  TObservableBang& MidiMappingsChangedObservable() { return mMidiMappingsChanged; }
  TObservableBang& FileImportHooksChangedObservable() { return mFileImportHooksChanged; }
  const std::vector<TScriptingActionEntry>& Actions() const { return mActions; }
  const std::vector<TFileImportHook>& FileImportHooks() const;

  // Each posts one command to the GUI role unless one still waits; the
  // command rebuilds the calling instance's list once it is initialised.
  static void PostRebuildMidiMappings();
  static void PostRebuildFileImportHooks();
  static int32_t PendingMidiMappingRebuilds();
  static int32_t PendingFileImportHookRebuilds();

  // Reloads the tool whose bundle holds the file, keeping its keys.
  void ReloadTool(const TString& filePath);
  // Releases every tool and rebuilds without them.
  void ReleaseTools();
  void Shutdown() override;

 protected:
  bool Initialize(const TStringList& arguments) override;
  void BuildKeybindings() override;

 private:
  void AppendTool(TScriptingTool* tool);
  // `searched`: the folders already searched, by device and node.
  void LoadToolsFrom(const TDirectory& folder, TStringList& incompatible, TStringList& upgraded,
                     std::set<std::pair<uint64_t, uint64_t>>& searched);

  TObservableBang mMidiMappingsChanged;
  TObservableBang mFileImportHooksChanged;
  std::vector<TScriptingActionEntry> mActions;
  std::vector<TKeyBindingNames> mKeyBindingNames;
  std::vector<TPtr<TScriptingTool::TKeyBinding>> mKeyBindingRecords;
  std::vector<TPtr<TScriptingTool>> mTools;
  std::vector<TPtr<TMenuTool>> mMenuTools;
  bool mOwnsFileImportHooks = false;
};

}  // namespace velmora
