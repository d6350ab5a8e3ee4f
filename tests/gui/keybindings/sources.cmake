list(APPEND VELMORA_SOURCES
  ../../document/DocumentTestSupport.cpp
  KeyBindingsFileTest.cpp
  KeyboardBindingsTest.cpp
  KeyboardTranslatorTest.cpp
)
