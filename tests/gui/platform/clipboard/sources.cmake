list(APPEND VELMORA_SOURCES
  SystemClipboardTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  SystemClipboardTest.cpp
)
