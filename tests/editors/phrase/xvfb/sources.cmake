list(APPEND VELMORA_SOURCES
  ../PhraseRendererRig.cpp
  ../PhraseLinesTestSupport.cpp
  ../PatternLineEditorTestSupport.cpp
  ../PhraseEditorPort.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  PhraseLinesWindowTest.cpp
  PhraseBarsXvfbTest.cpp
  PhraseEditorKeysXvfbTest.cpp
  PhraseHeaderXvfbTest.cpp
  PhraseSlidersXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  PhraseLinesWindowTest.cpp
  PhraseBarsXvfbTest.cpp
  PhraseEditorKeysXvfbTest.cpp
  PhraseHeaderXvfbTest.cpp
  PhraseSlidersXvfbTest.cpp
)
