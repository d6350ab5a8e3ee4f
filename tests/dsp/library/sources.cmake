list(APPEND VELMORA_SOURCES RampsTest.cpp)
list(APPEND VELMORA_SOURCES RampableTest.cpp)
list(APPEND VELMORA_SOURCES BufferRoutinesTest.cpp CurveTablesTest.cpp DelayLinesTest.cpp FftTest.cpp
  FollowersTest.cpp OscillatorsTest.cpp RealtimeTest.cpp)
list(APPEND VELMORA_SOURCES DcBlockerTest.cpp MeterLevelsTest.cpp)
list(APPEND VELMORA_SOURCES ReverbsTest.cpp)
list(APPEND VELMORA_SOURCES OnsetDetectorTest.cpp SimpleResamplerTest.cpp SoxSignals.cpp)
