/*
 * Runs a scripted tool in its own Lua engine and keeps what the script registers. The constructor
 * stores the tool's pointer in the Lua registry and defines the module; LoadMainScript then runs
 * "main.lua", which can fetch the tool and add entries, hooks and timers. An entry is checked as a
 * Lua table, then stored as a native record beside its script functions. Calls come back by list
 * index, so a record's index must equal its list position. During a callback the tool holds a
 * reference to itself and works on copied function handles, because a script may change the lists.
 */
#include "scripting/tools/LuaScriptingTool.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "document/nodes/DocumentRoot.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "scripting/engine/LuaBinding.h"
#include "scripting/engine/LuaDocumentNode.h"
#include "scripting/engine/MidiActionMessage.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/engine/ScriptingNotifier.h"

namespace velmora {

namespace {

// Registry key of a userdata that holds a plain, uncounted pointer to the tool. The constructor
// writes it, CurrentLuaTool reads it and the destructor clears it, so all three must use the same
// key.
const char* const kToolScriptKey = "__tool_script";

TString ToolErrorCaption() { return ExpandProductMacros(TString(u"Scripting Tool Error")); }

// The exception copies the UTF-8 text, so the temporary string may end with this statement.
[[noreturn]] void FailWith(const TString& text) {
  throw std::runtime_error(text.CString(kStringEncodingUtf8));
}

// The value of a table field read without metamethods; an empty handle for
// nil or when `table` is no table.
TLuaObject RawField(const TLuaObject& table, const char* key) {
  // The type check has to come first, because lua_rawget requires a table at the given stack
  // index.
  if (table.Type() != LUA_TTABLE) {
    return TLuaObject();
  }
  lua_State* state = table.State();
  table.Push(state);
  lua_pushstring(state, key);
  lua_rawget(state, -2);
  TLuaObject value;
  if (!lua_isnil(state, -1)) {
    value = TLuaObject(state, -1);
  }
  // Pops the value and the table together, which leaves the stack as it was found. The returned
  // handle doesn't depend on the stack slot.
  lua_pop(state, 2);
  return value;
}

// Push and pop balance, so callers need not look after the stack. Callers check for LUA_TSTRING
// first; this function makes no check of its own.
TString LuaString(const TLuaObject& value) {
  value.Push();
  TString text = TLuaConverter<TString>::Get(value.State(), -1);
  lua_pop(value.State(), 1);
  return text;
}

// RawField turns a nil field into an empty handle, so an invalid handle here means that the script
// left the field out.
bool IsFunctionOrNil(const TLuaObject& value) {
  return !value.IsValid() || value.Type() == LUA_TFUNCTION;
}

// Every value of the table, which must all be Lua strings.
TStringList ExtensionList(const TLuaObject& table) {
  // The result follows the order of lua_next, which Lua leaves unspecified, and not necessarily
  // the order in which the script wrote the strings.
  TStringList extensions;
  if (table.Type() != LUA_TTABLE) {
    FailWith(TString(u"invalid file import hook 'extensions' entry: expected a table of strings."));
  }
  lua_State* state = table.State();
  table.Push(state);
  lua_pushnil(state);
  while (lua_next(state, -2) != 0) {
    // Tests the exact type, because lua_isstring would also accept numbers. With {"wav", 5} the
    // number ends the walk with an error.
    if (lua_type(state, -1) != LUA_TSTRING) {
      // Three values are on the stack at this point: the table, the current key and the current
      // value. All must go before the throw, or the stack would stay unbalanced.
      lua_pop(state, 3);
      FailWith(
          TString(u"invalid file import hook 'extensions' entry: expected a table of strings."));
    }
    extensions.Append(TLuaConverter<TString>::Get(state, -1));
    // Only the value is popped. The key must stay on top, since lua_next uses it to find the
    // following pair.
    lua_pop(state, 1);
  }
  // The last lua_next has already removed the key and pushed nothing, so just the table is left to
  // pop.
  lua_pop(state, 1);
  return extensions;
}

// At least two parts; none empty at either end, no empty part between.
bool IsWellFormedPath(const TString& name) {
  // "Main:Run" and "Main:Sub:Run" pass. "Run" has no separator, ":Run" and "Run:" have an empty
  // end, and "Main::Run" has an empty middle part.
  return name.ContainsChar(u':') && !name.StartsWithChar(u':') && !name.EndsWithChar(u':') &&
         !name.Contains(TString(u"::"));
}

TString Quoted(const char16_t* before, const TString& name, const char16_t* after) {
  return TString(before) + name + TString(after);
}

// The tool module's functions.
TWeakPtr<TLuaScriptingTool> CurrentLuaTool(lua_State* state) {
  lua_pushstring(state, kToolScriptKey);
  lua_rawget(state, LUA_REGISTRYINDEX);
  auto* slot = static_cast<TLuaScriptingTool**>(lua_touserdata(state, -1));
  lua_pop(state, 1);
  // Once the destructor has set the key to nil, lua_touserdata gives null. An engine that outlives
  // its tool thus gets an exception here and not a stale pointer.
  if (!slot) {
    throw std::logic_error(
        "internal error, please report: failed to resolve the internal tool ref.");
  }
  // The weak pointer keeps a script variable from prolonging the tool's life, and from forming a
  // cycle in which the tool owns the engine and the engine owns the tool.
  return TWeakPtr<TLuaScriptingTool>(*slot);
}

// Only "preferences" is meant to be assigned by scripts.
bool ScriptingToolStrictMember(const TString& name) { return name != TString(u"preferences"); }

// These getters give the binding functions to call for plain data fields, which RegisterModule
// exposes as properties of "MidiMessage".
int MidiMessageIntValue(const TMidiActionMessage& message) { return message.mIntValue; }
bool MidiMessageBooleanValue(const TMidiActionMessage& message) { return message.mBooleanValue; }
double MidiMessageMinScaling(const TMidiActionMessage& message) { return message.mMinScaling; }
double MidiMessageMaxScaling(const TMidiActionMessage& message) { return message.mMaxScaling; }

}  // namespace

// The engine has to exist before the body runs, as the registry slot and the module both go into
// its Lua state. No script runs here; that waits for LoadMainScript.
TLuaScriptingTool::TLuaScriptingTool(const TString& bundlePath, const TString& author)
    : mBundlePath(bundlePath), mAuthor(author), mpEngine(new TScriptingEngine()) {
  mpEngine->SetAuthor(author);
  lua_State* state = mpEngine->LuaState();
  // Raw registry access in three steps: push the key, push a userdata just large enough for one
  // pointer, then let lua_rawset pop both. The slot adds no reference to the tool.
  lua_pushstring(state, kToolScriptKey);
  *static_cast<TLuaScriptingTool**>(lua_newuserdata(state, sizeof(TLuaScriptingTool*))) = this;
  lua_rawset(state, LUA_REGISTRYINDEX);
  RegisterModule();
}

void TLuaScriptingTool::RegisterModule() {
  // The module name is the product name in lower case, so a script's spelling of the module
  // depends on how that macro expands.
  TString module = ExpandProductMacros(TString(u"$MProductString"));
  module.ToLower();
  using TTool = TLuaScriptingTool;
  TLuaModule(mpEngine->LuaState(), module.CString(kStringEncodingUtf8))
      .Class(TLuaClass<TMidiActionMessage>("MidiMessage")
                 .Method("is_trigger", &TMidiActionMessage::IsTrigger)
                 .Method("is_switch", &TMidiActionMessage::IsSwitch)
                 .Method("is_rel_value", &TMidiActionMessage::IsRelativeValue)
                 .Method("is_abs_value", &TMidiActionMessage::IsAbsoluteValue)
                 .Property("int_value", &MidiMessageIntValue)
                 .Property("boolean_value", &MidiMessageBooleanValue)
                 .Property("value_min_scaling", &MidiMessageMinScaling)
                 .Property("value_max_scaling", &MidiMessageMaxScaling))
      .Class(TLuaClass<TTool>("ScriptingTool")
                 .Function("__STRICT", &ScriptingToolStrictMember)
                 .Property("bundle_path", &TTool::BundlePath)
                 .Property("app_became_active_observable", &TTool::AppBecameActiveObservable)
                 .Property("app_resigned_active_observable", &TTool::AppResignedActiveObservable)
                 .Property("app_idle_observable", &TTool::AppIdleObservable)
                 .Property("app_release_document_observable", &TTool::AppReleaseDocumentObservable)
                 .Property("app_new_document_observable", &TTool::AppNewDocumentObservable)
                 .Property("app_saved_document_observable", &TTool::AppSavedDocumentObservable)
                 .Property("preferences", &TTool::Preferences, &TTool::SetPreferences)
                 .Method("has_menu_entry", &TTool::HasMenuEntry)
                 .Method("add_menu_entry", &TTool::AddMenuEntry)
                 .Method("remove_menu_entry", &TTool::RemoveMenuEntry)
                 .Method("has_keybinding", &TTool::HasKeyBinding)
                 .Method("add_keybinding", &TTool::AddKeyBinding)
                 .Method("remove_keybinding", &TTool::RemoveKeyBinding)
                 .Method("has_midi_mapping", &TTool::HasMidiMapping)
                 .Method("add_midi_mapping", &TTool::AddMidiMapping)
                 .Method("remove_midi_mapping", &TTool::RemoveMidiMapping)
                 .Method("has_file_import_hook", &TTool::HasFileImportHook)
                 .Method("add_file_import_hook", &TTool::AddFileImportHook)
                 .Method("remove_file_import_hook", &TTool::RemoveFileImportHook)
                 .Method("has_timer", &TTool::HasTimer)
                 .Method("add_timer", &TTool::AddTimer)
                 .Method("remove_timer", &TTool::RemoveTimer))
      .Function("tool", &CurrentLuaTool);
}

TLuaScriptingTool::~TLuaScriptingTool() {
  lua_State* state = mpEngine->LuaState();
  // Clears the slot first, so that CurrentLuaTool can no longer hand out this object while it is
  // being taken apart.
  lua_pushstring(state, kToolScriptKey);
  lua_pushnil(state);
  lua_rawset(state, LUA_REGISTRYINDEX);
  // Every reference into the engine goes while it still lives; the records
  // stay with whoever holds them, now without a tool.
  auto releaseScripts = [](auto& list) {
    for (auto& element : list) {
      element.mInvoke.Reset();
      element.mActive.Reset();
      element.mSelected.Reset();
    }
  };
  // Members are destroyed in reverse order of declaration, and mpEngine is declared after these
  // lists. Without the explicit resets the function handles would outlive the tool's hold on the
  // engine they point into.
  releaseScripts(mMenuEntries);
  releaseScripts(mKeyBindings);
  releaseScripts(mMidiMappings);
  releaseScripts(mFileImportHooks);
  // The timers stay in the vector with a null notifier, which is a state that HasTimer and
  // RemoveTimer test for before they compare.
  for (TTimer& timer : mTimers) {
    timer.mpNotifier = nullptr;
  }
  // Has to stay the last step, since everything above still needs the Lua state to be alive.
  mpEngine = nullptr;
}

// ---- running

bool TLuaScriptingTool::LoadMainScript() {
  // Strict mode is set before the script runs, so that it already covers the top-level code of
  // "main.lua".
  mpEngine->ApplyStrictMode();
  TString output;
  TString error;
  // The file name is appended directly, so the bundle path must already end with a separator.
  if (mpEngine->ExecuteScript(mBundlePath + TString(u"main.lua"), output, error)) {
    // Set only after the script has succeeded. Until then PostRebuild stays silent, so a script
    // that adds ten entries while loading causes no rebuild requests.
    mLoaded = true;
    lua_State* state = mpEngine->LuaState();
    lua_pushstring(state, "_AUTO_RELOAD_DEBUG");
    // A raw read bypasses metamethods on the global table, so a script that never set this global
    // simply gives nil.
    lua_rawget(state, LUA_GLOBALSINDEX);
    // Any value other than nil turns auto reload on, even false. A function additionally serves as
    // the notifier that CallAutoReloadDebugNotifier calls.
    mAutoReload = !lua_isnil(state, -1);
    lua_pop(state, 1);
    return true;
  }
  if (!HasScriptingErrorListeners()) {
    ShowErrorMessage(TString::Format(TString(u"'%s' failed to load.\n\nPlease remove this tool or "
                                             u"contact the author (%s) for assistance...\n\n%s"),
                                     mBundlePath, mAuthor, error),
                     ToolErrorCaption());
  }
  return false;
}

void TLuaScriptingTool::CallAutoReloadDebugNotifier() {
  if (!IsAutoReloadEnabled()) {
    return;
  }
  lua_State* state = mpEngine->LuaState();
  lua_pushstring(state, "_AUTO_RELOAD_DEBUG");
  lua_rawget(state, LUA_GLOBALSINDEX);
  const TLuaObject notifier(state, -1);
  lua_pop(state, 1);
  // The global is read again on each call, so the script may replace the function at run time. A
  // plain value such as true enables reloading but leaves nothing to call.
  if (notifier.Type() != LUA_TFUNCTION) {
    return;
  }
  // Holds the tool until the call and its error handling are done, because the notifier may lead
  // to the last outside reference being dropped.
  const TPtr<TLuaScriptingTool> self(this);
  TScriptingEngineCallScope call(mpEngine.Get());
  try {
    notifier.Call();
  } catch (const TLuaCallError& failure) {
    // Moves the error off the Lua state into the engine first; LastError() below supplies the text
    // for the box.
    TScriptingEngine::TakeErrorMessage(failure.State());
    if (!HasScriptingErrorListeners()) {
      // Auto reload is switched off together with showing the box, so a broken notifier doesn't
      // bring up the same box at each reload. With error listeners present it stays on.
      mAutoReload = false;
      ShowErrorMessage(
          TString::Format(
              TString(u"'%s' failed while executing the auto reload debug notifier: %s"),
              mBundlePath, mpEngine->LastError()),
          ToolErrorCaption());
    }
  }
}

// ---- preferences

void TLuaScriptingTool::SetPreferences(TLuaDocumentNodeImpl* preferences) {
  // The member is assigned before loading, because LoadPreferences works on mpPreferences. Passing
  // null drops the document and reads nothing.
  mpPreferences = preferences;
  if (preferences) {
    LoadPreferences();
  }
}

// Although const, this can touch the disk: for a bundle outside the user's preferences folder it
// creates the directory that will hold the file.
TString TLuaScriptingTool::PreferencesFilePath() const {
  const TDirectory bundle(mBundlePath);
  const TDirectory user = TDirectory::UserPreferences();
  // A bundle under the user's folder keeps its file beside its scripts. For a bundle elsewhere the
  // file goes to Scripts/Tools/<bundle name> under the user's preferences folder.
  if (IsInsideDirectory(bundle, user)) {
    return bundle.Path() + TString(u"preferences.xml");
  }
  TDirectory folder(user);
  folder.Descend(TString(u"Scripts")).Descend(TString(u"Tools"));
  folder.Descend(ScriptingToolBundleName(bundle.Path()));
  folder.Create(true);
  return folder.Path() + TString(u"preferences.xml");
}

void TLuaScriptingTool::LoadPreferences() {
  if (!mpPreferences) {
    return;
  }
  const TString path = PreferencesFilePath();
  // A missing file is the normal case on a first run, and the document then keeps the values the
  // script gave it.
  if (!FileExists(path) && !DirectoryExists(path)) {
    return;
  }
  lua_State* state = mpEngine->LuaState();
  // The stack height is noted so that lua_settop can restore it on both paths, including a load
  // that throws halfway with values still pushed.
  const int top = lua_gettop(state);
  try {
    mpPreferences->LoadFrom(path, state);
  } catch (const std::exception&) {
    // Unreadable preferences leave the defaults.
  }
  lua_settop(state, top);
}

void TLuaScriptingTool::SavePreferences() {
  // If the bundle has been deleted, nothing is written. Otherwise PreferencesFilePath could create
  // a folder for a tool that is gone.
  if (!mpPreferences || !DirectoryExists(mBundlePath)) {
    return;
  }
  lua_State* state = mpEngine->LuaState();
  const int top = lua_gettop(state);
  try {
    mpPreferences->SaveAs(PreferencesFilePath(), state);
  } catch (const std::exception&) {
    // Preferences that can't be written are not worth a message.
  }
  lua_settop(state, top);
}

// ---- registrations

template <typename TRecord>
TRecord* TLuaScriptingTool::RecordAt(const TElementList<TRecord>& list, int index) {
  // The range check lets a stale index from outside give null. The pointer is borrowed: the list
  // element keeps the reference, so a caller who stores it needs a reference of its own.
  return index >= 0 && index < int(list.size()) ? list[size_t(index)].mpRecord.Get() : nullptr;
}

TScriptingTool::TMenuEntry* TLuaScriptingTool::MenuEntryAt(int index) const {
  return RecordAt(mMenuEntries, index);
}
TScriptingTool::TKeyBinding* TLuaScriptingTool::KeyBindingAt(int index) const {
  return RecordAt(mKeyBindings, index);
}
TScriptingTool::TMidiMapping* TLuaScriptingTool::MidiMappingAt(int index) const {
  return RecordAt(mMidiMappings, index);
}
TScriptingTool::TFileImportHook* TLuaScriptingTool::FileImportHookAt(int index) const {
  return RecordAt(mFileImportHooks, index);
}

void TLuaScriptingTool::PostRebuild(void (*TScriptingToolHost::*post)()) const {
  // Entries added while "main.lua" runs wait for the application's first build.
  if (mLoaded && ScriptingToolHost().*post) {
    (ScriptingToolHost().*post)();
  }
}

template <typename TRecord, typename TMatch>
int TLuaScriptingTool::FindElement(const TElementList<TRecord>& list, TMatch matches) {
  // Returns the first match. The Add methods refuse duplicates, so at most one element is expected
  // to match.
  for (size_t i = 0; i < list.size(); ++i) {
    if (matches(*list[i].mpRecord)) {
      return int(i);
    }
  }
  return -1;
}

template <typename TRecord>
void TLuaScriptingTool::RemoveOrFail(TElementList<TRecord>& list, int index,
                                     void (*TScriptingToolHost::*post)(), const TString& failure) {
  // This must come before the erase, as -1 would otherwise form an iterator in front of the list.
  if (index == -1) {
    FailWith(failure);
  }
  list.erase(list.begin() + index);
  // Closes the gap in the numbering. Removing index 1 from four entries moves the old 2 and 3 to
  // positions 1 and 2, and their records are told so; index 0 is untouched.
  for (size_t i = size_t(index); i < list.size(); ++i) {
    list[i].mpRecord->SetIndex(static_cast<int32_t>(i));
  }
  PostRebuild(post);
}

namespace {

// The name of an entry table whose "name" is a string and "invoke" a
// function; else fails with the text.
TString NamedEntry(const TLuaObject& entry, TLuaObject& invoke, const char16_t* failure) {
  const TLuaObject name = RawField(entry, "name");
  invoke = RawField(entry, "invoke");
  // The types are compared exactly, so a number as "name" is refused even though Lua would convert
  // it to a string. `invoke` has been overwritten by then, also when this fails.
  if (name.Type() != LUA_TSTRING || invoke.Type() != LUA_TFUNCTION) {
    FailWith(TString(failure));
  }
  return LuaString(name);
}

// The lambda refers to the caller's string, so it may be used only while that string lives.
// Callers here pass it straight to FindElement.
auto SameName(const TString& name) {
  return [&name](const TScriptingTool::TEntry& entry) { return entry.Name() == name; };
}

// Normalizes the searched name once and keeps the result by value, so comparing with each entry
// costs no further conversion.
auto SameMenuName(const TString& name) {
  return
      [normalized = TScriptingTool::TMenuEntry::Normalize(name)](
          const TScriptingTool::TMenuEntry& entry) { return entry.NormalizedName() == normalized; };
}

}  // namespace

// Names that normalize to the same text count as one entry, for the duplicate check in
// AddMenuEntry as well as for removal.
bool TLuaScriptingTool::HasMenuEntry(const TString& name) const {
  return FindElement(mMenuEntries, SameMenuName(name)) != -1;
}

// Every check comes before the push_back, so a refused entry leaves the list and its numbering
// unchanged.
void TLuaScriptingTool::AddMenuEntry(const TLuaObject& entry) {
  TLuaObject invoke;
  const TString name = NamedEntry(entry, invoke,
                                  u"invalid menu entry: each entry needs a valid 'name' (string), "
                                  u"and 'invoke' (function) field.");
  const TLuaObject active = RawField(entry, "active");
  const TLuaObject selected = RawField(entry, "selected");
  if (!IsFunctionOrNil(active) || !IsFunctionOrNil(selected)) {
    FailWith(
        TString(u"invalid menu entry: 'active' or 'selected' should be functions or should "
                u"not be specified."));
  }
  if (!IsWellFormedPath(name)) {
    FailWith(
        TString(u"invalid key binding entry: menu entries must have the form "
                u"'menu:optional_sub_menu:name'. leading, trailing or doubled commas are "
                u"also not allowed."));
  }
  if (HasMenuEntry(name)) {
    FailWith(Quoted(u"invalid menu entry: entry '", name, u"' was already added."));
  }
  // The size before the insertion is the new record's index: 0 for the first entry, 3 when three
  // exist already. The initializers follow the field order of TElement.
  mMenuEntries.push_back({new TScriptingTool::TMenuEntry(this, int32_t(mMenuEntries.size()), name),
                          invoke, active, selected});
  PostRebuild(&TScriptingToolHost::mpPostRebuildMenu);
}

void TLuaScriptingTool::RemoveMenuEntry(const TString& name) {
  RemoveOrFail(mMenuEntries, FindElement(mMenuEntries, SameMenuName(name)),
               &TScriptingToolHost::mpPostRebuildMenu,
               Quoted(u"invalid menu entry: entry '", name,
                      u"' was not added and thus can not be removed."));
}

bool TLuaScriptingTool::HasKeyBinding(const TString& name) const {
  return FindElement(mKeyBindings, SameName(name)) != -1;
}

void TLuaScriptingTool::AddKeyBinding(const TLuaObject& binding) {
  TLuaObject invoke;
  const TString name = NamedEntry(binding, invoke,
                                  u"invalid key binding entry: a key binding needs a valid 'name' "
                                  u"(string), and 'invoke' (function) field");
  // Both tests are needed. "a:b" is well formed but has one separator, while "a::b" has two
  // separators and an empty part. "a:b:c" passes.
  if (name.CountChar(u':') != 2 || !IsWellFormedPath(name)) {
    FailWith(
        TString(u"invalid key binding entry: name should have the form 'scope:topic:name'. "
                u"leading, trailing or doubled commas are also not allowed."));
  }
  if (HasKeyBinding(name)) {
    FailWith(Quoted(u"invalid key binding entry: entry '", name, u"' was already added."));
  }
  mKeyBindings.push_back(
      {new TScriptingTool::TKeyBinding(this, int32_t(mKeyBindings.size()), name), invoke, {}, {}});
  PostRebuild(&TScriptingToolHost::mpPostRebuildKeybindings);
}

void TLuaScriptingTool::RemoveKeyBinding(const TString& name) {
  RemoveOrFail(mKeyBindings, FindElement(mKeyBindings, SameName(name)),
               &TScriptingToolHost::mpPostRebuildKeybindings,
               Quoted(u"invalid key binding: entry '", name,
                      u"' was not added and thus can not be removed."));
}

bool TLuaScriptingTool::HasMidiMapping(const TString& name) const {
  return FindElement(mMidiMappings, SameName(name)) != -1;
}

void TLuaScriptingTool::AddMidiMapping(const TLuaObject& mapping) {
  TLuaObject invoke;
  const TString name = NamedEntry(mapping, invoke,
                                  u"invalid midi mapping entry: a midi mapping binding needs a "
                                  u"valid 'name' (string), and 'invoke' (function) field");
  if (HasMidiMapping(name)) {
    FailWith(Quoted(u"invalid midi mapping entry: entry '", name, u"' was already added."));
  }
  // Requires at least one group and sets no upper limit, so "Tool:Volume" and "Tool:Mixer:Volume"
  // are both accepted.
  if (!name.ContainsChar(u':')) {
    FailWith(
        TString(u"invalid midi mapping entry: entry names should at least specify one group, "
                u"using ':' characters to separate. use the tools name as group if you can't "
                u"come up with something useful."));
  }
  mMidiMappings.push_back(
      {new TScriptingTool::TMidiMapping(this, int32_t(mMidiMappings.size()), name),
       invoke,
       {},
       {}});
  PostRebuild(&TScriptingToolHost::mpPostRebuildMidiMappings);
}

void TLuaScriptingTool::RemoveMidiMapping(const TString& name) {
  RemoveOrFail(mMidiMappings, FindElement(mMidiMappings, SameName(name)),
               &TScriptingToolHost::mpPostRebuildMidiMappings,
               Quoted(u"invalid midi mapping: entry '", name,
                      u"' was not added and thus can not be removed."));
}

int TLuaScriptingTool::FindFileImportHook(const TString& category,
                                          const TStringList& extensions) const {
  // Category and extensions must both be equal, so one category can carry several hooks as long as
  // their extension lists differ.
  return FindElement(mFileImportHooks, [&](const TScriptingTool::TFileImportHook& hook) {
    return hook.Category() == category && hook.Extensions() == extensions;
  });
}

bool TLuaScriptingTool::HasFileImportHook(const TString& category,
                                          const TLuaObject& extensions) const {
  // A malformed extension table makes ExtensionList throw, so the script gets an error here and
  // not the answer false.
  return FindFileImportHook(category, ExtensionList(extensions)) != -1;
}

void TLuaScriptingTool::AddFileImportHook(const TLuaObject& hook) {
  const TLuaObject category = RawField(hook, "category");
  const TLuaObject extensionTable = RawField(hook, "extensions");
  const TLuaObject invoke = RawField(hook, "invoke");
  if (category.Type() != LUA_TSTRING || extensionTable.Type() != LUA_TTABLE ||
      invoke.Type() != LUA_TFUNCTION) {
    FailWith(
        TString(u"invalid file import hook entry: a file import hook needs a valid "
                u"'category' (string), 'extensions' (table of strings), and 'invoke' "
                u"(function) field"));
  }
  const TStringList extensions = ExtensionList(extensionTable);
  // An empty table passes the type check above, yet a hook without extensions would name no file
  // type to import, so it is refused separately.
  if (extensions.IsEmpty()) {
    FailWith(
        TString(u"invalid file import hook 'extensions' entry: expected a table with at least "
                u"one string."));
  }
  const TString text = LuaString(category);
  if (FindFileImportHook(text, extensions) != -1) {
    FailWith(Quoted(u"invalid file import hook: an entry with category '", text,
                    u"' was already added."));
  }
  mFileImportHooks.push_back({new TScriptingTool::TFileImportHook(
                                  this, int32_t(mFileImportHooks.size()), text, extensions),
                              invoke,
                              {},
                              {}});
  PostRebuild(&TScriptingToolHost::mpPostRebuildFileImportHooks);
}

void TLuaScriptingTool::RemoveFileImportHook(const TString& category,
                                             const TLuaObject& extensions) {
  RemoveOrFail(mFileImportHooks, FindFileImportHook(category, ExtensionList(extensions)),
               &TScriptingToolHost::mpPostRebuildFileImportHooks,
               Quoted(u"invalid file import hook: an entry with category '", category,
                      u"' and the given extensions was not added, and thus can not be removed."));
}

// ---- timers

bool TLuaScriptingTool::HasTimer(const TLuaObject& function) const {
  // Wraps the function in a new notifier for the search, so the match has to go through Equals;
  // comparing pointers would never find a registered timer.
  const TPtr<TScriptingNotifier> notifier = TScriptingNotifier::FromLuaValue(function);
  for (const TTimer& timer : mTimers) {
    if (timer.mpNotifier && timer.mpNotifier->Equals(*notifier)) {
      return true;
    }
  }
  return false;
}

void TLuaScriptingTool::AddTimer(const TLuaObject& function, double intervalMs) {
  // Written as a negated comparison so that NaN is refused as well; `intervalMs <= 0.0` would be
  // false for NaN and let it through.
  if (!(intervalMs > 0.0)) {
    FailWith(TString(u"invalid timer interval. timer interval must be > 0"));
  }
  if (HasTimer(function)) {
    FailWith(TString(u"The given timer function was already registered."));
  }
  TTimer timer;
  timer.mIntervalMs = intervalMs;
  // The interval counts from registration, so a timer isn't called at the moment it is added.
  timer.mStartMs = ScriptingToolClock();
  timer.mpNotifier = TScriptingNotifier::FromLuaValue(function);
  // This may reallocate the vector while ProcessTimers is in its loop, which is why that loop uses
  // no reference into the list after a call.
  mTimers.push_back(timer);
}

void TLuaScriptingTool::RemoveTimer(const TLuaObject& function) {
  const TPtr<TScriptingNotifier> notifier = TScriptingNotifier::FromLuaValue(function);
  for (size_t i = 0; i < mTimers.size(); ++i) {
    if (mTimers[i].mpNotifier && mTimers[i].mpNotifier->Equals(*notifier)) {
      mTimers.erase(mTimers.begin() + static_cast<std::ptrdiff_t>(i));
      // Keeps a running timer loop from skipping or repeating a timer.
      if (mTimerPosition != -1 && mTimerPosition >= int32_t(i)) {
        // With timers A, B, C and B running at position 1, removing A or B sets the position to 0
        // and the loop's increment then reaches C at index 1. Removing C changes nothing, as its
        // index lies beyond the position.
        --mTimerPosition;
      }
      return;
    }
  }
  FailWith(TString(u"The given timer function was not registered."));
}

void TLuaScriptingTool::ProcessTimers() {
  // A position other than -1 means that a round is in progress, for example when a timer function
  // leads back here. Restarting the loop would overwrite the position of the outer one.
  if (mTimers.empty() || mTimerPosition != -1) {
    return;
  }
  // Must be declared before endRound: locals are destroyed in reverse order, so the tool still
  // exists when endRound writes mTimerPosition.
  const TPtr<TLuaScriptingTool> self(this);
  // A timer that throws ends this round only: the next one starts afresh.
  const TScopeExit endRound([this] { mTimerPosition = -1; });
  for (mTimerPosition = 0; mTimerPosition < int32_t(mTimers.size()); ++mTimerPosition) {
    TTimer& timer = mTimers[size_t(mTimerPosition)];
    const uint64_t now = ScriptingToolClock();
    // A timer counts as due up to 5 ms early. An interval of 100 fires once 95 ms have passed, and
    // an interval of 5 or less is due in each round.
    if (double(now - timer.mStartMs) >= timer.mIntervalMs - 5.0) {
      // Restarted before the call, so the time the function takes counts towards the next
      // interval, and a function that throws still waits its turn. Missed intervals are not made
      // up for.
      timer.mStartMs = now;
      // The copy keeps the notifier alive if its own function removes the timer, since that erases
      // the element `timer` refers to.
      const TPtr<TScriptingNotifier> notifier = timer.mpNotifier;
      notifier->Invoke();
    }
  }
}

bool TLuaScriptingTool::HasIdleObservers() const { return mAppIdle.HasObservers(); }

// ---- calls of menu entries, key bindings and import hooks

void TLuaScriptingTool::NameUndoStep(const TString& name) {
  if (TDocumentRoot* document = ScriptingToolHostDocument()) {
    // The step is named after the part behind the separator: "Tools:Clean" gives "Clean". A name
    // without ':' is used whole, and so is one ending in ':', as nothing would be left of it.
    const int colon = name.FindChar(u':', name.Length(), true);
    const TString step =
        colon == -1 || colon + 1 == name.Length() ? name : name.SubString(colon + 1);
    document->SetUndoActionName(step, false, 0.0f);
  }
}

template <typename TCall>
bool TLuaScriptingTool::CallContained(const char16_t* failure, TCall call) {
  // Keeps the tool, its engine and its strings valid until the error box has been filled, whatever
  // the called script releases.
  const TPtr<TLuaScriptingTool> self(this);
  // The joined format takes three arguments in this order: bundle path, author, error. `failure`
  // must therefore contain exactly one %s.
  const TString text =
      TString(failure) + TString(u"\n\nPlease contact the author (%s) for assistance...\n\n%s");
  try {
    // Opened inside the outer try, so that a TReadableException thrown while the scope is being
    // set up is reported as well. The handler for Lua errors sits inside the scope and still runs
    // within it.
    TScriptingEngineCallScope scope(mpEngine.Get());
    try {
      call();
      return true;
    } catch (const TLuaCallError& error) {
      // Needed even when listeners exist and no box is shown, because it takes the message off the
      // failing Lua state.
      TScriptingEngine::TakeErrorMessage(error.State());
      if (!HasScriptingErrorListeners()) {
        ShowErrorMessage(TString::Format(text, mBundlePath, mAuthor, mpEngine->LastError()),
                         ToolErrorCaption());
      }
    }
  } catch (const TReadableException& exception) {
    ShowErrorMessage(TString::Format(text, mBundlePath, mAuthor, exception.Message()),
                     ToolErrorCaption());
  }
  // Reached after a reported failure only. Exceptions of other types are not caught here and pass
  // on to the caller.
  return false;
}

namespace {

// A boolean is its value, a number true unless it is 0 as an integer,
// nil (or no result) false, anything else true.
bool LuaTruth(const TLuaObject& value) {
  switch (value.Type()) {
    case LUA_TNONE:
    case LUA_TNIL: return false;
    case LUA_TBOOLEAN:
    case LUA_TNUMBER: {
      // Converting to an integer cuts off the fraction, so 0.5 counts as false while 1 and 2.5
      // count as true.
      value.Push();
      const bool truth = value.Type() == LUA_TBOOLEAN
                             ? lua_toboolean(value.State(), -1) != 0
                             : static_cast<int64_t>(lua_tonumber(value.State(), -1)) != 0;
      lua_pop(value.State(), 1);
      return truth;
    }
    default: return true;
  }
}

}  // namespace

// `function` selects the field to ask, mActive or mSelected, and `without` is the answer for a bad
// index or an entry lacking that function.
bool TLuaScriptingTool::AskMenuEntry(int index,
                                     TLuaObject TElement<TScriptingTool::TMenuEntry>::*function,
                                     bool without) {
  if (index < 0 || index >= int(mMenuEntries.size()) ||
      !(mMenuEntries[size_t(index)].*function).IsValid()) {
    return without;
  }
  // A copy, as the script may add or remove entries during the call. It also identifies the failed
  // function afterwards, when the index may belong to another entry.
  const TLuaObject ask = mMenuEntries[size_t(index)].*function;
  bool answer = true;
  const bool ran =
      CallContained(u"'%s' failed to execute.", [&] { answer = LuaTruth(ask.Call()); });
  if (!ran) {
    // Dropped, so that the box shows once; the list may have changed.
    for (auto& element : mMenuEntries) {
      // Compares the functions and not the indices, so entries that share the failed function lose
      // it too. From then on they get the `without` answer.
      if ((element.*function).RawEquals(ask)) {
        (element.*function).Reset();
      }
    }
    return true;
  }
  return answer;
}

bool TLuaScriptingTool::IsMenuEntryActive(int index) {
  return AskMenuEntry(index, &TElement<TScriptingTool::TMenuEntry>::mActive, true);
}

bool TLuaScriptingTool::IsMenuEntrySelected(int index) {
  return AskMenuEntry(index, &TElement<TScriptingTool::TMenuEntry>::mSelected, false);
}

void TLuaScriptingTool::InvokeMenuEntry(int index) {
  if (index < 0 || index >= int(mMenuEntries.size()) ||
      !mMenuEntries[size_t(index)].mInvoke.IsValid()) {
    return;
  }
  // Function and name are both copied before the call, since the entry can remove itself while it
  // runs. The same holds for key bindings and import hooks below.
  const TLuaObject function = mMenuEntries[size_t(index)].mInvoke;
  const TString name = mMenuEntries[size_t(index)].mpRecord->NormalizedName();
  CallContained(u"'%s' failed to execute in one of its menu entry functions.", [&] {
    // The undo step is named before the script runs, so the document changes it makes fall under
    // that name.
    NameUndoStep(name);
    function.Call();
  });
}

void TLuaScriptingTool::InvokeKeyBinding(int index, bool repeated) {
  if (index < 0 || index >= int(mKeyBindings.size()) ||
      !mKeyBindings[size_t(index)].mInvoke.IsValid()) {
    return;
  }
  const TLuaObject function = mKeyBindings[size_t(index)].mInvoke;
  const TString name = mKeyBindings[size_t(index)].mpRecord->Name();
  CallContained(u"'%s' failed to execute in one of its key binding functions.", [&] {
    NameUndoStep(name);
    lua_State* state = mpEngine->LuaState();
    // The function receives one boolean argument, true for a repeated key. The handle takes over
    // the value, so the stack is level again before the call.
    lua_pushboolean(state, repeated ? 1 : 0);
    const TLuaObject argument(state, -1);
    lua_pop(state, 1);
    function.Call(&argument, 1);
  });
}

bool TLuaScriptingTool::InvokeFileImportHook(int index, const TString& path) {
  if (index < 0 || index >= int(mFileImportHooks.size()) ||
      !mFileImportHooks[size_t(index)].mInvoke.IsValid()) {
    return false;
  }
  const TLuaObject function = mFileImportHooks[size_t(index)].mInvoke;
  const TString category = mFileImportHooks[size_t(index)].mpRecord->Category();
  // Stays false if the call fails, so a hook that raises an error counts as not having handled the
  // file.
  bool handled = false;
  CallContained(u"'%s' failed to execute in one of its file import hooks.", [&] {
    NameUndoStep(TString::Format(TString(u"Import %s"), category));
    lua_State* state = mpEngine->LuaState();
    TLuaConverter<TString>::Push(state, path);
    const TLuaObject argument(state, -1);
    lua_pop(state, 1);
    const TLuaObject result = function.Call(&argument, 1);
    // Stricter than LuaTruth: a hook that returns 1 or a string hasn't claimed the file, only the
    // boolean true does.
    if (result.Type() == LUA_TBOOLEAN) {
      result.Push();
      handled = lua_toboolean(state, -1) != 0;
      lua_pop(state, 1);
    }
  });
  return handled;
}

// ---- MIDI mappings

bool TLuaScriptingTool::IsMidiMappingEnabled(int index) const {
  // The record of a failed mapping stays in the list with its function reset, so this turns false
  // while the indices of the other mappings don't move.
  return index >= 0 && index < int(mMidiMappings.size()) &&
         mMidiMappings[size_t(index)].mInvoke.IsValid();
}

void TLuaScriptingTool::InvokeMidiMapping(int index, const TMidiActionMessage& message) {
  if (!IsMidiMappingEnabled(index)) {
    return;
  }
  // Doesn't go through CallContained, because a Lua error here must also reset the mapping, but it
  // needs the same hold on the tool during the call.
  const TPtr<TLuaScriptingTool> self(this);
  try {
    NameUndoStep(mMidiMappings[size_t(index)].mpRecord->Name());
    TScriptingEngineCallScope call(mpEngine.Get());
    lua_State* state = mpEngine->LuaState();
    // Pushed by value, so a script that stores the message keeps its own copy after the native one
    // is gone.
    PushLuaValue(state, message);
    const TLuaObject argument(state, -1);
    lua_pop(state, 1);
    // A copy: the list may change during the call.
    const TLuaObject function = mMidiMappings[size_t(index)].mInvoke;
    try {
      function.Call(&argument, 1);
    } catch (const TLuaCallError& failure) {
      // The function may have shortened the list before it failed, so the index has to be tested
      // again.
      if (size_t(index) < mMidiMappings.size()) {
        mMidiMappings[size_t(index)].mInvoke.Reset();
      }
      TScriptingEngine::TakeErrorMessage(failure.State());
      if (!HasScriptingErrorListeners()) {
        ShowErrorMessage(
            TString::Format(TString(u"'%s' failed to execute in one of its midi mapping functions. "
                                    u"The MIDI mapping will be disabled to prevent further "
                                    u"errors.\n\nPlease contact the author (%s) for "
                                    u"assistance...\n\n%s"),
                            mBundlePath, mAuthor, mpEngine->LastError()),
            ToolErrorCaption());
      }
    }
  } catch (const TReadableException& exception) {
    ShowErrorMessage(TString::Format(TString(u"'%s' failed to execute in one of its midi mapping "
                                             u"functions.\n\nPlease contact the author (%s) for "
                                             u"assistance...\n\n%s"),
                                     mBundlePath, mAuthor, exception.Message()),
                     ToolErrorCaption());
  }
}

}  // namespace velmora
