list(APPEND VELMORA_SOURCES
  ../../../files/ContentLibraryTestSupport.cpp
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  ../../../foundation/formats/zip/ZipTestTools.cpp
  LibraryDropXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  LibraryDropXvfbTest.cpp
)
