#pragma once

#include "foundation/text/String.h"

namespace velmora {

// The library, by its Debian runtime name.
extern const char* const kLuaJitLibrary;

// LuaJIT is loaded when the first interpreter is made, not linked: a host
// that exports a Lua of its own (Ardour does) would otherwise take the Lua
// calls of the module and of LuaJIT itself. The library gets a lookup scope
// of its own, and the Lua API the program calls is forwarded to it. False
// when it could not be loaded; a Lua function called then would crash, so
// every interpreter is made through TScriptingEngine, which asks first.
bool LuaJitIsLoaded();
// Why it is not: "it needs libluajit-5.1.so.2, which could not be loaded:
// <the loader's reason>".
TString LuaJitLoadError();

}  // namespace velmora
