list(APPEND VELMORA_SOURCES
  AutomationKeyBindings.cpp
  EnvelopeEditorViews.cpp
  EnvelopeGraphEditing.cpp
  EnvelopeGraphView.cpp
  EnvelopeRackViews.cpp
  EnvelopeTimePixelConverter.cpp
  EnvelopeToolbarView.cpp
  EnvelopeView.cpp
  EnvelopeViewCommands.cpp
  EnvelopeViewMarker.cpp
)
