#pragma once

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/threads/ThreadRole.h"
#include "support/TestText.h"

namespace velmora {

namespace VelmoraTest {

// The globals table of the test instance.
int32_t InstanceIndex();

// Runs the function on a new thread of the test instance acting in the
// role and waits for it.
void RunInRole(TThreadRole role, const std::function<void()>& function);

// Runs the commands queued for the calling (GUI) thread.
void ProcessCommands();

// Runs a chunk in a protected call with the traceback handler; "" on
// success, else the message.
std::string RunLua(lua_State* state, const std::string& code);
// The chunk's first result as text (tostring), or "error: " and the message.
std::string EvalLua(lua_State* state, const std::string& expression);

}  // namespace VelmoraTest

}  // namespace velmora
