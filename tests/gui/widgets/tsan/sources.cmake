list(APPEND VELMORA_SOURCES
  ../ProgressDialogTest.cpp
  ../../platform/surface/MemorySurface.cpp
  ../../platform/windows/WindowTestSupport.cpp
  ../../support/ViewRig.cpp
)
