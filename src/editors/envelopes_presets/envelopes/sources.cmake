list(APPEND VELMORA_SOURCES
  AutomationKeyBindings.cpp
  EnvelopeGraphEditing.cpp
  EnvelopeGraphView.cpp
  EnvelopeRackViews.cpp
  EnvelopeTimePixelConverter.cpp
  EnvelopeToolbarView.cpp
  EnvelopeView.cpp
  EnvelopeViewCommands.cpp
  EnvelopeViewMarker.cpp
)
