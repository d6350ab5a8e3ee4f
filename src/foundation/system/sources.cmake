list(APPEND VELMORA_SOURCES Exceptions.cpp)
list(APPEND VELMORA_SOURCES Colour.cpp ProductVersion.cpp)
list(APPEND VELMORA_SOURCES Log.cpp Messages.cpp ProcessLauncher.cpp SystemGlobals.cpp SystemServices.cpp)
