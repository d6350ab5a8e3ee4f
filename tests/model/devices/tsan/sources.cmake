list(APPEND VELMORA_SOURCES
  ../MetaDeviceConcurrencyTest.cpp
  ../ParameterConcurrencyTest.cpp
  ../TrackMixerConcurrencyTest.cpp
  ../../../document/DocumentTestSupport.cpp
)
