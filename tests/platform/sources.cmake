list(APPEND VELMORA_SOURCES
  SystemEventsTest.cpp
)
