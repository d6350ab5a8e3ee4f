/*
 * Keeps one foundation instance running for the whole test program and offers helpers that run Lua
 * text in a given interpreter. The environment is registered during static initialisation, so its
 * SetUp runs before the first test, and InstanceIndex and RunInRole then refer to the instance it
 * made. RunLua and EvalLua report failures as text and leave the Lua stack at the height they
 * found.
 */
#include "scripting/engine/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "document/nodes/DocumentNode.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "scripting/engine/LuaObject.h"

namespace velmora {

namespace {

int32_t gScriptingInstanceIndex = -1;

// One running foundation and document core for the whole program; the main
// thread is the instance's GUI thread.
class TScriptingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gScriptingInstanceIndex = CreateInstanceGlobals();
    mContext.emplace(gScriptingInstanceIndex);
    InitSystem();
    RegisterDocumentCoreClasses();
  }
  void TearDown() override {
    // The exact reverse of SetUp. The context is ended here and not in the destructor, so that it
    // is left before its instance is destroyed.
    UnregisterDocumentCoreClasses();
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(gScriptingInstanceIndex);
  }

 private:
  std::optional<TScopedInstanceContext> mContext;
};

[[maybe_unused]] ::testing::Environment* const gScriptingEnvironment =
    ::testing::AddGlobalTestEnvironment(new TScriptingEnvironment);

}  // namespace

namespace VelmoraTest {

int32_t InstanceIndex() { return gScriptingInstanceIndex; }

void RunInRole(TThreadRole role, const std::function<void()>& function) {
  std::thread thread([&] {
    TScopedInstanceContext context(gScriptingInstanceIndex);
    TScopedThreadRole scopedRole(role);
    // An exception that leaves the function would leave the std::thread too, which ends the
    // program.
    function();
  });
  thread.join();
}

void ProcessCommands() { TThreadCommunicator::Instance()->ProcessCommands(); }

std::string RunLua(lua_State* state, const std::string& code) {
  const int top = lua_gettop(state);
  lua_pushcfunction(state, &LuaTracebackHandler);
  std::string message;
  // The handler sits at top + 1, for example index 1 on an empty stack. A syntax error doesn't
  // pass through it, because loading is not part of the protected call.
  if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, 0, top + 1) != 0) {
    message = lua_tostring(state, -1) ? lua_tostring(state, -1) : "(no message)";
  }
  lua_settop(state, top);
  return message;
}

std::string EvalLua(lua_State* state, const std::string& expression) {
  const int top = lua_gettop(state);
  std::string result;
  if (luaL_loadstring(state, ("return tostring(" + expression + ")").c_str()) != 0 ||
      lua_pcall(state, 0, 1, 0) != 0) {
    result = std::string("error: ") + (lua_tostring(state, -1) ? lua_tostring(state, -1) : "");
  } else {
    result = lua_tostring(state, -1);
  }
  lua_settop(state, top);
  return result;
}

}  // namespace VelmoraTest

}  // namespace velmora
