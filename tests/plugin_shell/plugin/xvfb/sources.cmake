list(APPEND VELMORA_SOURCES
  ../PlexaKeyboardFakes.cpp
  ../../../editors/phrase/PhraseEditorPort.cpp
  ../../../editors/phrase/PhraseRendererRig.cpp
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  PhraseEditorKeysXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  PhraseEditorKeysXvfbTest.cpp
)
