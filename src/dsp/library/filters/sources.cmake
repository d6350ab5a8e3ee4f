list(APPEND VELMORA_SOURCES BiquadFilters.cpp FilterBank1.cpp FilterBank2.cpp FilterBank2Texts.cpp FilterBank3.cpp FourPoleFilter.cpp VACombDelayLinePool.cpp VAFilters.cpp)
