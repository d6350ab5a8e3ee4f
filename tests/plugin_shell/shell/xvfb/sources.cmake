list(APPEND VELMORA_SOURCES
  ../FakeHost.cpp
  ../FakePluginParts.cpp
  ../VstEditorFixture.cpp
  VstEditorXvfbTest.cpp
  ../../../gui/support/GoldenImage.cpp
)
