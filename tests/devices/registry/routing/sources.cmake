# The band splitters against their analytic responses.
list(APPEND VELMORA_SOURCES BandSplittersTest.cpp)
