# The routing devices and the band splitters of the multiband send.
list(APPEND VELMORA_SOURCES BandSplitters.cpp CrossoverDevice.cpp CrossoverDspDevice.cpp CrossoverFirBank.cpp InputDevice.cpp
  LineInDevice.cpp LineInDspDevice.cpp RewireInDevice.cpp RoutingDevices.cpp SendDevice.cpp)
