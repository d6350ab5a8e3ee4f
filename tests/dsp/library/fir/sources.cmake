list(APPEND VELMORA_SOURCES FirDesignTest.cpp)
list(APPEND VELMORA_SOURCES FirFilterTest.cpp OversamplersTest.cpp PartitionedConvolverTest.cpp)
