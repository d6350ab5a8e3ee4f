/*
 * Loads LuaJIT at run time and stands in for its C API. One macro list of signatures is expanded
 * three times: into a struct of function pointers, into the symbol lookups that fill it, and into
 * C functions of the same names that forward through it. A static lazy library holds the filled
 * table. LuaJitIsLoaded has to answer true before a forwarded function is called, since the
 * pointers start out null. luaL_error is written by hand, because its variable arguments do not
 * fit the list's forwarding macro.
 */
#include "scripting/engine/LuaJitLibrary.h"

#include <cstdarg>

#include <lua.hpp>

#include "foundation/system/SharedLibraries.h"

namespace velmora {

namespace {

// The Lua API the program uses: result, name, parameters, arguments. A
// function missing here fails the link, never the run.
#define VELMORA_LUAJIT_FUNCTIONS(X)                                                                \
  X(lua_State*, lua_newstate, (lua_Alloc f, void* ud), (f, ud))                                    \
  X(void, lua_close, (lua_State * L), (L))                                                         \
  X(lua_CFunction, lua_atpanic, (lua_State * L, lua_CFunction panicf), (L, panicf))                \
  X(int, lua_gettop, (lua_State * L), (L))                                                         \
  X(void, lua_settop, (lua_State * L, int idx), (L, idx))                                          \
  X(void, lua_pushvalue, (lua_State * L, int idx), (L, idx))                                       \
  X(void, lua_remove, (lua_State * L, int idx), (L, idx))                                          \
  X(void, lua_insert, (lua_State * L, int idx), (L, idx))                                          \
  X(int, lua_isstring, (lua_State * L, int idx), (L, idx))                                         \
  X(int, lua_iscfunction, (lua_State * L, int idx), (L, idx))                                      \
  X(int, lua_isuserdata, (lua_State * L, int idx), (L, idx))                                       \
  X(int, lua_type, (lua_State * L, int idx), (L, idx))                                             \
  X(int, lua_rawequal, (lua_State * L, int idx1, int idx2), (L, idx1, idx2))                       \
  X(lua_Number, lua_tonumber, (lua_State * L, int idx), (L, idx))                                  \
  X(lua_Integer, lua_tointeger, (lua_State * L, int idx), (L, idx))                                \
  X(int, lua_toboolean, (lua_State * L, int idx), (L, idx))                                        \
  X(const char*, lua_tolstring, (lua_State * L, int idx, size_t* len), (L, idx, len))              \
  X(size_t, lua_objlen, (lua_State * L, int idx), (L, idx))                                        \
  X(void*, lua_touserdata, (lua_State * L, int idx), (L, idx))                                     \
  X(lua_State*, lua_tothread, (lua_State * L, int idx), (L, idx))                                  \
  X(void, lua_pushnil, (lua_State * L), (L))                                                       \
  X(void, lua_pushnumber, (lua_State * L, lua_Number n), (L, n))                                   \
  X(void, lua_pushinteger, (lua_State * L, lua_Integer n), (L, n))                                 \
  X(void, lua_pushlstring, (lua_State * L, const char* s, size_t l), (L, s, l))                    \
  X(void, lua_pushstring, (lua_State * L, const char* s), (L, s))                                  \
  X(const char*, lua_pushvfstring, (lua_State * L, const char* fmt, va_list argp), (L, fmt, argp)) \
  X(void, lua_pushcclosure, (lua_State * L, lua_CFunction fn, int n), (L, fn, n))                  \
  X(void, lua_pushboolean, (lua_State * L, int b), (L, b))                                         \
  X(void, lua_pushlightuserdata, (lua_State * L, void* p), (L, p))                                 \
  X(int, lua_pushthread, (lua_State * L), (L))                                                     \
  X(void, lua_getfield, (lua_State * L, int idx, const char* k), (L, idx, k))                      \
  X(void, lua_rawget, (lua_State * L, int idx), (L, idx))                                          \
  X(void, lua_rawgeti, (lua_State * L, int idx, int n), (L, idx, n))                               \
  X(void, lua_createtable, (lua_State * L, int narr, int nrec), (L, narr, nrec))                   \
  X(void*, lua_newuserdata, (lua_State * L, size_t sz), (L, sz))                                   \
  X(int, lua_getmetatable, (lua_State * L, int objindex), (L, objindex))                           \
  X(void, lua_setfield, (lua_State * L, int idx, const char* k), (L, idx, k))                      \
  X(void, lua_rawset, (lua_State * L, int idx), (L, idx))                                          \
  X(void, lua_rawseti, (lua_State * L, int idx, int n), (L, idx, n))                               \
  X(int, lua_setmetatable, (lua_State * L, int objindex), (L, objindex))                           \
  X(void, lua_call, (lua_State * L, int nargs, int nresults), (L, nargs, nresults))                \
  X(int, lua_pcall, (lua_State * L, int nargs, int nresults, int errfunc),                         \
    (L, nargs, nresults, errfunc))                                                                 \
  X(int, lua_cpcall, (lua_State * L, lua_CFunction func, void* ud), (L, func, ud))                 \
  X(int, lua_gc, (lua_State * L, int what, int data), (L, what, data))                             \
  X(int, lua_error, (lua_State * L), (L))                                                          \
  X(int, lua_next, (lua_State * L, int idx), (L, idx))                                             \
  X(void, lua_concat, (lua_State * L, int n), (L, n))                                              \
  X(const char*, lua_getupvalue, (lua_State * L, int funcindex, int n), (L, funcindex, n))         \
  X(int, lua_sethook, (lua_State * L, lua_Hook func, int mask, int count), (L, func, mask, count)) \
  X(lua_Hook, lua_gethook, (lua_State * L), (L))                                                   \
  X(lua_State*, luaL_newstate, (void), ())                                                         \
  X(void, luaL_openlibs, (lua_State * L), (L))                                                     \
  X(void, luaL_where, (lua_State * L, int lvl), (L, lvl))                                          \
  X(const char*, luaL_checklstring, (lua_State * L, int numArg, size_t* l), (L, numArg, l))        \
  X(int, luaL_ref, (lua_State * L, int t), (L, t))                                                 \
  X(void, luaL_unref, (lua_State * L, int t, int ref), (L, t, ref))                                \
  X(int, luaL_loadfile, (lua_State * L, const char* filename), (L, filename))                      \
  X(int, luaL_loadbuffer, (lua_State * L, const char* buff, size_t sz, const char* name),          \
    (L, buff, sz, name))                                                                           \
  X(int, luaL_loadstring, (lua_State * L, const char* s), (L, s))                                  \
  X(int, luaopen_base, (lua_State * L), (L))                                                       \
  X(int, luaopen_package, (lua_State * L), (L))                                                    \
  X(int, luaopen_table, (lua_State * L), (L))                                                      \
  X(int, luaopen_io, (lua_State * L), (L))                                                         \
  X(int, luaopen_os, (lua_State * L), (L))                                                         \
  X(int, luaopen_string, (lua_State * L), (L))                                                     \
  X(int, luaopen_math, (lua_State * L), (L))                                                       \
  X(int, luaopen_debug, (lua_State * L), (L))                                                      \
  X(int, luaJIT_setmode, (lua_State * L, int idx, int mode), (L, idx, mode))

// The table of entry points. Each member has the name of the function it points to, so the lookups
// and the forwarders can be generated from the same list, and a further function with fixed
// parameters needs just one new X line.
struct TLuaJitApi {
// The entry of lua_gettop becomes int(*lua_gettop)(lua_State * L) = nullptr. The argument list
// goes unused here, but the macro has to accept it because each X entry passes four parts.
#define VELMORA_LUAJIT_POINTER(result, name, parameters, arguments) \
  result(*name) parameters = nullptr;
  VELMORA_LUAJIT_FUNCTIONS(VELMORA_LUAJIT_POINTER)
#undef VELMORA_LUAJIT_POINTER
};

// Opened at the first call, binding its own calls of its API to itself
// first: they never reach a Lua that the host exports.
const TOptionalLibrary<TLuaJitApi>& LuaJitLibrary() {
  // The language constructs this static once, even when several threads arrive at the first call
  // together, so callers share one library object.
  static TLazyLibrary<TLuaJitApi> sLibrary([] {
    return LoadOptionalLibrary<TLuaJitApi>(
        {kLuaJitLibrary},
        [](TSharedLibraries& libraries, TLuaJitApi& api) {
          // The lookup macro is given just a name, so it reaches the libraries, the table and this
          // flag through their local names; renaming one of them here breaks the expansion.
          bool complete = true;
#define VELMORA_LUAJIT_LOOKUP(result, name, parameters, arguments) VELMORA_FIND_FUNCTION(name)
          // Expands to a lookup for each entry of the list, so a pointer cannot be added to the
          // table without being looked up too.
          VELMORA_LUAJIT_FUNCTIONS(VELMORA_LUAJIT_LOOKUP)
#undef VELMORA_LUAJIT_LOOKUP
          return complete;
        },
        TLibraryBinding::kOwnFirst);
  });
  return sLibrary.Get();
}

// Asked only by interpreters, which are made after a load that succeeded:
// they keep calling its table, also while a test refuses the library.
const TLuaJitApi& LuaJit() {
  // Bound on the first call to the table inside the library object, without copying it. Later
  // calls go straight through the reference and do not ask the lazy library again.
  static const TLuaJitApi& sApi = LuaJitLibrary().mApi;
  return sApi;
}

}  // namespace

// A const pointer at namespace scope would be local to this file; the extern declaration in the
// header gives it the external linkage other files need.
const char* const kLuaJitLibrary = "libluajit-5.1.so.2";

// More than a query: the first call opens the library, and later ones read the stored result.
bool LuaJitIsLoaded() { return LuaJitLibrary().mLoaded; }

// The argument is the subject of the sentence, as in "it needs ...". The engine's constructor puts
// this text behind "Scripting is not available: ".
TString LuaJitLoadError() { return LuaJitLibrary().mLibraries.Explain(u"it"); }

}  // namespace velmora

// The API's own names, defined here and hidden by the module's export list,
// so that every call binds to these at link time.
extern "C" {

// For lua_gettop this gives int lua_gettop(lua_State * L) { return
// velmora::LuaJit().lua_gettop(L); }. Entries with a void result use the same form, since C++ lets
// a void function return a void expression.
#define VELMORA_LUAJIT_FORWARD(result, name, parameters, arguments) \
  result name parameters { return velmora::LuaJit().name arguments; }
// lua.hpp already declares these functions with C linkage, so a list entry whose types differ from
// the header stops the build as a conflicting declaration.
VELMORA_LUAJIT_FUNCTIONS(VELMORA_LUAJIT_FORWARD)
#undef VELMORA_LUAJIT_FORWARD

int luaL_error(lua_State* L, const char* fmt, ...) {
  // An open argument list cannot be handed on to another variadic function, so the message is put
  // together here from calls that take a va_list or fixed arguments.
  const velmora::TLuaJitApi& api = velmora::LuaJit();
  // Pushes the position of the function at level 1, such as "main.lua:12: ". When no position is
  // known it pushes an empty string, so the concatenation below still finds two values.
  api.luaL_where(L, 1);
  va_list arguments;
  va_start(arguments, fmt);
  api.lua_pushvfstring(L, fmt, arguments);
  // Has to come before the raise, because lua_error does not return here.
  va_end(arguments);
  // Joins position and message into one string: "main.lua:12: " and "bad value" become
  // "main.lua:12: bad value".
  api.lua_concat(L, 2);
  // The return value never arrives; it lets C functions write "return luaL_error(...)" as their
  // last statement.
  return api.lua_error(L);
}

}  // extern "C"
