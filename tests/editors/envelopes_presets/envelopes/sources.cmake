list(APPEND VELMORA_SOURCES
  EnvelopeGraphEditingTest.cpp
  EnvelopeGraphViewTest.cpp
  EnvelopeTimePixelConverterTest.cpp
  EnvelopeViewTest.cpp
)
