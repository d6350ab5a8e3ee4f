list(APPEND VELMORA_SOURCES
  EnvelopeTimePixelConverterTest.cpp
)
