list(APPEND VELMORA_SOURCES
  ../LineTestSupport.cpp
  ../PatternLineConcurrencyTest.cpp
  ../SequencerTrackMeterTest.cpp
  ../SongTestSupport.cpp
  ../SongTimeConcurrencyTest.cpp
  ../../../document/DocumentTestSupport.cpp
  ../../../document/observables/ObserverConcurrencyTest.cpp
)
