list(APPEND VELMORA_SOURCES
  ../PhraseEditorPreviewTest.cpp
  ../PatternLineEditorTestSupport.cpp
  ../PhraseEditorPort.cpp
  ../PhraseEditorViewTestSupport.cpp
  ../PhraseLinesTestSupport.cpp
  ../PhraseRendererRig.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  ../../../gui/support/ViewRig.cpp
)
