list(APPEND VELMORA_SOURCES BiquadFilters.cpp FilterBank2.cpp FilterBank3.cpp VACombDelayLinePool.cpp VAFilters.cpp)
