# Memory surfaces, PNG writing and the headless window rig.
list(APPEND VELMORA_SOURCES
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../gui/support/ViewRig.cpp
  PhraseLinesTestSupport.cpp
  PhraseRendererRig.cpp
  PatternLineEditorTestSupport.cpp
  PhraseEditorPort.cpp
  PhraseEditorViewTestSupport.cpp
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
  PhraseEditorViewTest.cpp
  PhraseEditorSelectionTest.cpp
  PhraseEditorDragDropTest.cpp
  PhraseEditorPreviewTest.cpp
  PhraseEditorMenuTest.cpp
  PhraseEditorKeyBindingsTest.cpp
  PhraseEditorPropertiesTest.cpp
  PhraseLineNumbersTest.cpp
  PhraseEditorHeaderTest.cpp
  PhraseEditorPropertiesBarTest.cpp
  AutomationStateViewTest.cpp
)
