# Memory surfaces and PNG writing.
list(APPEND VELMORA_SOURCES
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/support/GoldenImage.cpp
  PhraseLinesTestSupport.cpp
  PhraseRendererRig.cpp
  PatternLineEditorTestSupport.cpp
)
list(APPEND VELMORA_SOURCES
  PatternEditorPrefsTest.cpp
  PatternSelectionTest.cpp
  PatternFontsTest.cpp
  PatternLineRendererTest.cpp
  PatternLineCacheTest.cpp
  PhraseLinesScreenshotTest.cpp
  PatternLineEditorTest.cpp
  InstrumentPhraseEditorTest.cpp
  PatternEditorFxMenuTest.cpp
)
