list(APPEND VELMORA_SOURCES MacroParameter.cpp)
# The instrument root, its sample generator, samples with their data, file
# references, keyzones and slice markers.
list(APPEND VELMORA_SOURCES
  InstrumentModel.cpp
  InstrumentSampleGenerator.cpp
  InstrumentTypes.cpp
  Sample.cpp
  SampleBuffer.cpp
  SampleData.cpp
  SampleFileAccess.cpp
  SampleFileReference.cpp
  SampleSliceMarker.cpp
  SampleSplitMapping.cpp
  VelmoraInstrument.cpp
)
