/*
 * Keeps Lua values alive for native code and calls them under protection. A handle holds its value
 * in the registry through luaL_ref; copies push the value and take a new reference, moves hand the
 * old one over. Call pushes the function and its arguments from their handles and runs them with
 * the traceback handler. The registry also keeps the main thread and debug.traceback, stored by
 * the two setup functions for later lookups.
 */
#include "scripting/engine/LuaObject.h"

namespace velmora {

namespace {

// Registry key of the main thread: the address of this object.
const char gMainThreadKey = 0;
// Registry key of the traceback function the handler calls.
constexpr const char* kTracebackRegistryKey = "velmora.traceback";

}  // namespace

// Keeps the main thread instead of the given state, which may be a coroutine that is collected
// while the handle lives on.
TLuaObject::TLuaObject(lua_State* state, int index) : mpState(LuaMainThread(state)) {
  lua_pushvalue(state, index);
  // luaL_ref pops the copy pushed above. For nil it answers LUA_REFNIL, which differs from
  // kNoReference, so such a handle counts as valid.
  mReference = luaL_ref(state, LUA_REGISTRYINDEX);
}

TLuaObject::TLuaObject(const TLuaObject& other) : mpState(other.mpState) {
  if (other.IsValid()) {
    other.Push();
    mReference = luaL_ref(mpState, LUA_REGISTRYINDEX);
  }
}

TLuaObject::TLuaObject(TLuaObject&& other) noexcept
    : mpState(other.mpState), mReference(other.mReference) {
  other.mReference = kNoReference;
}

TLuaObject& TLuaObject::operator=(const TLuaObject& other) {
  if (this != &other) {
    *this = TLuaObject(other);
  }
  return *this;
}

TLuaObject& TLuaObject::operator=(TLuaObject&& other) noexcept {
  if (this != &other) {
    Reset();
    mpState = other.mpState;
    mReference = other.mReference;
    other.mReference = kNoReference;
  }
  return *this;
}

void TLuaObject::Reset() {
  if (IsValid()) {
    luaL_unref(mpState, LUA_REGISTRYINDEX, mReference);
    mReference = kNoReference;
  }
}

int TLuaObject::Type() const {
  if (!IsValid()) {
    return LUA_TNONE;
  }
  Push();
  const int type = lua_type(mpState, -1);
  lua_pop(mpState, 1);
  return type;
}

void TLuaObject::Push(lua_State* state) const {
  if (IsValid()) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, mReference);
  } else {
    lua_pushnil(state);
  }
}

bool TLuaObject::RawEquals(const TLuaObject& other) const {
  if (!IsValid() || !other.IsValid() || mpState != other.mpState) {
    return false;
  }
  Push();
  other.Push();
  const bool equal = lua_rawequal(mpState, -1, -2) != 0;
  lua_pop(mpState, 2);
  return equal;
}

TLuaObject TLuaObject::Call(const TLuaObject* arguments, int argumentCount) const {
  lua_State* state = mpState;
  const int base = lua_gettop(state);
  lua_pushcfunction(state, &LuaTracebackHandler);
  Push();
  for (int i = 0; i < argumentCount; ++i) {
    arguments[i].Push(state);
  }
  if (lua_pcall(state, argumentCount, 1, base + 1) != 0) {
    // Takes the handler out from under the message, which then lies alone above the old stack top.
    lua_remove(state, base + 1);
    throw TLuaCallError(state);
  }
  TLuaObject result;
  // A nil result gives an empty handle, not a reference to nil.
  if (!lua_isnil(state, -1)) {
    result = TLuaObject(state, -1);
  }
  lua_settop(state, base);
  return result;
}

TLuaCallError::TLuaCallError(lua_State* state)
    : std::runtime_error("lua call failed"), mpState(state) {}

void KeepLuaTraceback(lua_State* state) {
  lua_getglobal(state, "debug");
  if (lua_istable(state, -1)) {
    lua_getfield(state, -1, "traceback");
    lua_setfield(state, LUA_REGISTRYINDEX, kTracebackRegistryKey);
  }
  lua_pop(state, 1);
}

int LuaTracebackHandler(lua_State* state) {
  // Error tables and other objects skip the traceback and reach the caller unchanged.
  if (lua_type(state, 1) == LUA_TSTRING || lua_type(state, 1) == LUA_TNUMBER) {
    lua_getfield(state, LUA_REGISTRYINDEX, kTracebackRegistryKey);
    if (!lua_isfunction(state, -1)) {
      lua_getglobal(state, "debug");
      if (lua_istable(state, -1)) {
        lua_getfield(state, -1, "traceback");
      }
    }
    if (lua_isfunction(state, -1)) {
      lua_pushvalue(state, 1);
      // Level 2 leaves this handler itself out of the listing.
      lua_pushinteger(state, 2);
      lua_call(state, 2, 1);
      return 1;
    }
  }
  lua_settop(state, 1);
  return 1;
}

lua_State* LuaMainThread(lua_State* state) {
  if (!state) {
    return nullptr;
  }
  lua_pushlightuserdata(state, const_cast<char*>(&gMainThreadKey));
  lua_rawget(state, LUA_REGISTRYINDEX);
  lua_State* main = lua_tothread(state, -1);
  lua_pop(state, 1);
  // Falls back to the given state when no main thread was stored.
  return main ? main : state;
}

void SetLuaMainThread(lua_State* state) {
  lua_pushlightuserdata(state, const_cast<char*>(&gMainThreadKey));
  lua_pushthread(state);
  lua_rawset(state, LUA_REGISTRYINDEX);
}

}  // namespace velmora
