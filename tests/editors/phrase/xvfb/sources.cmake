list(APPEND VELMORA_SOURCES
  ../PhraseRendererRig.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  PhraseLinesWindowTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  PhraseLinesWindowTest.cpp
)
