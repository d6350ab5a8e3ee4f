list(APPEND VELMORA_SOURCES
  ../../document/DocumentTestSupport.cpp
  KeyboardBindingsTest.cpp
  KeyboardTranslatorTest.cpp
)
