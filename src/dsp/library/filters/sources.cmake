list(APPEND VELMORA_SOURCES BiquadFilters.cpp VACombDelayLinePool.cpp VAFilters.cpp)
