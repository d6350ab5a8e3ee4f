/*
 * Turns native callables and class descriptions into Lua functions, class tables and instance
 * metatables, and routes calls from Lua back to native code. Registering a class files its
 * metatable in the registry under the class key; pushing an instance looks it up there, so a class
 * must be registered in a state before its objects are pushed. Calls of bound functions arrive in
 * LuaDispatch, which picks an overload by the arguments on the stack and invokes it. Property
 * access first passes through the metatable's __index and __newindex closures. Separate helpers
 * turn native type names into the ones scripts see.
 */
#include "scripting/engine/LuaBinding.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

// Registry and metatable keys: the addresses of these bytes.
const char gLuaInstanceMarker = 0;
// In a class table this key holds the class name as a string, which is how LuaBoundClassName tells
// a class table from a plain one.
const char gLuaClassTableMarker = 0;
// Registry key of the one metatable that all overload sets of a state share.
const char gLuaOverloadSetKey = 0;

void* LuaKey(const char& key) { return const_cast<char*>(&key); }

// The callables behind one Lua function.
struct TLuaOverloadSet {
  std::string mName;
  std::vector<std::shared_ptr<const TLuaCallable>> mCallables;
};

// Lua frees the userdata block itself, so only the destructor runs here. It is virtual and thereby
// drops the counted reference, the weak reference or the copy, whichever the holder has.
int LuaCollectHolder(lua_State* state) {
  if (TLuaHolder* holder = LuaHolderAt(state, 1)) {
    holder->~TLuaHolder();
  }
  return 0;
}

int LuaCollectOverloadSet(lua_State* state) {
  static_cast<TLuaOverloadSet*>(lua_touserdata(state, 1))->~TLuaOverloadSet();
  return 0;
}

// Recognises a set by comparing its metatable with the shared one in the registry, so userdata of
// other kinds gives null. Both pushed values are popped before the index is used again, which
// keeps a relative index valid.
TLuaOverloadSet* LuaOverloadSetAt(lua_State* state, int index) {
  if (!lua_isuserdata(state, index) || !lua_getmetatable(state, index)) {
    return nullptr;
  }
  lua_pushlightuserdata(state, LuaKey(gLuaOverloadSetKey));
  lua_rawget(state, LUA_REGISTRYINDEX);
  const bool isSet = lua_rawequal(state, -1, -2) != 0;
  lua_pop(state, 2);
  return isSet ? static_cast<TLuaOverloadSet*>(lua_touserdata(state, index)) : nullptr;
}

[[noreturn]] void RaiseDeadObjectError(lua_State* state, const TLuaHolder* holder) {
  const std::string name = LuaScriptTypeName(LuaNativeTypeName(holder->HolderType()));
  luaL_error(state,
             "trying to access a nil object of type '%s'. the object is not or no longer "
             "available.",
             name.c_str());
  std::abort();  // not reached: luaL_error does not return
}

// Calls the chosen callable. Native exceptions end here and become Lua
// errors once their C++ frames are gone.
int LuaDispatch(lua_State* state) {
  const auto* set = static_cast<const TLuaOverloadSet*>(lua_touserdata(state, lua_upvalueindex(1)));
  const TLuaCallable* chosen = nullptr;
  const TLuaHolder* dead = nullptr;
  // The first match in registration order wins. A one-argument overload taking TLuaObject accepts
  // any value, so one taking TString that was added after it is never reached. A dead object does
  // not end the search, since a later overload may still match.
  for (const auto& callable : set->mCallables) {
    const TLuaHolder* deadHere = nullptr;
    const TLuaMatch match = callable->Matches(state, &deadHere);
    if (match == TLuaMatch::kYes) {
      chosen = callable.get();
      break;
    }
    if (match == TLuaMatch::kDead && !dead) {
      dead = deadHere;
    }
  }
  if (!chosen) {
    // A dead argument is reported in preference to the generic message, because the call would
    // have suited that signature had the object lived.
    if (dead) {
      RaiseDeadObjectError(state, dead);
    }
    return luaL_error(state, "no matching overload found for '%s' (%d arguments given)",
                      set->mName.c_str(), lua_gettop(state));
  }
  bool failed = false;
  int results = 0;
  try {
    results = chosen->Invoke(state);
  } catch (const TLuaCallError&) {
    // A nested call into Lua failed: its message is on top already.
    failed = true;
  } catch (const TReadableException& exception) {
    const std::string text = std::string("exception: '") + exception.Message().CString() + "'";
    lua_pushlstring(state, text.data(), text.size());
    failed = true;
  } catch (const std::exception& exception) {
    lua_pushstring(state, exception.what());
    failed = true;
  }
  // Whichever handler ran has left its message on top of the stack, where lua_error takes it from.
  // Raising inside a handler would leave without destroying its locals, such as the text built
  // above.
  if (failed) {
    return lua_error(state);
  }
  return results;
}

// __index of instances: upvalues are the methods and the getters.
int LuaInstanceIndex(lua_State* state) {
  // Methods are looked up before getters, so a method hides a property of the same name. The
  // method is returned uncalled; a script's object:name(x) then passes the object as the first
  // argument.
  lua_pushvalue(state, 2);
  lua_rawget(state, lua_upvalueindex(1));
  if (!lua_isnil(state, -1)) {
    return 1;
  }
  lua_pop(state, 1);
  lua_pushvalue(state, 2);
  lua_rawget(state, lua_upvalueindex(2));
  if (lua_isnil(state, -1)) {
    return 1;
  }
  // The getter runs with the instance as its only argument and its result becomes the value of the
  // property. Unknown names have already returned nil above.
  lua_pushvalue(state, 1);
  lua_call(state, 1, 1);
  return 1;
}

// __newindex of instances: upvalues are the setters and the getters.
int LuaInstanceNewIndex(lua_State* state) {
  lua_pushvalue(state, 2);
  lua_rawget(state, lua_upvalueindex(1));
  if (!lua_isnil(state, -1)) {
    lua_pushvalue(state, 1);
    lua_pushvalue(state, 3);
    lua_call(state, 2, 0);
    return 0;
  }
  // Without a setter the write fails in any case; the getters only decide which message fits,
  // read-only or unknown.
  lua_pushvalue(state, 2);
  lua_rawget(state, lua_upvalueindex(2));
  const bool readable = !lua_isnil(state, -1);
  const char* name = lua_tostring(state, 2);
  if (readable) {
    return luaL_error(state, "property '%s' is read-only", name ? name : "?");
  }
  return luaL_error(state, "no writable property '%s'", name ? name : "?");
}

bool IsLuaNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Drops the namespace qualifiers of a compiler-demangled name.
void SkipDemangledNamespaces(std::string& name) {
  // These marks go first because the loop below walks back over name characters only: it would
  // stop at the closing parenthesis and leave "(anonymous namespace)" in the name.
  const std::string anonymous = "(anonymous namespace)::";
  for (size_t at = name.find(anonymous); at != std::string::npos; at = name.find(anonymous)) {
    name.erase(at, anonymous.size());
  }
  for (size_t at = name.find("::"); at != std::string::npos; at = name.find("::")) {
    // Walks back to the start of the qualifier. In "velmora::TPtr" the "::" is at 7 and start
    // drops to 0, so 9 characters go and "TPtr" remains.
    size_t start = at;
    while (start > 0 && IsLuaNameChar(name[start - 1])) {
      --start;
    }
    name.erase(start, at + 2 - start);
  }
}

}  // namespace

TLuaHolder* LuaHolderAt(lua_State* state, int index) {
  // The type test admits full userdata only; a light userdata has no holder behind it. The marker
  // proves that the value is an instance of some bound class, so callers that need a certain class
  // must still compare ClassKey.
  if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index)) {
    return nullptr;
  }
  lua_pushlightuserdata(state, LuaKey(gLuaInstanceMarker));
  lua_rawget(state, -2);
  const bool isInstance = !lua_isnil(state, -1);
  lua_pop(state, 2);
  return isInstance ? static_cast<TLuaHolder*>(lua_touserdata(state, index)) : nullptr;
}

// PushLuaInstance calls this before it allocates, so an unregistered class raises its error before
// any holder exists.
void PushLuaClassMetatable(lua_State* state, const void* classKey) {
  lua_pushlightuserdata(state, const_cast<void*>(classKey));
  lua_rawget(state, LUA_REGISTRYINDEX);
  if (!lua_istable(state, -1)) {
    lua_pop(state, 1);
    luaL_error(state, "Trying to use unregistered class");
  }
}

// From here on Lua will run __gc on the userdata, so the holder must already be constructed in it.
void FinishLuaInstance(lua_State* state) { lua_setmetatable(state, -2); }

bool LuaBoundClassName(lua_State* state, int index, std::string& name, bool& isClass) {
  if (LuaHolderAt(state, index)) {
    lua_getmetatable(state, index);
    lua_getfield(state, -1, "__name");
    name = lua_tostring(state, -1) ? lua_tostring(state, -1) : "";
    lua_pop(state, 2);
    isClass = false;
    return true;
  }
  if (!lua_istable(state, index)) {
    return false;
  }
  lua_pushlightuserdata(state, LuaKey(gLuaClassTableMarker));
  // The pushed key has moved the table one slot down for negative indexes: -1 is now -2. Positive
  // indexes stay as they are.
  lua_rawget(state, index < 0 ? index - 1 : index);
  const bool found = lua_isstring(state, -1) != 0;
  if (found) {
    name = lua_tostring(state, -1);
    isClass = true;
  }
  lua_pop(state, 1);
  return found;
}

std::string LuaNativeTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // When demangling fails the raw compiler name is used instead. The demangled buffer comes from
  // malloc, hence the free below, which accepts null.
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return name;
}

std::string LuaScriptTypeName(const std::string& nativeName) {
  // Example: "velmora::TWeakPtr<velmora::TLuaScriptingTool>" loses its qualifiers, becomes "class
  // TWeakPtr<class TLuaScriptingTool>", then "class TLuaScriptingTool" without the wrapper, and
  // finally "class LuaScriptingTool".
  std::string name = nativeName;
  SkipDemangledNamespaces(name);
  // Compiler names carry no "class " marks: every name is a class here.
  if (name.find("class ") == std::string::npos && name.find("struct ") == std::string::npos) {
    std::string marked;
    for (size_t i = 0; i < name.size(); ++i) {
      const bool starts =
          IsLuaNameChar(name[i]) && (i == 0 || name[i - 1] == '<' || name[i - 1] == ',');
      if (starts) {
        marked += "class ";
      }
      marked += name[i];
    }
    name = marked;
  }
  for (size_t at = name.find("struct "); at != std::string::npos; at = name.find("struct ")) {
    name.replace(at, 7, "class ");
  }
  // Removes the wrapper templates with their brackets.
  static const char* const kWrappers[] = {"TScriptingHandle",
                                          "TScriptingViewHandle",
                                          "TScriptingAuxHandle",
                                          "TScriptingAux2Handle",
                                          "TPtr",
                                          "TWeakPtr",
                                          "TOwnerPtr"};
  // One pass removes at most one occurrence of each wrapper, so passes repeat until nothing
  // changes.
  for (bool removed = true; removed;) {
    removed = false;
    for (const char* wrapper : kWrappers) {
      const std::string open = std::string("class ") + wrapper + "<";
      const size_t at = name.find(open);
      if (at == std::string::npos) {
        continue;
      }
      // Counts brackets to find the one that closes the wrapper, so templates inside it stay
      // whole: "class TPtr<class TList<class TFoo>>" gives "class TList<class TFoo>". Afterwards
      // close is one past that bracket.
      int depth = 1;
      size_t close = at + open.size();
      for (; close < name.size() && depth > 0; ++close) {
        depth += name[close] == '<' ? 1 : name[close] == '>' ? -1 : 0;
      }
      if (depth != 0) {
        continue;
      }
      std::string inner = name.substr(at + open.size(), close - 1 - (at + open.size()));
      while (!inner.empty() && inner.back() == ' ') {
        inner.pop_back();
      }
      name = name.substr(0, at) + inner + name.substr(close);
      removed = true;
    }
  }
  // Searching on from at + 1 visits each mark once, so a name loses one letter at most: "class
  // TTrack" gives "class Track".
  for (size_t at = name.find("class "); at != std::string::npos; at = name.find("class ", at + 1)) {
    const size_t first = at + 6;
    if (first < name.size() && (name[first] == 'T' || name[first] == 'A')) {
      name.erase(first, 1);
    }
  }
  return name;
}

TString TLuaConverter<TString>::Get(lua_State* state, int index) {
  TString text;
  // Relies on Matches having accepted a string, since lua_tostring answers null for values such as
  // nil or tables.
  text.FromMultiByte(lua_tostring(state, index), kStringEncodingUtf8);
  return text;
}

void TLuaConverter<TString>::Push(lua_State* state, const TString& value) {
  lua_pushstring(state, value.CString(kStringEncodingUtf8));
}

void PushLuaFunction(lua_State* state, const char* name,
                     std::vector<std::shared_ptr<const TLuaCallable>> callables) {
  void* memory = lua_newuserdata(state, sizeof(TLuaOverloadSet));
  // Lua owns this memory, so the set is constructed in place and destroyed by the __gc of the
  // shared metatable, which the first call in a state creates.
  new (memory) TLuaOverloadSet{name, std::move(callables)};
  lua_pushlightuserdata(state, LuaKey(gLuaOverloadSetKey));
  lua_rawget(state, LUA_REGISTRYINDEX);
  if (lua_isnil(state, -1)) {
    lua_pop(state, 1);
    lua_newtable(state);
    lua_pushcfunction(state, &LuaCollectOverloadSet);
    lua_setfield(state, -2, "__gc");
    lua_pushlightuserdata(state, LuaKey(gLuaOverloadSetKey));
    lua_pushvalue(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
  }
  lua_setmetatable(state, -2);
  // The set becomes the closure's only upvalue, where LuaDispatch and AddLuaFunction expect it,
  // and lives as long as the function does.
  lua_pushcclosure(state, &LuaDispatch, 1);
}

void AddLuaFunction(lua_State* state, int tableIndex, const char* name,
                    std::shared_ptr<const TLuaCallable> callable) {
  // The table index must be absolute, because values are pushed before it is used again. A value
  // under the name that is not a bound function is replaced.
  lua_getfield(state, tableIndex, name);
  if (lua_iscfunction(state, -1) && lua_getupvalue(state, -1, 1)) {
    if (TLuaOverloadSet* set = LuaOverloadSetAt(state, -1)) {
      set->mCallables.push_back(std::move(callable));
      lua_pop(state, 2);
      return;
    }
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  PushLuaFunction(state, name, {std::move(callable)});
  lua_setfield(state, tableIndex, name);
}

void RegisterLuaClass(lua_State* state, int tableIndex, const TLuaClassDescription& description) {
  const int base = lua_gettop(state);
  // Methods, getters and setters by name.
  lua_newtable(state);
  const int methods = lua_gettop(state);
  for (const auto& method : description.mMethods) {
    AddLuaFunction(state, methods, method.mName.c_str(), method.mpCallable);
  }
  lua_newtable(state);
  const int getters = lua_gettop(state);
  lua_newtable(state);
  const int setters = lua_gettop(state);
  for (const auto& property : description.mProperties) {
    // Properties take no overloads: a second one of the same name replaces the getter of the
    // first.
    PushLuaFunction(state, property.mName.c_str(), {property.mpGetter});
    lua_setfield(state, getters, property.mName.c_str());
    if (property.mpSetter) {
      PushLuaFunction(state, property.mName.c_str(), {property.mpSetter});
      lua_setfield(state, setters, property.mName.c_str());
    }
  }

  lua_newtable(state);
  const int metatable = lua_gettop(state);
  lua_pushlightuserdata(state, LuaKey(gLuaInstanceMarker));
  lua_pushboolean(state, 1);
  lua_rawset(state, metatable);
  lua_pushstring(state, description.mName.c_str());
  lua_setfield(state, metatable, "__name");
  lua_pushcfunction(state, &LuaCollectHolder);
  lua_setfield(state, metatable, "__gc");
  // The order of the upvalues is a contract with LuaInstanceIndex: methods first, getters second.
  // LuaInstanceNewIndex below expects the setters first.
  lua_pushvalue(state, methods);
  lua_pushvalue(state, getters);
  lua_pushcclosure(state, &LuaInstanceIndex, 2);
  lua_setfield(state, metatable, "__index");
  lua_pushvalue(state, setters);
  lua_pushvalue(state, getters);
  lua_pushcclosure(state, &LuaInstanceNewIndex, 2);
  lua_setfield(state, metatable, "__newindex");
  lua_pushlightuserdata(state, const_cast<void*>(description.mpClassKey));
  lua_pushvalue(state, metatable);
  lua_rawset(state, LUA_REGISTRYINDEX);

  // The class table with the class functions.
  lua_newtable(state);
  const int classTable = lua_gettop(state);
  lua_pushlightuserdata(state, LuaKey(gLuaClassTableMarker));
  lua_pushstring(state, description.mName.c_str());
  lua_rawset(state, classTable);
  for (const auto& function : description.mFunctions) {
    AddLuaFunction(state, classTable, function.mName.c_str(), function.mpCallable);
  }
  lua_setfield(state, tableIndex, description.mName.c_str());
  // Drops the working tables from the stack. The registry keeps the metatable alive, and its
  // closures keep the methods, getters and setters.
  lua_settop(state, base);
}

TLuaModule::TLuaModule(lua_State* state, const char* name)
    : mpState(state), mName(name ? name : "") {
  if (!mName.empty()) {
    lua_getglobal(state, name);
    // A global of that name that is not a table is overwritten; an existing table is kept and
    // extended.
    if (!lua_istable(state, -1)) {
      lua_pop(state, 1);
      lua_newtable(state);
      lua_setglobal(state, name);
    } else {
      lua_pop(state, 1);
    }
  }
}

// Leaves exactly one value on the stack, which Function and Class pop when done. A named table is
// looked up afresh on each call.
void TLuaModule::PushTable() const {
  if (mName.empty()) {
    lua_pushvalue(mpState, LUA_GLOBALSINDEX);
  } else {
    lua_getglobal(mpState, mName.c_str());
  }
}

}  // namespace velmora
