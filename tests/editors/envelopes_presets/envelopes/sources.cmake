list(APPEND VELMORA_SOURCES
  AutomationKeyBindingsTest.cpp
  EnvelopeEditorViewsTest.cpp
  EnvelopeGraphEditingTest.cpp
  EnvelopeGraphViewTest.cpp
  EnvelopeTimePixelConverterTest.cpp
  EnvelopeToolbarViewTest.cpp
  EnvelopeViewTest.cpp
)
