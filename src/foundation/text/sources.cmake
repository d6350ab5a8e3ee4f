list(APPEND VELMORA_SOURCES
  String.cpp
  StringMatch.cpp
)
