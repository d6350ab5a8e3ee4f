# Sources with X headers compile alone: those define common words as macros.
list(APPEND VELMORA_SOURCES
  SystemClipboard.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  SystemClipboard.cpp
)
