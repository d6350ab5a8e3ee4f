#pragma once

#include <cstdint>
#include <vector>

#include "document/observables/Observable.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "scripting/engine/LuaObject.h"
#include "scripting/tools/ScriptingTool.h"
#include "scripting/tools/ScriptingToolHost.h"

namespace velmora {

class TLuaDocumentNodeImpl;
class TScriptingEngine;
class TScriptingNotifier;
struct TMidiActionMessage;

// The running side of a loaded tool: its own engine with the tool module
// (the classes "MidiMessage" and "ScriptingTool" and the function tool()),
// and everything its scripts registered. Scripts hold it weakly; its
// TScriptingTool decides how long it lives. GUI role.
class TLuaScriptingTool : public TReferenceCountable, public TWeakReferenceable {
 public:
  // Throws TReadableException when no engine can be made.
  TLuaScriptingTool(const TString& bundlePath, const TString& author);
  ~TLuaScriptingTool() override;

  bool DeleteInGuiThread() const override { return true; }
  bool ReadyToBeDeleted() override { return true; }

  TScriptingEngine* Engine() const { return mpEngine.Get(); }
  const TString& BundlePath() const { return mBundlePath; }
  const TString& Author() const { return mAuthor; }
  bool IsLoaded() const { return mLoaded; }
  bool IsAutoReloadEnabled() const { return mLoaded && mAutoReload; }

  // Runs "main.lua" in strict mode; false (and a box unless error
  // listeners take the error) when it fails.
  bool LoadMainScript();
  void CallAutoReloadDebugNotifier();

  // The document the script keeps its preferences in; null until set.
  // Setting one loads it from the preferences file at once.
  TLuaDocumentNodeImpl* Preferences() const { return mpPreferences.Get(); }
  void SetPreferences(TLuaDocumentNodeImpl* preferences);
  TString PreferencesFilePath() const;
  // Failures are ignored: the document keeps what it held.
  void LoadPreferences();
  void SavePreferences();

  int MenuEntryCount() const { return int(mMenuEntries.size()); }
  int KeyBindingCount() const { return int(mKeyBindings.size()); }
  int MidiMappingCount() const { return int(mMidiMappings.size()); }
  int FileImportHookCount() const { return int(mFileImportHooks.size()); }
  int TimerCount() const { return int(mTimers.size()); }
  TScriptingTool::TMenuEntry* MenuEntryAt(int index) const;
  TScriptingTool::TKeyBinding* KeyBindingAt(int index) const;
  TScriptingTool::TMidiMapping* MidiMappingAt(int index) const;
  TScriptingTool::TFileImportHook* FileImportHookAt(int index) const;

  // Calls the timers that are due, once each.
  void ProcessTimers();
  bool HasIdleObservers() const;

  // The menu entry's active (or selected) function's answer; without one
  // true (false). A failing function is dropped and reported: true.
  bool IsMenuEntryActive(int index);
  bool IsMenuEntrySelected(int index);
  // The failures of these are reported; the entry stays.
  void InvokeMenuEntry(int index);
  void InvokeKeyBinding(int index, bool repeated);
  // True only when the hook's function answered true.
  bool InvokeFileImportHook(int index, const TString& path);

  // Calls the mapping's function with a copy of the message. A Lua error
  // disables that mapping.
  void InvokeMidiMapping(int index, const TMidiActionMessage& message);
  // Whether the mapping still has its function.
  bool IsMidiMappingEnabled(int index) const;

  TObservableBang& AppBecameActiveObservable() { return mAppBecameActive; }
  TObservableBang& AppResignedActiveObservable() { return mAppResignedActive; }
  TObservableBang& AppIdleObservable() { return mAppIdle; }
  TObservableBang& AppReleaseDocumentObservable() { return mAppReleaseDocument; }
  TObservableBang& AppNewDocumentObservable() { return mAppNewDocument; }
  TObservableBang& AppSavedDocumentObservable() { return mAppSavedDocument; }

  // ---- the Lua class "ScriptingTool"; failures throw with the text that
  // becomes the script's error

  bool HasMenuEntry(const TString& name) const;
  void AddMenuEntry(const TLuaObject& entry);
  void RemoveMenuEntry(const TString& name);
  bool HasKeyBinding(const TString& name) const;
  void AddKeyBinding(const TLuaObject& binding);
  void RemoveKeyBinding(const TString& name);
  bool HasMidiMapping(const TString& name) const;
  void AddMidiMapping(const TLuaObject& mapping);
  void RemoveMidiMapping(const TString& name);
  bool HasFileImportHook(const TString& category, const TLuaObject& extensions) const;
  void AddFileImportHook(const TLuaObject& hook);
  void RemoveFileImportHook(const TString& category, const TLuaObject& extensions);
  bool HasTimer(const TLuaObject& function) const;
  void AddTimer(const TLuaObject& function, double intervalMs);
  void RemoveTimer(const TLuaObject& function);

 private:
  // One registration: the native record and the script functions.
  template <typename TRecord>
  struct TElement {
    TPtr<TRecord> mpRecord;
    TLuaObject mInvoke;
    TLuaObject mActive;
    TLuaObject mSelected;
  };
  template <typename TRecord>
  using TElementList = std::vector<TElement<TRecord>>;

  struct TTimer {
    uint64_t mStartMs = 0;
    double mIntervalMs = 0.0;
    TPtr<TScriptingNotifier> mpNotifier;
  };

  // The index of the first element whose record matches, or -1.
  template <typename TRecord, typename TMatch>
  static int FindElement(const TElementList<TRecord>& list, TMatch matches);
  // Removes the element, renumbers the later ones and asks for a rebuild;
  // fails with the text for the index -1.
  template <typename TRecord>
  void RemoveOrFail(TElementList<TRecord>& list, int index, void (*TScriptingToolHost::*post)(),
                    const TString& failure);
  template <typename TRecord>
  static TRecord* RecordAt(const TElementList<TRecord>& list, int index);
  // Asks the application for a rebuild once "main.lua" has run.
  void PostRebuild(void (*TScriptingToolHost::*post)()) const;
  int FindFileImportHook(const TString& category, const TStringList& extensions) const;
  void RegisterModule();
  // Names the document's current undo step after the entry.
  static void NameUndoStep(const TString& name);
  // Runs `call` in the engine; a failure shows the box of `failure` (with
  // the bundle, the author and the error) and answers false.
  template <typename TCall>
  bool CallContained(const char16_t* failure, TCall call);
  // The menu entry's active or selected function's answer.
  bool AskMenuEntry(int index, TLuaObject TElement<TScriptingTool::TMenuEntry>::*function,
                    bool without);

  TElementList<TScriptingTool::TMenuEntry> mMenuEntries;
  TElementList<TScriptingTool::TKeyBinding> mKeyBindings;
  TElementList<TScriptingTool::TMidiMapping> mMidiMappings;
  TElementList<TScriptingTool::TFileImportHook> mFileImportHooks;
  int32_t mTimerPosition = -1;
  std::vector<TTimer> mTimers;
  TString mBundlePath;
  TString mAuthor;
  TPtr<TLuaDocumentNodeImpl> mpPreferences;
  TObservableBang mAppBecameActive;
  TObservableBang mAppResignedActive;
  TObservableBang mAppIdle;
  TObservableBang mAppReleaseDocument;
  TObservableBang mAppNewDocument;
  TObservableBang mAppSavedDocument;
  bool mAutoReload = false;
  TPtr<TScriptingEngine> mpEngine;
  bool mLoaded = false;
};

}  // namespace velmora
