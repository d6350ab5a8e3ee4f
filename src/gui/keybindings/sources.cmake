list(APPEND VELMORA_SOURCES
  KeyboardBindings.cpp
  KeyboardTranslator.cpp
)
