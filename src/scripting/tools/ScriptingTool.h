#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TLuaScriptingTool;

// An installed tool bundle: a folder "<id>.xvmx" with "manifest.xml" and
// "main.lua". Load checks the bundle and its manifest, showing the first
// fault in a box, and runs the main script in an engine of its own.
// GUI role.
class TScriptingTool : public TReferenceCountable, public TApplicationEventListener {
 public:
  // What a tool registered, as the application keeps it: the running tool
  // (null once it died, after which every use does nothing) and the
  // position in its list.
  class TEntry : public TReferenceCountable {
   public:
    TEntry(TLuaScriptingTool* tool, int32_t index, const TString& name);
    ~TEntry() override;

    TLuaScriptingTool* Tool() const { return mTool.Get(); }
    int32_t Index() const { return mIndex; }
    void SetIndex(int32_t index) { mIndex = index; }
    // As the script gave it; a hook's category.
    const TString& Name() const { return mName; }

   private:
    TWeakPtr<TLuaScriptingTool> mTool;
    int32_t mIndex;
    TString mName;
  };

  // "menu:optional_sub_menu:name"; leading "-" marks a separator.
  class TMenuEntry : public TEntry {
   public:
    using TEntry::TEntry;
    bool IsSeparator() const { return Name().StartsWithChar(u'-'); }
    TString NormalizedName() const { return Normalize(Name()); }
    // Leading "-" and blanks removed, line breaks as blanks, tabs as two
    // blanks, trimmed.
    static TString Normalize(const TString& name);
  };

  // "scope:topic:name".
  class TKeyBinding : public TEntry {
   public:
    using TEntry::TEntry;
    TString Scope() const;
    TString Topic() const;
    TString KeyName() const;
    // The key-binding handler: runs the binding on a press.
    void InvokeFromKey(bool released, bool repeated);
  };

  // "group:name", the group possibly with sub-groups.
  class TMidiMapping : public TEntry {
   public:
    using TEntry::TEntry;
  };

  class TFileImportHook : public TEntry {
   public:
    TFileImportHook(TLuaScriptingTool* tool, int32_t index, const TString& category,
                    const TStringList& extensions);
    const TString& Category() const { return Name(); }
    // In the script's order.
    const TStringList& Extensions() const { return mExtensions; }

   private:
    TStringList mExtensions;
  };

  // A folder path ending with the separator.
  explicit TScriptingTool(const TString& bundlePath);
  ~TScriptingTool() override;

  bool HandleApplicationEvent(const TApplicationEvent& event) override;

  // True when the tool is loaded afterwards.
  bool Load();
  // Saves the preferences and loads again; a failed load keeps the tool
  // that ran before.
  void Reload();
  bool IsLoaded() const;

  // The bundle folder's name without its extension.
  TString Id() const;
  const TString& BundlePath() const { return mBundlePath; }
  const TString& Author() const { return mAuthor; }
  double Version() const { return mVersion; }
  TLuaScriptingTool* LuaTool() const { return mpLuaTool.Get(); }

  // When the application became active: a tool in auto-reload mode whose
  // bundle grew or whose main script is newer asks to be reloaded.
  void ReloadIfChanged();

  // 0 while the tool is not loaded.
  int MenuEntryCount() const;
  int KeyBindingCount() const;
  int MidiMappingCount() const;
  int FileImportHookCount() const;
  TMenuEntry* MenuEntryAt(int index) const;
  TKeyBinding* KeyBindingAt(int index) const;
  TMidiMapping* MidiMappingAt(int index) const;
  TFileImportHook* FileImportHookAt(int index) const;

 private:
  // Shows the box of a failed check and answers false.
  bool Refuse(const TString& text) const;
  bool CheckManifest(const class TScriptingToolManifest& manifest);
  // The total size of the bundle folder's own files.
  int64_t BundleSize() const;
  int64_t MainScriptTime() const;

  // Fires the bang inside an undo maneuver of the running document.
  static void FireInManeuver(TObservableBang& bang);
  void HandleIdle();

  TString mBundlePath;
  TString mAuthor;
  double mVersion = 0.0;
  uint64_t mIdleStartMs = 0;
  bool mIdleBusy = false;
  int64_t mBundleSizeAtLoad = 0;
  int64_t mMainScriptTimeAtLoad = 0;
  TPtr<TLuaScriptingTool> mpLuaTool;
};

// The bundle folder's own name with its extension, without separator.
TString ScriptingToolBundleName(const TString& bundlePath);

// The calls of the records; nothing (false) when the tool is gone.
void ToolMidiMappingInvoke(const TScriptingTool::TMidiMapping& mapping,
                           const struct TMidiActionMessage& message);
bool ToolMenuEntryIsEnabled(const TScriptingTool::TMenuEntry& entry);
bool ToolMenuEntryIsSelected(const TScriptingTool::TMenuEntry& entry);
// Asks the entry's state again first: an inactive entry does nothing.
void ToolMenuEntryInvoke(const TScriptingTool::TMenuEntry& entry);
void ToolKeyBindingInvoke(const TScriptingTool::TKeyBinding& binding, bool released, bool repeated);
bool ToolFileImportHookInvoke(const TScriptingTool::TFileImportHook& hook, const TString& path);

}  // namespace velmora
