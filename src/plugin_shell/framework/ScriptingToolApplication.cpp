/*
 * Finds the scripting tools on disk, loads them and offers their menu entries, key bindings, MIDI
 * actions and file import hooks to the application. The list of loaded tools is the source from
 * which bindings, actions and hooks are rebuilt. A rebuild of actions or hooks runs directly or is
 * posted as a GUI command, which does nothing unless an initialized application exists when it
 * runs. Key bindings need the most care: their handlers point into tool records, so they leave the
 * window before those records are let go.
 */
#include "plugin_shell/framework/ScriptingToolApplication.h"

#include <algorithm>
#include <atomic>

#include <sys/stat.h>

#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "plugin_shell/framework/ToolMenuEntries.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/tools/ScriptingToolHost.h"
#include "scripting/tools/ScriptingToolManifest.h"

namespace velmora {

namespace {

// One counter for each kind of rebuild, so that a waiting MIDI rebuild isn't taken for a waiting
// import hook rebuild.
std::atomic<int32_t> gPendingMidiMappingRebuilds{0};
std::atomic<int32_t> gPendingFileImportHookRebuilds{0};

TString JoinedIds(const TStringList& ids) {
  TString text;
  for (int i = 0; i < ids.Count(); ++i) {
    // The separator goes before each id but the first: "a" and "b" give "a, b", and an empty list
    // gives an empty text.
    text += i == 0 ? ids[i] : TString(u", ") + ids[i];
  }
  return text;
}

// A loaded tool's menu entries, called through its entry records.
class TToolMenus : public TScriptingToolApplication::TMenuTool {
 public:
  explicit TToolMenus(TScriptingTool* tool) : mpTool(tool) {}

  int32_t MenuEntryCount() const override { return mpTool->MenuEntryCount(); }
  TString MenuEntryName(int32_t index) const override {
    // The entry is looked up by index on each call and not kept. An index without an entry gives
    // an empty name here and false in the two queries below.
    const TScriptingTool::TMenuEntry* entry = mpTool->MenuEntryAt(index);
    return entry ? entry->Name() : TString();
  }
  bool IsMenuEntryActive(int32_t index) const override {
    const TScriptingTool::TMenuEntry* entry = mpTool->MenuEntryAt(index);
    return entry && ToolMenuEntryIsEnabled(*entry);
  }
  bool IsMenuEntrySelected(int32_t index) const override {
    const TScriptingTool::TMenuEntry* entry = mpTool->MenuEntryAt(index);
    return entry && ToolMenuEntryIsSelected(*entry);
  }
  void InvokeMenuEntry(int32_t index) override {
    // The pointer holds the entry through the call, so a handler that changes the tool's menu
    // can't release the record it is running from.
    if (const TPtr<TScriptingTool::TMenuEntry> entry{mpTool->MenuEntryAt(index)}) {
      ToolMenuEntryInvoke(*entry);
    }
  }
  TScriptingTool* Tool() const { return mpTool.Get(); }

 private:
  TPtr<TScriptingTool> mpTool;
};

// Whether the calling instance's tool application may rebuild now.
TScriptingToolApplication* InitializedToolApplication() {
  TScriptingToolApplication* application = TScriptingToolApplication::Instance();
  return application && application->IsInitialized() ? application : nullptr;
}

}  // namespace

TScriptingToolApplication::TScriptingToolApplication() {
  if (!TScriptingFileImportHooks::Instance()) {
    TScriptingFileImportHooks::Create(false);
    // Remembered for the destructor: hooks that already existed belong to someone else and are
    // left alone there.
    mOwnsFileImportHooks = true;
  }
  TScriptingToolHost& host = ScriptingToolHost();
  host.mpPostRebuildMidiMappings = &PostRebuildMidiMappings;
  host.mpPostRebuildFileImportHooks = &PostRebuildFileImportHooks;
  // This lambda and the next capture nothing and look the application up at each call. With no
  // application the first answers false and the second does nothing.
  host.mpHasModalWindow = [] {
    const TApplication* application = TApplication::Instance();
    TWindow* window = application ? application->MainWindow() : nullptr;
    return window && window->HasModalChild();
  };
  host.mpReloadTool = [](const TString& filePath) {
    if (TScriptingToolApplication* application = Instance()) {
      application->ReloadTool(filePath);
    }
  };
}

TScriptingToolApplication::~TScriptingToolApplication() {
  // The main window may outlive the application: no handler of a tool stays.
  RemoveToolKeyBindings();
  // The menu adapters share the tools and the action closures hold mapping records, so all three
  // lists are emptied to let go of what the tools gave.
  mMenuTools.clear();
  mTools.clear();
  mActions.clear();
  if (mOwnsFileImportHooks) {
    TScriptingFileImportHooks::Destroy();
  }
}

TScriptingToolApplication* TScriptingToolApplication::Instance() {
  // Null also when the instance's application is of another class, so callers have to check even
  // while an application runs.
  return dynamic_cast<TScriptingToolApplication*>(TApplication::Instance());
}

bool TScriptingToolApplication::Initialize(const TStringList& /*arguments*/) {
  ScanTools();
  // What the tools registered while loading joins once the start-up is done.
  PostRebuildMidiMappings();
  PostRebuildFileImportHooks();
  PostRebuildKeybindings();
  return true;
}

// ---- finding and loading

void TScriptingToolApplication::ScanTools() {
  ScanToolsBelow(TDirectory::UserPreferences(), TDirectory::Resources());
}

void TScriptingToolApplication::ScanToolsBelow(const TDirectory& user,
                                               const TDirectory& resources) {
  TStringList incompatible;
  TStringList upgraded;
  // The user's folder comes first: a tool loaded from there wins over one with the same bundle
  // name in the resources, which the loader then skips as already loaded.
  for (TDirectory folder : {user, resources}) {
    folder.Descend(TString(u"Scripts")).Descend(TString(u"Tools"));
    if (!folder.IsEmpty() && folder.Exists()) {
      LoadToolsFrom(folder, incompatible, upgraded);
    }
  }
  // Both lists are gathered over both folders, so at most one message of each kind appears,
  // however many tools it names.
  if (!upgraded.IsEmpty()) {
    ShowInfoMessage(
        TString::Format(
            ExpandProductMacros(TString(
                u"The following tools have been automatically upgraded, so that they can run in "
                u"the current version of $MProductString:\n\n%s\n\nPlease note: Automatic "
                u"upgrading is not 100% reliable. Auto-upgraded tools may fail to run or may not "
                u"work properly and not all tools can be automatically upgraded. Thus it's "
                u"recommended to contact the authors of the installed tools for assistance, or to "
                u"download a fully compatible new version of the tool which was written for this "
                u"version of $MProductString.")),
            JoinedIds(upgraded)),
        ExpandProductMacros(TString(u"Auto-upgraded Tools")));
  }
  if (!incompatible.IsEmpty()) {
    ShowWarningMessage(
        TString::Format(
            ExpandProductMacros(TString(
                u"The following tools have been disabled, because they are not compatible with "
                u"this version of $MProductString:\n\n%s\n\nPlease download the latest version of "
                u"the tools from $MProductToolsURL or contact the authors of the tools for "
                u"assistance.")),
            JoinedIds(incompatible)),
        ExpandProductMacros(TString(u"Incompatible Scripting Tools")));
  }
}

namespace {

// The folder's device and node, so that a folder reached again through a
// link is recognised; false when it can't be read.
bool FolderIdentity(const TDirectory& folder, std::pair<uint64_t, uint64_t>& identity) {
  struct stat info;
  // stat follows links, so a link and its target give the same pair. The link's own node would
  // differ and let a loop of links go unnoticed.
  if (stat(TPathBytes(folder.Path()).CStr(), &info) != 0) {
    return false;
  }
  identity = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
  return true;
}

}  // namespace

void TScriptingToolApplication::LoadToolsFrom(const TDirectory& folder, TStringList& incompatible,
                                              TStringList& upgraded) {
  // A fresh set for each top folder, shared by the whole recursion below it.
  std::set<std::pair<uint64_t, uint64_t>> searched;
  LoadToolsFrom(folder, incompatible, upgraded, searched);
}

void TScriptingToolApplication::LoadToolsFrom(const TDirectory& folder, TStringList& incompatible,
                                              TStringList& upgraded,
                                              std::set<std::pair<uint64_t, uint64_t>>& searched) {
  // Links may lead back to a folder being searched: each is searched once.
  std::pair<uint64_t, uint64_t> identity;
  // insert reports false for a pair already in the set. A folder that can't be read is passed over
  // in the same way.
  if (!FolderIdentity(folder, identity) || !searched.insert(identity).second) {
    return;
  }
  TStringList names;
  folder.SubDirectoryNames(names, TString(u"*"));
  std::vector<TString> sorted(names.begin(), names.end());
  // Sorting makes the load order independent of the order in which the names are listed. It
  // decides the order of mTools, and which of two bundles with the same name gets loaded.
  std::sort(sorted.begin(), sorted.end(),
            [](const TString& a, const TString& b) { return a.Compare(b) < 0; });
  for (const TString& name : sorted) {
    TDirectory path = folder;
    path.Descend(name);
    // Other folders only group tools and are searched in turn, while a bundle is not searched for
    // further bundles. Case doesn't matter: "Pads.XVMX" is a bundle too.
    if (!name.EndsWithNoCase(TString(u".xvmx"))) {
      LoadToolsFrom(path, incompatible, upgraded, searched);
      continue;
    }
    double apiVersion = 0.0;
    TString id;
    TString platform;
    // A bundle whose manifest can't be read joins neither list, so the messages don't mention it.
    if (!ReadManifestSummary(path.Path(), apiVersion, id, platform)) {
      continue;
    }
    TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
    bool disabled = false;
    for (int i = 0; prefs && i < prefs->mDisabledScriptingTools.Count(); ++i) {
      disabled = disabled || prefs->mDisabledScriptingTools.Value(i) == id;
    }
    if (disabled) {
      continue;
    }
    // Duplicates are told by the folder name, not by the manifest's id that the disabled list
    // uses: "Pads.xvmx" is compared as "Pads" with the ids of the loaded tools.
    const TString bundleId = RemoveFileExtension(name);
    const bool loaded = std::any_of(mTools.begin(), mTools.end(),
                                    [&](const auto& tool) { return tool->Id() == bundleId; });
    if (loaded) {
      TLog::Log("ScriptingTools",
                "A script with the ID '%s' is already loaded. Ignoring the tool...",
                bundleId.CString());
      continue;
    }
    if (IsScriptingApiCompatible(apiVersion, ScriptingApiVersion())) {
      const TPtr<TScriptingTool> tool(new TScriptingTool(path.Path()));
      // A tool that fails to load is not appended, and the local pointer lets go of it.
      if (tool->Load()) {
        AppendTool(tool.Get());
      }
      continue;
    }
    TStringList tokens;
    // The tool is loaded from the same path afterwards, so the upgrade has to change the bundle in
    // place. If it fails, the tokens tell the log what stood in the way. A tool that is upgraded
    // but then fails to load is only logged: it is neither disabled nor named in a message.
    if (AutoUpgradeScriptingTool(path.Path(), tokens)) {
      const TPtr<TScriptingTool> tool(new TScriptingTool(path.Path()));
      if (tool->Load()) {
        AppendTool(tool.Get());
        upgraded.Append(id);
        TLog::Log("ScriptingTools",
                  "Script with the ID '%s' was automatically upgraded to the latest API version",
                  id.CString());
      } else {
        TLog::Log("ScriptingTools",
                  "Script with the ID '%s' was automatically upgraded to the latest API version "
                  "but failed to initialize",
                  id.CString());
      }
      continue;
    }
    // Stored in the preferences, so that later scans skip the tool at the disabled check above
    // instead of trying the upgrade and warning again.
    if (prefs) {
      prefs->mDisabledScriptingTools.Append(id);
    }
    incompatible.Append(id);
    TLog::Log("ScriptingTools",
              "Script with the ID '%s' is NOT compatible and can't be auto-upgraded because of "
              "token(s) '%s'. Disabling the tool...",
              id.CString(), JoinedIds(tokens).CString());
  }
}

void TScriptingToolApplication::AppendTool(TScriptingTool* tool) {
  // Each loaded tool enters both lists, the second time inside an adapter that shares it.
  mTools.emplace_back(tool);
  mMenuTools.emplace_back(new TToolMenus(tool));
}

// ---- menus

void TScriptingToolApplication::BuildToolsMenu(TList<TPtr<TMenuEntry>>& entries,
                                               const TString& menuPath) {
  MergeScriptingToolMenuEntries(menuPath, entries);
}

void TScriptingToolApplication::RemoveMenuTool(TMenuTool* tool) {
  // Takes only the adapter out of the menus; the tool stays in mTools with its bindings, actions
  // and hooks. A pointer that isn't in the list removes nothing.
  std::erase_if(mMenuTools, [tool](const TPtr<TMenuTool>& held) { return held.Get() == tool; });
}

// ---- key bindings

std::vector<TScriptingToolApplication::TSavedKey>
TScriptingToolApplication::RemoveToolKeyBindings() {
  // Works from the names recorded at registration, not from the tools, so bindings are found even
  // when a tool no longer lists them. The key of each one is saved first, so that
  // AddToolKeyBindings can give it back. A binding that is already gone from the window is skipped
  // and saves no key.
  std::vector<TSavedKey> saved;
  if (TKeyboardBindings* bindings = MainWindowBindings()) {
    for (const TKeyBindingNames& names : mKeyBindingNames) {
      const TString name = MenuCaptionMarker() + names.mName;
      if (bindings->HasBinding(names.mCategory, names.mTopic, name)) {
        TSavedKey key{names, bindings->KeyOfBinding(names.mCategory, names.mTopic, name)};
        bindings->RemoveBinding(names.mCategory, names.mTopic, name);
        saved.push_back(key);
      }
    }
  }
  // Emptied after the loop, because a registered handler still points into its record. This also
  // happens without a main window, where there is nothing to unregister.
  mKeyBindingNames.clear();
  mKeyBindingRecords.clear();
  return saved;
}

void TScriptingToolApplication::AddToolKeyBindings(const std::vector<TSavedKey>& savedKeys) {
  TKeyboardBindings* bindings = MainWindowBindings();
  for (const TPtr<TScriptingTool>& tool : mTools) {
    for (int index = 0; index < tool->KeyBindingCount(); ++index) {
      TScriptingTool::TKeyBinding* binding = tool->KeyBindingAt(index);
      const TKeyBindingNames names{binding->Scope(), binding->Topic(), binding->KeyName()};
      // A binding without a saved match starts with no key.
      TKeyboardKey key(kKeyCodeNone, kKeyModifierNone);
      for (const TSavedKey& saved : savedKeys) {
        // All three names must match, regardless of case, and the first match wins. A reloaded
        // tool that now writes "play pad" for "Play Pad" keeps its key, while a new topic loses
        // it.
        if (saved.mNames.mCategory.EqualsNoCase(names.mCategory) &&
            saved.mNames.mTopic.EqualsNoCase(names.mTopic) &&
            saved.mNames.mName.EqualsNoCase(names.mName)) {
          key.Assign(saved.mKey);
          break;
        }
      }
      if (bindings) {
        // The category is added on demand, since a tool may name one that the window doesn't have
        // yet.
        if (!bindings->CategoryByName(names.mCategory)) {
          bindings->AddCategory(names.mCategory, nullptr);
        }
        bindings->AddBinding(
            names.mCategory, names.mTopic, MenuCaptionMarker() + names.mName,
            TKeyBindingHandler(binding, &TScriptingTool::TKeyBinding::InvokeFromKey), key, true);
      }
      // The handler calls the record: it lives while registered.
      mKeyBindingRecords.emplace_back(binding);
      // Stored without the caption marker, which is put in front again when the binding is looked
      // up for removal.
      mKeyBindingNames.push_back(names);
    }
  }
}

// The argument is evaluated before the call, so the old bindings are off before the new ones go
// on, and their keys pass straight across.
void TScriptingToolApplication::BuildKeybindings() { AddToolKeyBindings(RemoveToolKeyBindings()); }

// ---- MIDI actions and import hooks

void TScriptingToolApplication::RebuildMidiMappings() {
  // Observers hear of the change before the list is emptied and again once it is refilled.
  // References into mActions taken earlier don't survive what lies between.
  mMidiMappingsChanged.NotifyBeforeChange();
  mActions.clear();
  for (const TPtr<TScriptingTool>& tool : mTools) {
    for (int index = 0; index < tool->MidiMappingCount(); ++index) {
      // The closure captures this pointer by value, so the record lives as long as the action that
      // calls it.
      const TPtr<TScriptingTool::TMidiMapping> mapping(tool->MidiMappingAt(index));
      mActions.push_back({mapping->Name(), [mapping](const TMidiActionMessage& message) {
                            ToolMidiMappingInvoke(*mapping, message);
                          }});
    }
  }
  mMidiMappingsChanged.NotifyAfterChange();
}

void TScriptingToolApplication::RebuildFileImportHooks() {
  mFileImportHooksChanged.NotifyBeforeChange();
  if (TScriptingFileImportHooks* hooks = TScriptingFileImportHooks::Instance()) {
    // Emptied first, or each rebuild would add the tools' hooks a second time. Both notifications
    // are sent even when there is no registry to fill.
    hooks->RemoveAllFileImportHooks();
    for (const TPtr<TScriptingTool>& tool : mTools) {
      for (int index = 0; index < tool->FileImportHookCount(); ++index) {
        const TPtr<TScriptingTool::TFileImportHook> hook(tool->FileImportHookAt(index));
        hooks->AddFileImportHook(
            {hook->Category(), hook->Extensions(),
             [hook](const TString& path) { return ToolFileImportHookInvoke(*hook, path); }});
      }
    }
  }
  mFileImportHooksChanged.NotifyAfterChange();
}

const std::vector<TScriptingToolApplication::TFileImportHook>&
TScriptingToolApplication::FileImportHooks() const {
  // The function returns a reference, so the empty case needs a list that outlives the call.
  static const std::vector<TFileImportHook> kNone;
  const TScriptingFileImportHooks* hooks = TScriptingFileImportHooks::Instance();
  return hooks ? hooks->FileImportHooks() : kNone;
}

void TScriptingToolApplication::RebuildScriptingHooks() {
  RebuildMidiMappings();
  RebuildFileImportHooks();
}

void TScriptingToolApplication::PostRebuildMidiMappings() {
  PostGuiCommandOnce(gPendingMidiMappingRebuilds, [] {
    // Looked up when the command runs, not when it is posted: by then the application may be gone
    // or not yet initialized, and nothing is rebuilt.
    if (TScriptingToolApplication* application = InitializedToolApplication()) {
      application->RebuildMidiMappings();
    }
  });
}

void TScriptingToolApplication::PostRebuildFileImportHooks() {
  PostGuiCommandOnce(gPendingFileImportHookRebuilds, [] {
    if (TScriptingToolApplication* application = InitializedToolApplication()) {
      application->RebuildFileImportHooks();
    }
  });
}

int32_t TScriptingToolApplication::PendingMidiMappingRebuilds() {
  return gPendingMidiMappingRebuilds.load();
}

int32_t TScriptingToolApplication::PendingFileImportHookRebuilds() {
  return gPendingFileImportHookRebuilds.load();
}

// ---- reload and release

void TScriptingToolApplication::ReloadTool(const TString& filePath) {
  const TDirectory folder = ExtractDirectory(filePath);
  const auto found = std::find_if(mTools.begin(), mTools.end(), [&](const auto& tool) {
    // Any file in or below the bundle finds its tool: "/t/Pads.xvmx/lib/a.lua" lies in a folder
    // whose path starts with "/t/Pads.xvmx". Case is ignored, and a file outside the bundles
    // reloads nothing.
    return folder.Path().StartsWithNoCase(TDirectory(tool->BundlePath()).Path());
  });
  if (found == mTools.end()) {
    return;
  }
  // Held by its own pointer, so the tool lasts through the reload even if the script's code causes
  // mTools to change.
  const TPtr<TScriptingTool> tool = *found;
  // The bindings come off before the reload, while their records are still those the window calls.
  // The saved keys go to the bindings that the reloaded script registers under the same names.
  const std::vector<TSavedKey> saved = RemoveToolKeyBindings();
  if (TWindow* window = MainWindow()) {
    window->ClosePopupChildren();
  }
  tool->Reload();
  AddToolKeyBindings(saved);
  RebuildMenu();
  RebuildKeybindings();
  // Called directly and not posted, so the new actions and hooks are in place when this returns.
  RebuildScriptingHooks();
}

void TScriptingToolApplication::ReleaseTools() {
  // An application that isn't initialized only empties its lists here. Bindings that remain then
  // are removed by the destructor.
  if (IsInitialized()) {
    RemoveToolKeyBindings();
  }
  mMenuTools.clear();
  mTools.clear();
  if (IsInitialized()) {
    // With mTools now empty, rebuilding only takes away: the action list ends up empty, and no
    // hook of a tool is added again.
    RebuildMenu();
    RebuildKeybindings();
    RebuildScriptingHooks();
  }
}

void TScriptingToolApplication::Shutdown() {
  // The base class goes first, so its shutdown decides what IsInitialized answers in ReleaseTools,
  // and with it whether the rebuilds there run.
  TApplication::Shutdown();
  ReleaseTools();
}

}  // namespace velmora
