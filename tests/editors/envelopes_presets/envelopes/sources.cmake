list(APPEND VELMORA_SOURCES
  EnvelopeGraphViewTest.cpp
  EnvelopeTimePixelConverterTest.cpp
  EnvelopeViewTest.cpp
)
