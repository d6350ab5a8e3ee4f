/*
 * Owns a Lua interpreter and runs scripts in it, with time limits, captured output and error
 * reports. The constructor stores a pointer to the engine in the Lua registry, where the panic,
 * print and count hook callbacks find it again. EnterCall and LeaveCall bracket each run and must
 * pair up: they switch the working folder, install and remove the count hook and reset the last
 * output and error. Printed text and errors go to global listener lists; text from other threads
 * is posted to the GUI thread when a thread communicator exists.
 */
#include "scripting/engine/ScriptingEngine.h"

#include <luajit.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/Timers.h"
#include "scripting/engine/LuaBinding.h"
#include "scripting/engine/LuaJitLibrary.h"
#include "scripting/engine/LuaObject.h"
#include "scripting/engine/ScriptingEngineClient.h"

namespace velmora {

namespace {

constexpr char kEngineRegistryKey[] = "__scripting_engine";
// Lua instructions between two hook calls. A smaller count notices an endless loop sooner but
// reads the clock more often.
constexpr int kCountHookInstructions = 2000;
// How long a script may keep the GUI thread busy before the user is asked, counted afresh after
// each answer to go on.
constexpr uint64_t kWatchdogPeriodMs = 10000;

std::atomic<int64_t> gCreatedEngineCount{0};
// -2 means not looked up yet, -1 looked up without finding a version.
double gScriptingApiVersion = -2;

// Function and context together identify a listener, so one function can be registered for several
// contexts and removed for each separately.
struct TScriptingListener {
  TScriptingEngineListener mpFunction;
  void* mpContext;
  bool operator==(const TScriptingListener& other) const {
    return mpFunction == other.mpFunction && mpContext == other.mpContext;
  }
};
std::vector<TScriptingListener> gOutputListeners;
std::vector<TScriptingListener> gErrorListeners;

TThreadRole CallingRole() {
  TThreadManager* threads = TThreadManager::Instance();
  // Without a thread manager no thread counts as the GUI thread.
  return threads ? threads->CurrentRole() : kThreadRoleNone;
}

TString FromUtf8(const char* text, size_t length) {
  // The std::string adds the terminating zero that FromMultiByte needs, as it is given no length.
  // A null text becomes an empty string.
  std::string bytes(text ? text : "", text ? length : 0);
  TString result;
  result.FromMultiByte(bytes.c_str(), kStringEncodingUtf8);
  return result;
}

// Pops the error message on top of the stack; the fallback stands in for
// a missing or empty one.
TString PopLuaErrorText(lua_State* state, const char16_t* fallback) {
  size_t length = 0;
  // Null for a value that is neither string nor number, such as an error table; the message is
  // then empty and the fallback is returned. The text is copied before the pop, since Lua may free
  // the string afterwards.
  const char* text = lua_tolstring(state, -1, &length);
  TString message = FromUtf8(text, length);
  lua_pop(state, 1);
  return message.IsEmpty() ? TString(fallback) : message;
}

// Makes undeclared globals errors inside functions. Keeps its own
// references to what it calls, so that scripts replacing those globals
// don't break it.
constexpr char kStrictModeCode[] = R"lua(
local getinfo, error, rawget, rawset, tostring, select = debug.getinfo, error, rawget, rawset, tostring, select
local mt = getmetatable(_G)
if mt == nil then
  mt = {}
  setmetatable(_G, mt)
end
_STRICT = true
mt.__declared = {}
local declared = mt.__declared
mt.__newindex = function(t, n, v)
  if rawget(_G, "_STRICT") == true and n ~= nil and not declared[n] then
    local info = getinfo(2, "S")
    local w = info and info.what or "C"
    if w ~= "main" and w ~= "C" then
      error("assign to undeclared variable '" .. tostring(n) .. "'", 2)
    end
    declared[n] = true
  end
  rawset(t, n, v)
end
mt.__index = function(t, n)
  if rawget(_G, "_STRICT") == true and n ~= nil and not declared[n] then
    local info = getinfo(2, "S")
    if info and info.what ~= "C" then
      error("variable '" .. tostring(n) .. "' is not declared", 2)
    end
  end
  return rawget(t, n)
end
function global(...)
  for i = 1, select("#", ...) do
    declared[select(i, ...)] = true
  end
end
)lua";

// Lua asks for a release with size 0. For a null block realloc acts like malloc, so the one call
// below serves both new and resized blocks.
void* HeapLuaAllocator(void*, void* block, size_t, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

uint64_t DefaultScriptingClock() { return MillisecondClock(); }

// Loads the file at the given path, whatever the working folder, as a chunk
// named after the file so that messages name the script. A first line
// starting with '#' becomes a comment, keeping the line numbers.
int LoadLuaScriptFile(lua_State* state, const TString& path) {
  TFile file(path);
  if (!file.Open(TFile::kRead)) {
    const std::string message = std::string("cannot open ") + path.CString(kStringEncodingUtf8);
    // Leaves a message and a non-zero status, as a failed luaL_loadbuffer does, so RunChunk treats
    // both failures alike.
    lua_pushstring(state, message.c_str());
    return LUA_ERRFILE;
  }
  std::string bytes(size_t(file.Size()), '\0');
  int64_t count = int64_t(bytes.size());
  if (count > 0 && !file.Read(bytes.data(), count)) {
    count = 0;
  }
  bytes.resize(size_t(count));
  file.Close();
  if (!bytes.empty() && bytes[0] == '#') {
    bytes.replace(0, std::min(bytes.find('\n'), bytes.size()), "--");
  }
  // The "@" tells Lua that the chunk name is a file name, so messages start like "main.lua:3:".
  const std::string name = std::string("@") + ExtractFileName(path).CString(kStringEncodingUtf8);
  return luaL_loadbuffer(state, bytes.data(), bytes.size(), name.c_str());
}

}  // namespace

// The C functions the interpreter calls back into.
struct TScriptingEngineHooks {
  static int Panic(lua_State* state) {
    const TString message = PopLuaErrorText(state, u"An unknown LUA interpreter error occurred!");
    if (TScriptingEngine* engine = TScriptingEngine::FromLuaState(state)) {
      engine->mLastError = message;
    }
    // Lua ends the process when a panic function returns. The throw leaves through the native
    // caller instead; during a run the catch blocks of RunChunk receive it.
    throw TReadableException(message);
  }

  // Takes the place of Lua's print. It joins the arguments with tabs as print does, but keeps the
  // line in the engine and forwards it to the listeners instead of writing to the standard output.
  static int Print(lua_State* state) {
    const int count = lua_gettop(state);
    std::string line;
    for (int i = 1; i <= count; ++i) {
      if (i > 1) {
        line += '\t';
      }
      // Looked up again for each argument, so a tostring that the script has replaced is the one
      // used.
      lua_getglobal(state, "tostring");
      lua_pushvalue(state, i);
      if (lua_pcall(state, 1, 1, 0) != 0) {
        std::string className;
        bool isClass = false;
        // When tostring raises an error, a bound class or object still gets a text made of its
        // address and class name. For other values the error goes on to the script.
        if (LuaBoundClassName(state, i, className, isClass)) {
          char address[64];
          // Sixteen hex digits after the "0x": glibc's %p would add a
          // second "0x" and print "(nil)" for the class.
          const void* instance = isClass ? nullptr : lua_touserdata(state, i);
          snprintf(address, sizeof(address), "userdata: 0x%016" PRIXPTR,
                   reinterpret_cast<uintptr_t>(instance));
          line += std::string(address) + " (" + className + (isClass ? " class)" : " object)");
          lua_pop(state, 1);
          continue;
        }
        if (!lua_isstring(state, -1)) {
          lua_pushstring(state, "'tostring' unknown error in 'print'");
        }
        return lua_error(state);
      }
      if (!lua_isstring(state, -1)) {
        return luaL_error(state, "'tostring' must return a string to 'print'");
      }
      size_t length = 0;
      const char* text = lua_tolstring(state, -1, &length);
      line.append(text, length);
      lua_pop(state, 1);
    }
    lua_settop(state, count);
    const TString output = FromUtf8(line.data(), line.size());
    if (TScriptingEngine* engine = TScriptingEngine::FromLuaState(state)) {
      engine->mLastOutput = output;
    }
    // An empty line, as from print() without arguments, is kept as the last output but not
    // forwarded.
    if (!output.IsEmpty()) {
      ForwardScriptingEngineOutput(output);
    }
    return 0;
  }

  static void CountHook(lua_State* state, lua_Debug*) {
    // Lua gives a hook no context pointer, so the engine is looked up through the state.
    if (TScriptingEngine* engine = TScriptingEngine::FromLuaState(state)) {
      engine->OnCountHook(state);
    }
  }
};

TScriptingEngine::TScriptingEngine() : TScriptingEngine(TAllocator()) {}

TScriptingEngine::TScriptingEngine(const TAllocator& allocator) : mpClock(&DefaultScriptingClock) {
  mWatchdogStart = mpClock();
  // Has to come before the first Lua call, since the forwarded functions go through null pointers
  // when the library is not loaded.
  if (!LuaJitIsLoaded()) {
    throw TReadableException(TString(u"Scripting is not available: ") + LuaJitLoadError());
  }
  mpState = allocator.mpFunction ? lua_newstate(allocator.mpFunction, allocator.mpContext)
                                 : lua_newstate(&HeapLuaAllocator, nullptr);
  if (!mpState) {
    throw TReadableException(ExpandProductMacros(TString(
        u"Failed to create a new Lua interpreter. Probably you are running out of memory?")));
  }
  ++gCreatedEngineCount;
  SetLuaMainThread(mpState);
  // The userdata holds just a pointer to the engine. Lua frees that small block when the state is
  // closed; the engine itself is not Lua's to free.
  auto** slot =
      static_cast<TScriptingEngine**>(lua_newuserdata(mpState, sizeof(TScriptingEngine*)));
  *slot = this;
  lua_pushstring(mpState, kEngineRegistryKey);
  // lua_rawset expects the key below the value, but the userdata was pushed first, so the key is
  // moved under it.
  lua_insert(mpState, -2);
  lua_rawset(mpState, LUA_REGISTRYINDEX);
  lua_atpanic(mpState, &TScriptingEngineHooks::Panic);

  // No bit, jit or ffi library: scripts get the classic set only.
  const lua_CFunction libraries[] = {luaopen_base, luaopen_package, luaopen_table, luaopen_io,
                                     luaopen_os,   luaopen_string,  luaopen_math,  luaopen_debug};
  for (lua_CFunction open : libraries) {
    lua_pushcfunction(mpState, open);
    // Lua 5.1 wants its library openers called through Lua, not directly as C functions.
    lua_call(mpState, 0, 0);
  }
  lua_settop(mpState, 0);
  // Done before a script can run, so the function kept is the one the debug library installed.
  KeepLuaTraceback(mpState);
  // Compiled traces run no count hooks: without the interpreter the
  // watchdog and the time limit could never stop a loop.
  luaJIT_setmode(mpState, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  // Must follow the opening of the base library, which would overwrite this print with its own.
  lua_register(mpState, "print", &TScriptingEngineHooks::Print);
  ExtendPackagePaths();
}

TScriptingEngine::~TScriptingEngine() {
  if (mpState) {
    // Comes before lua_close, because a client that used the interpreter after it would touch
    // freed memory.
    ReleaseScriptingEngineClients(this);
    lua_close(mpState);
    mpState = nullptr;
  }
}

void TScriptingEngine::SetClock(TClock clock) {
  mpClock = clock ? clock : &DefaultScriptingClock;
  // Times from two clocks cannot be compared, so the watchdog period starts again on the new one.
  mWatchdogStart = mpClock();
}

// Works with a coroutine's state too, since the threads of an interpreter share one registry.
// Returns null for a state that no engine has set up.
TScriptingEngine* TScriptingEngine::FromLuaState(lua_State* state) {
  if (!state) {
    return nullptr;
  }
  lua_pushstring(state, kEngineRegistryKey);
  lua_rawget(state, LUA_REGISTRYINDEX);
  TScriptingEngine* engine = nullptr;
  if (lua_type(state, -1) == LUA_TUSERDATA) {
    engine = *static_cast<TScriptingEngine**>(lua_touserdata(state, -1));
  }
  lua_pop(state, 1);
  return engine;
}

// Expects the message of a failed call on top of the stack and pops it. The error is forwarded
// even when the state belongs to no engine.
void TScriptingEngine::TakeErrorMessage(lua_State* state) {
  const TString message = PopLuaErrorText(state, u"Unknown Lua interpreter error occurred!");
  if (TScriptingEngine* engine = FromLuaState(state)) {
    engine->mLastError = message;
  }
  ForwardScriptingEngineError(message);
}

int64_t TScriptingEngine::CreatedCount() { return gCreatedEngineCount.load(); }

void TScriptingEngine::EnterCall() {
  mCallerRole = CallingRole();
  ++mCallDepth;
  if (mCallDepth == 1) {
    // Only the outermost call sets the start, so nested calls share its time limit and cannot
    // renew it.
    mCallStart = mpClock();
  }
  if (mCallerRole == kThreadRoleGui) {
    // The working folder belongs to the whole process, so only calls on the GUI thread change it.
    // The check for an empty saved folder keeps a nested call from saving the script's folder as
    // the one to return to.
    if (mSavedWorkingFolder.IsEmpty() && !mScriptPath.IsEmpty()) {
      mSavedWorkingFolder = TDirectory::Current().Path();
      ExtractDirectory(mScriptPath).MakeCurrent();
    }
    if (mCallDepth == 1) {
      mWatchdogStart = mpClock();
    }
  }
  // A call off the GUI thread without a time limit gets no hook, since OnCountHook would have
  // nothing to check.
  if (mCallDepth == 1 && (mCallerRole == kThreadRoleGui || mCallTimeLimitMs > 0)) {
    InstallCountHook();
  }
  // Nested calls clear these as well, so they belong to the call entered last.
  mLastOutput.Clear();
  mLastError.Clear();
}

void TScriptingEngine::LeaveCall() {
  // Inner calls only lower the depth; the folder and the hook stay until the outermost call ends.
  if (--mCallDepth != 0) {
    return;
  }
  if (mCallerRole == kThreadRoleGui && !mSavedWorkingFolder.IsEmpty()) {
    TDirectory(mSavedWorkingFolder).MakeCurrent();
    mSavedWorkingFolder.Clear();
  }
  // A script can install a hook of its own through debug.sethook; that one is left in place.
  if (lua_gethook(mpState) == &TScriptingEngineHooks::CountHook) {
    lua_sethook(mpState, nullptr, 0, 0);
  }
  mCallerRole = kThreadRoleNone;
}

void TScriptingEngine::InstallCountHook() {
  lua_sethook(mpState, &TScriptingEngineHooks::CountHook, LUA_MASKCOUNT, kCountHookInstructions);
}

void TScriptingEngine::OnCountHook(lua_State* state) {
  const uint64_t now = mpClock();
  // The limit itself is still allowed: with a start of 1000 and a limit of 500, the script goes on
  // at 1500 and is stopped at 1501.
  if (mCallTimeLimitMs > 0 && now - mCallStart > mCallTimeLimitMs) {
    luaL_error(state, "Script execution took longer than %d ms and was stopped.",
               int(mCallTimeLimitMs));
    return;
  }
  // Outside the GUI thread nobody is asked; there only the time limit above stops a script.
  if (mCallerRole != kThreadRoleGui || now - mWatchdogStart <= kWatchdogPeriodMs) {
    return;
  }
  int answer = 0;
  {
    // The inner block ends the life of this string before luaL_error below, which leaves the
    // function without returning and might skip its destructor.
    const TString script = mScriptPath.IsEmpty() ? TString(u"[Unknown Script]") : mScriptPath;
    answer = AskYesNo(
        TString::Format(
            TString(u"'%s' may be busy or may have stopped responding.\n\nYou can stop the "
                    u"script now, in order to avoid freezing the whole program or continue "
                    u"waiting for it to complete.\n\nTerminate Script?"),
            script),
        ExpandProductMacros(TString(u"Script not responding")));
  }
  if (answer == 1) {
    luaL_error(state, "Script execution terminated by user.");
    return;
  }
  // Taken after the dialog has closed, so the time spent waiting for the answer does not count
  // towards the next period.
  mWatchdogStart = mpClock();
}

bool TScriptingEngine::ProtectedCall(const TString& code, TString& output, TString& error) {
  return RunChunk(code, false, output, error);
}

bool TScriptingEngine::ExecuteScript(const TString& path, TString& output, TString& error) {
  mScriptPath = path;
  // Holds a reference during the run, so a script that leads to the engine's last other reference
  // being dropped does not destroy it midway.
  const TPtr<TScriptingEngine> holder(this);
  return RunChunk(path, true, output, error);
}

// Compiles and runs a file or a piece of code. Errors from Lua and C++ exceptions alike end up in
// mLastError, and both outcomes pass the same cleanup at the end, so the stack level is restored
// and EnterCall gets its LeaveCall.
bool TScriptingEngine::RunChunk(const TString& code, bool isFile, TString& output, TString& error) {
  EnterCall();
  const int top = lua_gettop(mpState);
  bool success = false;
  try {
    // Pushed first, so it lies at top + 1 below the chunk; lua_pcall is given that index.
    lua_pushcfunction(mpState, &LuaTracebackHandler);
    int status = 0;
    if (isFile) {
      status = LoadLuaScriptFile(mpState, code);
    } else {
      const char* text = code.CString(kStringEncodingUtf8);
      // The code also serves as its own chunk name, so messages quote its beginning.
      status = luaL_loadbuffer(mpState, text, std::char_traits<char>::length(text), text);
    }
    // A chunk that failed to load is not called. Its message lies on top of the stack just as a
    // run-time error's would, so one branch below handles both.
    if (status == 0) {
      status = lua_pcall(mpState, 0, LUA_MULTRET, top + 1);
    }
    if (status == 0) {
      success = true;
    } else {
      mLastError =
          PopLuaErrorText(mpState, isFile ? u"Unknown Lua interpreter script error occurred!"
                                          : u"Unknown Lua interpreter error occurred!");
    }
  } catch (const TReadableException& exception) {
    mLastError = exception.Message();
  } catch (const std::exception& exception) {
    mLastError.FromMultiByte(exception.what(), kStringEncodingSystem);
  } catch (...) {
    // A Lua error raised outside any protected call (out of memory while
    // setting up) leaves its message on the stack.
    const char16_t* const kUnknown = u"Unknown Lua interpreter error occurred!";
    mLastError = lua_type(mpState, -1) == LUA_TSTRING ? PopLuaErrorText(mpState, kUnknown)
                                                      : TString(kUnknown);
  }
  // Drops the handler along with the chunk's results or whatever an exception left behind.
  lua_settop(mpState, top);
  // Copied out before the error is forwarded, because a listener that runs more code in this
  // engine would clear both members.
  output = mLastOutput;
  error = mLastError;
  if (!success) {
    ForwardScriptingEngineError(mLastError);
  }
  LeaveCall();
  return success;
}

void TScriptingEngine::ApplyStrictMode() {
  if (mStrictModeApplied) {
    return;
  }
  // Set before the run, so the code is installed at most once; a second pass would wrap the
  // globals with a fresh list of declared names.
  mStrictModeApplied = true;
  TString output;
  TString error;
  ProtectedCall(TString(kStrictModeCode), output, error);
}

void TScriptingEngine::ExtendPackagePaths() {
  TDirectory user = TDirectory::UserPreferences();
  user.Descend(TString(u"Scripts")).Descend(TString(u"Libraries"));
  TDirectory resources = TDirectory::Resources();
  resources.Descend(TString(u"Scripts")).Descend(TString(u"Libraries"));
  ExtendLuaPackagePaths(mpState, user.Path(), resources.Path());
}

// ---- package paths

namespace {

// A folder on package.path takes ";" as the end of an entry and "?" as the
// module name, so folders holding either are searched by this loader
// instead, listed in its upvalue in search order.
int LuaSearchUnusualFolders(lua_State* state) {
  // A loader for require: it answers the compiled chunk when a folder holds the module, else the
  // list of files tried, which require adds to its "not found" message.
  const std::string module = luaL_checkstring(state, 1);
  std::string relative = module;
  // Dots separate folders, so "gui.knob" is looked for as "gui/knob.lua" below each folder.
  std::replace(relative.begin(), relative.end(), '.', '/');
  std::string tried;
  const int folders = int(lua_objlen(state, lua_upvalueindex(1)));
  for (int i = 1; i <= folders; ++i) {
    lua_rawgeti(state, lua_upvalueindex(1), i);
    const std::string file = std::string(lua_tostring(state, -1)) + relative + ".lua";
    lua_pop(state, 1);
    // The probe tells a missing file from a broken one: a missing file moves the search to the
    // next folder, while one that does not compile ends it with an error.
    if (FILE* probe = fopen(file.c_str(), "rb")) {
      fclose(probe);
      if (luaL_loadfile(state, file.c_str()) != 0) {
        return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", module.c_str(),
                          file.c_str(), lua_tostring(state, -1));
      }
      return 1;
    }
    tried += "\n\tno file '" + file + "'";
  }
  lua_pushstring(state, tried.c_str());
  return 1;
}

bool CanBeOnPackagePath(const std::string& folder) {
  return folder.find(';') == std::string::npos && folder.find('?') == std::string::npos;
}

// Adds behind the existing entries, so these are searched first: "./?.lua" with the entry
// "/x/?.lua" becomes "./?.lua;/x/?.lua".
void AppendToPackageField(lua_State* state, const char* field, const std::string& entry) {
  lua_getglobal(state, "package");
  lua_getfield(state, -1, field);
  lua_pushstring(
      state,
      (std::string(lua_tostring(state, -1) ? lua_tostring(state, -1) : "") + ";" + entry).c_str());
  // Index -3 is the package table, with the old value and the new string above it. The call pops
  // the string, which leaves two values for the pop below.
  lua_setfield(state, -3, field);
  lua_pop(state, 2);
}

}  // namespace

void ExtendLuaPackagePaths(lua_State* state, const TString& userFolder,
                           const TString& resourceFolder) {
  // Set through the API, never through script text, so that no folder name
  // can change the code that runs.
  std::vector<std::string> unusual;
  // The user's folder comes first, so when both are on package.path its modules win over resource
  // modules of the same name.
  for (const TString* folder : {&userFolder, &resourceFolder}) {
    std::string path = folder->CString(kStringEncodingUtf8);
    if (!path.empty() && path.back() != '/') {
      path += '/';
    }
    if (CanBeOnPackagePath(path)) {
      AppendToPackageField(state, "path", path + "?.lua");
      AppendToPackageField(state, "cpath", path + "?.so");
    } else {
      unusual.push_back(path);
    }
  }
  if (unusual.empty()) {
    return;
  }
  lua_getglobal(state, "package");
  lua_getfield(state, -1, "loaders");
  // Right after the loader of package.path: before any native loader.
  const int count = int(lua_objlen(state, -1));
  // Moves from the end so that no loader is overwritten: of four loaders, the fourth goes to slot
  // 5 and the third to slot 4, which frees slot 3.
  for (int i = count; i >= 3; --i) {
    lua_rawgeti(state, -1, i);
    lua_rawseti(state, -2, i + 1);
  }
  lua_newtable(state);
  for (size_t i = 0; i < unusual.size(); ++i) {
    lua_pushstring(state, unusual[i].c_str());
    lua_rawseti(state, -2, int(i + 1));
  }
  // Pops the table of folders and binds it to the function as upvalue 1, where
  // LuaSearchUnusualFolders reads it.
  lua_pushcclosure(state, &LuaSearchUnusualFolders, 1);
  lua_rawseti(state, -2, 3);
  lua_pop(state, 2);
}

// ---- call scope

TScriptingEngineCallScope::TScriptingEngineCallScope(TScriptingEngine* engine) : mEngine(engine) {
  // A null engine is allowed and makes the scope do nothing at either end.
  if (mEngine) {
    mEngine->EnterCall();
  }
}

TScriptingEngineCallScope::~TScriptingEngineCallScope() {
  if (mEngine) {
    mEngine->LeaveCall();
  }
}

// ---- engine information, listeners and forwarding

TScriptingEngine* GetScriptingEngineInfo(lua_State* state, TString* name, TString* author,
                                         TString* error) {
  // Each output may be null when it is not wanted. The others get a bracketed placeholder where
  // there is no engine, so callers can show the texts without a check of their own.
  TScriptingEngine* engine = TScriptingEngine::FromLuaState(state);
  if (name) {
    *name = engine && !engine->ScriptPath().IsEmpty() ? engine->ScriptPath()
                                                      : TString(u"[Unknown Script]");
  }
  if (author) {
    *author =
        engine && !engine->Author().IsEmpty() ? engine->Author() : TString(u"[Unknown Author]");
  }
  if (error) {
    *error = engine ? engine->LastError() : TString(u"[Unknown Error]");
  }
  return engine;
}

void AddScriptingEngineOutputListener(TScriptingEngineListener listener, void* context) {
  gOutputListeners.push_back({listener, context});
}

void RemoveScriptingEngineOutputListener(TScriptingEngineListener listener, void* context) {
  // Removes each entry equal to the pair, so a listener that was added twice is gone after one
  // call.
  std::erase(gOutputListeners, TScriptingListener{listener, context});
}

void AddScriptingEngineErrorListener(TScriptingEngineListener listener, void* context) {
  gErrorListeners.push_back({listener, context});
}

void RemoveScriptingEngineErrorListener(TScriptingEngineListener listener, void* context) {
  std::erase(gErrorListeners, TScriptingListener{listener, context});
}

bool HasScriptingErrorListeners() { return !gErrorListeners.empty(); }

namespace {

// Carries a text to one of the two forwarders on the GUI thread.
class TForwardScriptingEngineTextCommand : public TCommand {
 public:
  using TForwarder = void (*)(const TString& text);
  TForwardScriptingEngineTextCommand(TForwarder forward, const TString& text)
      : mpForward(forward), mText(text) {}
  // Enters the forwarder a second time, now on the GUI thread, where OnGuiThreadOrPosted answers
  // true and the listeners are called.
  void Execute() override { mpForward(mText); }

 private:
  TForwarder mpForward;
  // A copy, because the command runs later, when the caller's text may no longer exist.
  TString mText;
};

// On the GUI thread: true. Elsewhere the command goes to the GUI role (and
// is dropped when no command pool serves the thread).
bool OnGuiThreadOrPosted(TForwardScriptingEngineTextCommand::TForwarder forward,
                         const TString& text) {
  if (CallingRole() == kThreadRoleGui) {
    return true;
  }
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  // With nothing to post through, the text is delivered on the calling thread.
  if (!communicator) {
    return true;
  }
  if (TCommand* command = new TForwardScriptingEngineTextCommand(forward, text)) {
    communicator->PostCommand(kThreadRoleGui, command);
  }
  return false;
}

void CallScriptingListeners(const std::vector<TScriptingListener>& listeners, const TString& text) {
  // The loop runs over a copy, so a listener can add or remove listeners while it is called; the
  // change counts from the next text on.
  const std::vector<TScriptingListener> copy = listeners;
  for (const TScriptingListener& listener : copy) {
    listener.mpFunction(listener.mpContext, text);
  }
}

}  // namespace

void ForwardScriptingEngineOutput(const TString& text) {
  if (OnGuiThreadOrPosted(&ForwardScriptingEngineOutput, text)) {
    // The line break is added only at delivery. A posted text travels without it, so it does not
    // get a second one when the command runs.
    CallScriptingListeners(gOutputListeners, text + TString(u"\n"));
  }
}

void ForwardScriptingEngineError(const TString& text) {
  if (OnGuiThreadOrPosted(&ForwardScriptingEngineError, text)) {
    const TString line = text + TString(u"\n");
    if (TLog* log = TLog::Instance()) {
      log->WriteFormatted("ScriptingEngine", line.CString(kStringEncodingUtf8));
    }
    CallScriptingListeners(gErrorListeners, line);
  }
}

// ---- API version

double ScriptingApiVersion() {
  if (gScriptingApiVersion != -2) {
    return gScriptingApiVersion;
  }
  // Stored before the engine is made, so a failure to create it is remembered too and later calls
  // answer -1 without trying again.
  gScriptingApiVersion = -1;
  const TPtr<TScriptingEngine> engine(new TScriptingEngine());
  lua_State* state = engine->LuaState();
  TString product = ExpandProductMacros(TString(u"$MProductString"));
  product.ToLower();
  // The version is the number API_VERSION in a global table named after the product in lower case.
  // Without the table, or with a value of another type, the answer stays -1.
  lua_getglobal(state, product.CString(kStringEncodingUtf8));
  if (lua_istable(state, -1)) {
    lua_getfield(state, -1, "API_VERSION");
    if (lua_type(state, -1) == LUA_TNUMBER) {
      gScriptingApiVersion = lua_tonumber(state, -1);
    }
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  return gScriptingApiVersion;
}

// Storing -2 makes the next ScriptingApiVersion call look the version up again.
void SetScriptingApiVersionCache(double version) { gScriptingApiVersion = version; }

}  // namespace velmora
