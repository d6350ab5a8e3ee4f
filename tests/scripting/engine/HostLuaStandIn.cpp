// A host's own Lua as Ardour exports it, reduced to the names: every
// function LuaJIT calls through its own API ends the process when it is
// reached here instead.

#include <cstdio>
#include <cstdlib>

namespace {

// Names the function on stderr before ending the process, so a captured log shows which call went
// astray. As abort ends the process by a signal, a parent that checks the exit status cannot take
// this for success.
[[noreturn]] void HostLuaReached(const char* name) {
  std::fprintf(stderr, "the host's Lua was called: %s\n", name);
  std::abort();
}

}  // namespace

// Defines one exported function for each name. C linkage keeps the symbol unmangled, so a dynamic
// lookup by plain name finds it, and default visibility exports it even if the build hides
// symbols. For example, lua_close becomes a function that calls HostLuaReached("lua_close").
// Arguments are ignored and nothing is returned, so the real signatures are not needed.
#define VELMORA_HOST_LUA(name) \
  extern "C" __attribute__((visibility("default"))) void name() { HostLuaReached(#name); }

// Only names listed here can be caught. No Lua header may be included above, since its prototypes
// would conflict with these definitions.
VELMORA_HOST_LUA(lua_newstate)
VELMORA_HOST_LUA(lua_close)
VELMORA_HOST_LUA(lua_gettop)
VELMORA_HOST_LUA(lua_settop)
VELMORA_HOST_LUA(lua_pushvalue)
VELMORA_HOST_LUA(lua_insert)
VELMORA_HOST_LUA(lua_remove)
VELMORA_HOST_LUA(lua_type)
VELMORA_HOST_LUA(lua_typename)
VELMORA_HOST_LUA(lua_isstring)
VELMORA_HOST_LUA(lua_isnumber)
VELMORA_HOST_LUA(lua_tolstring)
VELMORA_HOST_LUA(lua_tointeger)
VELMORA_HOST_LUA(lua_toboolean)
VELMORA_HOST_LUA(lua_touserdata)
VELMORA_HOST_LUA(lua_objlen)
VELMORA_HOST_LUA(lua_pushnil)
VELMORA_HOST_LUA(lua_pushnumber)
VELMORA_HOST_LUA(lua_pushinteger)
VELMORA_HOST_LUA(lua_pushlstring)
VELMORA_HOST_LUA(lua_pushstring)
VELMORA_HOST_LUA(lua_pushfstring)
VELMORA_HOST_LUA(lua_pushcclosure)
VELMORA_HOST_LUA(lua_pushboolean)
VELMORA_HOST_LUA(lua_pushlightuserdata)
VELMORA_HOST_LUA(lua_getfield)
VELMORA_HOST_LUA(lua_setfield)
VELMORA_HOST_LUA(lua_gettable)
VELMORA_HOST_LUA(lua_settable)
VELMORA_HOST_LUA(lua_rawget)
VELMORA_HOST_LUA(lua_rawset)
VELMORA_HOST_LUA(lua_rawgeti)
VELMORA_HOST_LUA(lua_rawseti)
VELMORA_HOST_LUA(lua_createtable)
VELMORA_HOST_LUA(lua_newuserdata)
VELMORA_HOST_LUA(lua_getmetatable)
VELMORA_HOST_LUA(lua_setmetatable)
VELMORA_HOST_LUA(lua_call)
VELMORA_HOST_LUA(lua_pcall)
VELMORA_HOST_LUA(lua_error)
VELMORA_HOST_LUA(lua_next)
VELMORA_HOST_LUA(lua_concat)
VELMORA_HOST_LUA(lua_getstack)
VELMORA_HOST_LUA(lua_getinfo)
VELMORA_HOST_LUA(luaL_checklstring)
VELMORA_HOST_LUA(luaL_optlstring)
VELMORA_HOST_LUA(luaL_checknumber)
VELMORA_HOST_LUA(luaL_checktype)
VELMORA_HOST_LUA(luaL_checkstack)
VELMORA_HOST_LUA(luaL_argerror)
VELMORA_HOST_LUA(luaL_error)
VELMORA_HOST_LUA(luaL_where)
VELMORA_HOST_LUA(luaL_register)
VELMORA_HOST_LUA(luaL_findtable)
VELMORA_HOST_LUA(luaL_loadbuffer)
VELMORA_HOST_LUA(luaL_loadbufferx)
VELMORA_HOST_LUA(luaL_loadfilex)
VELMORA_HOST_LUA(luaL_traceback)
VELMORA_HOST_LUA(luaL_buffinit)
VELMORA_HOST_LUA(luaL_addlstring)
VELMORA_HOST_LUA(luaL_addvalue)
VELMORA_HOST_LUA(luaL_pushresult)
VELMORA_HOST_LUA(luaL_gsub)
