# The device preferences hosted as the plug-in's preferences host them, and
# the document core's test environment.
list(APPEND VELMORA_SOURCES
  VelmoraTrackDspsPrefsTest.cpp
  ../../document/DocumentTestSupport.cpp
)
