list(APPEND VELMORA_SOURCES
  ../LineTestSupport.cpp
  ../PatternLineConcurrencyTest.cpp
  ../SequencerTrackMeterTest.cpp
  ../../../document/DocumentTestSupport.cpp
  ../../../document/observables/ObserverConcurrencyTest.cpp
)
