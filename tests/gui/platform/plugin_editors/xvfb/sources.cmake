list(APPEND VELMORA_SOURCES
  ../../windows/WindowTestSupport.cpp
  ../../surface/MemorySurface.cpp
  ../../x11/xvfb/X11TestSupport.cpp
  ThirdPartyVstEditorTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../x11/xvfb/X11TestSupport.cpp
  ThirdPartyVstEditorTest.cpp
)
