list(APPEND VELMORA_SOURCES
  CursorFileTest.cpp
  CursorFixtures.cpp
  KeyTablesTest.cpp
  WindowTextTest.cpp
)
