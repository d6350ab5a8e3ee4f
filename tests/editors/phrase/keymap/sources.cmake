list(APPEND VELMORA_SOURCES
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  ../../../gui/support/ViewRig.cpp
  ../PatternLineEditorTestSupport.cpp
  ../PhraseLinesTestSupport.cpp
  ../PhraseRendererRig.cpp
  PhraseKeymapTest.cpp
  PhraseKeymapDragTest.cpp
  PhraseKeymapLiveTest.cpp
  PhraseMapPropertiesTest.cpp
  PhraseMapKeyBindingsTest.cpp
)
