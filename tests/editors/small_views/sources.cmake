list(APPEND VELMORA_SOURCES
  ComputerKeyboardViewTest.cpp
  IdenticonViewTest.cpp
  PianoViewTest.cpp
  MixerVolumeMeterTest.cpp
  ../../model/song/SongTestSupport.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../gui/support/ViewRig.cpp
)
