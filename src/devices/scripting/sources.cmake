# The host, the two device documents, their parameters and the object
# scripts see as "AudioDevice".
list(APPEND VELMORA_SOURCES AudioScriptDevice.cpp)
# The sandbox and the Lua classes of device scripts.
list(APPEND VELMORA_SOURCES AudioScriptLuaApi.cpp)
# The audio sides: blocks through the script, and the meta device's output.
list(APPEND VELMORA_SOURCES AudioScriptDspDevice.cpp)
