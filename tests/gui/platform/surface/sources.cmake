list(APPEND VELMORA_SOURCES
  AggRendererTest.cpp
  AlphaMaskTest.cpp
  MemorySurface.cpp
  PixelCopyTest.cpp
  PixelFormatTest.cpp
  SurfaceBlitTest.cpp
  SurfaceDrawingTest.cpp
  SurfaceFilesTest.cpp
)
