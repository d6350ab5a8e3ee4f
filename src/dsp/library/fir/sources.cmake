list(APPEND VELMORA_SOURCES FirDesign.cpp FirFilter.cpp Oversamplers.cpp PartitionedConvolver.cpp)
