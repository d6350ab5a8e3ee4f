list(APPEND VELMORA_SOURCES
  ../EnvelopeConcurrencyTest.cpp
  ../MetaDeviceConcurrencyTest.cpp
  ../ParameterConcurrencyTest.cpp
  ../TrackMixerConcurrencyTest.cpp
  ../../../document/DocumentTestSupport.cpp
)
