list(APPEND VELMORA_SOURCES BiquadFilters.cpp FilterBank3.cpp VACombDelayLinePool.cpp VAFilters.cpp)
