# The device preferences: favourites and the LFO's envelope slots.
list(APPEND VELMORA_SOURCES VelmoraTrackDspsPrefs.cpp)
# The registry of the built-in devices: their rows, the classes the device
# libraries give it, and the registration into the instance's factories.
list(APPEND VELMORA_SOURCES NativeDevices.cpp VelmoraTrackDspsFactory.cpp)
