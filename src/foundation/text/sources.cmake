list(APPEND VELMORA_SOURCES
  Base64.cpp
  DateTime.cpp
  Exceptions.cpp
  String.cpp
  StringConversion.cpp
  StringMatch.cpp
  StringSplit.cpp
  Utf8.cpp
  ValueText.cpp
)
list(APPEND VELMORA_SOURCES ValueConverter.cpp AudioValueConverters.cpp)
list(APPEND VELMORA_SOURCES NoteText.cpp)
