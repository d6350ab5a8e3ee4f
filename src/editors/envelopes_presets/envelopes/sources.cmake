list(APPEND VELMORA_SOURCES
  EnvelopeTimePixelConverter.cpp
)
