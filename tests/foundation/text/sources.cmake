list(APPEND VELMORA_SOURCES
  Base64Test.cpp
  DateTimeTest.cpp
  EncodingTest.cpp
  ExceptionsTest.cpp
  StringTest.cpp
  ValueTextTest.cpp
)
list(APPEND VELMORA_SOURCES ValueConverterTest.cpp)
list(APPEND VELMORA_SOURCES NoteTextTest.cpp)
