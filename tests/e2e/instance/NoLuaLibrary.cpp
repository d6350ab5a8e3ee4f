// Stands in for the Lua library on a system without it: found first on the
// library path, it holds none of the Lua API, so scripting is unavailable.
extern "C" {
__attribute__((visibility("default"))) int velmora_no_lua_here = 1;
}
