# The document core's test environment, memory surfaces and PNG writing.
list(APPEND VELMORA_SOURCES
  ../../document/DocumentTestSupport.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/support/GoldenImage.cpp
  PhraseLinesTestSupport.cpp
  PhraseRendererRig.cpp
)
list(APPEND VELMORA_SOURCES
  PatternEditorPrefsTest.cpp
  PatternSelectionTest.cpp
  PatternFontsTest.cpp
  PatternLineRendererTest.cpp
  PatternLineCacheTest.cpp
  PhraseLinesScreenshotTest.cpp
)
