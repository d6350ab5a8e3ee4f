list(APPEND VELMORA_SOURCES
  ../ParameterConcurrencyTest.cpp
  ../TrackMixerConcurrencyTest.cpp
  ../../../document/DocumentTestSupport.cpp
)
