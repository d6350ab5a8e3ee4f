list(APPEND VELMORA_SOURCES Database.cpp Riff.cpp Rtf.cpp)
