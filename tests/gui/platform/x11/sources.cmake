list(APPEND VELMORA_SOURCES
  CursorFileTest.cpp
  CursorFixtures.cpp
  DroppedFilesTest.cpp
  KeyTablesTest.cpp
  WindowTextTest.cpp
)
