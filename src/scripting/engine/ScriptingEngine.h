#pragma once

#include <lua.hpp>

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/ThreadRole.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

// The Lua interpreter of one script owner (a tool, a script device, the
// mapping scripts, the formula device), with a replaced print, the script
// library folders on the package paths, an optional strict mode for
// globals, a watchdog for scripts that block the GUI thread and a time
// limit per call. Script output and errors reach the listeners on the GUI
// thread; errors are also logged under "ScriptingEngine". The JIT is off,
// so the count hook sees every instruction.
class TScriptingEngine : public TReferenceCountable, public TWeakReferenceable {
 public:
  // The memory the interpreter takes; null function: the heap.
  struct TAllocator {
    lua_Alloc mpFunction = nullptr;
    void* mpContext = nullptr;
  };
  // Milliseconds of a monotonic clock.
  using TClock = uint64_t (*)();

  // Throws TReadableException when no interpreter can be made.
  TScriptingEngine();
  explicit TScriptingEngine(const TAllocator& allocator);
  ~TScriptingEngine() override;

  bool DeleteInGuiThread() const override { return true; }
  bool ReadyToBeDeleted() override { return true; }

  lua_State* LuaState() const { return mpState; }

  void SetAuthor(const TString& author) { mAuthor = author; }
  const TString& Author() const { return mAuthor; }
  TString LastError() const { return mLastError; }
  const TString& LastOutput() const { return mLastOutput; }
  // Of the last ExecuteScript; empty until then.
  const TString& ScriptPath() const { return mScriptPath; }
  int32_t CallDepth() const { return mCallDepth; }

  // Bracket every call into the engine's scripts, from any thread. Calls
  // of the GUI role switch into the script's folder and are watched.
  void EnterCall();
  void LeaveCall();

  // Run a Lua text or file; `output` gets the last output and `error` the
  // last error in every case. False on failure, which is also reported.
  bool ProtectedCall(const TString& code, TString& output, TString& error);
  bool ExecuteScript(const TString& path, TString& output, TString& error);

  // Makes reads and writes of undeclared globals inside functions errors;
  // runs once, before the owner's first script.
  void ApplyStrictMode();

  // Each outermost call, in any role, ends with an error once it ran
  // longer than this (0, the default: no limit).
  void SetCallTimeLimit(uint32_t milliseconds) { mCallTimeLimitMs = milliseconds; }
  uint32_t CallTimeLimit() const { return mCallTimeLimitMs; }
  // The clock of the watchdog and the time limit (default: the monotonic
  // millisecond clock).
  void SetClock(TClock clock);
  TClock Clock() const { return mpClock; }

  // The engine registered in the state, or null.
  static TScriptingEngine* FromLuaState(lua_State* state);
  // Pops the error message after a failed call, stores it as the engine's
  // last error and forwards it.
  static void TakeErrorMessage(lua_State* state);

  // The number of engines made in this process.
  static int64_t CreatedCount();

 private:
  friend struct TScriptingEngineHooks;

  bool RunChunk(const TString& code, bool isFile, TString& output, TString& error);
  void OnCountHook(lua_State* state);
  void InstallCountHook();
  void ExtendPackagePaths();

  lua_State* mpState = nullptr;
  TString mLastOutput;
  TString mLastError;
  bool mStrictModeApplied = false;
  TString mScriptPath;
  TString mAuthor;
  int32_t mCallDepth = 0;
  uint64_t mWatchdogStart = 0;
  TString mSavedWorkingFolder;
  TThreadRole mCallerRole = kThreadRoleNone;
  TClock mpClock;
  uint32_t mCallTimeLimitMs = 0;
  uint64_t mCallStart = 0;
};

// Holds the engine and brackets a call into it for the scope's lifetime.
class TScriptingEngineCallScope {
 public:
  explicit TScriptingEngineCallScope(TScriptingEngine* engine);
  ~TScriptingEngineCallScope();
  TScriptingEngineCallScope(const TScriptingEngineCallScope&) = delete;
  TScriptingEngineCallScope& operator=(const TScriptingEngineCallScope&) = delete;

 private:
  TPtr<TScriptingEngine> mEngine;
};

// Adds the script library folders to the state's package paths: the user's
// before the resource one, both after the interpreter's defaults.
void ExtendLuaPackagePaths(lua_State* state, const TString& userFolder,
                           const TString& resourceFolder);

// The engine's script path, author and last error for messages, with
// "[Unknown Script]", "[Unknown Author]" and "[Unknown Error]" in place of
// what is missing; each output may be null. Answers the engine or null.
TScriptingEngine* GetScriptingEngineInfo(lua_State* state, TString* name, TString* author,
                                         TString* error);

// Listeners of script output and errors, called on the GUI thread.
using TScriptingEngineListener = void (*)(void* context, const TString& text);
void AddScriptingEngineOutputListener(TScriptingEngineListener listener, void* context);
void RemoveScriptingEngineOutputListener(TScriptingEngineListener listener, void* context);
void AddScriptingEngineErrorListener(TScriptingEngineListener listener, void* context);
void RemoveScriptingEngineErrorListener(TScriptingEngineListener listener, void* context);
bool HasScriptingErrorListeners();

// Deliver a text to the listeners on the GUI thread: at once there, as a
// command from any other thread. Errors are logged too.
void ForwardScriptingEngineOutput(const TString& text);
void ForwardScriptingEngineError(const TString& text);

// The scripting API version the product's table in a fresh engine states,
// found once per process; -1 when there is none.
double ScriptingApiVersion();
// Sets the cached version (-2: find it again).
void SetScriptingApiVersionCache(double version);

}  // namespace velmora
