list(APPEND VELMORA_SOURCES Ramps.cpp)
list(APPEND VELMORA_SOURCES Rampable.cpp)
list(APPEND VELMORA_SOURCES BufferRoutines.cpp CurveTables.cpp DelayLines.cpp Fft.cpp Followers.cpp
  Oscillators.cpp)
list(APPEND VELMORA_SOURCES MeterLevels.cpp)
list(APPEND VELMORA_SOURCES DcBlocker.cpp OnsetDetector.cpp Reverbs.cpp SimpleResampler.cpp)
list(APPEND VELMORA_SOURCES VectorBuild.cpp)
