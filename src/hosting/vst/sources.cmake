list(APPEND VELMORA_SOURCES
  VstHost.cpp
  VstPlug.cpp
  VstPlugNames.cpp
  VstProgramFiles.cpp
)
