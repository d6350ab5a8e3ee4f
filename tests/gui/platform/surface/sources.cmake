list(APPEND VELMORA_SOURCES
  AlphaMaskTest.cpp
  MemorySurface.cpp
  PixelCopyTest.cpp
  PixelFormatTest.cpp
  SurfaceBlitTest.cpp
  SurfaceDrawingTest.cpp
)
