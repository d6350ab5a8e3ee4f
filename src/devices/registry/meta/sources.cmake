# The Kovvel's device, inner chain, macros and mappings.
list(APPEND VELMORA_SOURCES KovvelDevice.cpp)
