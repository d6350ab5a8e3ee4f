list(APPEND VELMORA_SOURCES
  WindowModeTest.cpp
  X11GraphPortTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  X11GraphPortTest.cpp
)
