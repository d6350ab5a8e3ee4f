list(APPEND VELMORA_SOURCES
  PatternLine.cpp
  PatternLineContainer.cpp
  PatternLineFields.cpp
  PatternLineNode.cpp
)
