# The device preferences: favourites and the LFO's envelope slots.
list(APPEND VELMORA_SOURCES VelmoraTrackDspsPrefs.cpp)
