list(APPEND VELMORA_SOURCES
  AggRendererTest.cpp
  AlphaMaskTest.cpp
  MemorySurface.cpp
  PixelCopyTest.cpp
  PixelFormatTest.cpp
  ScaledSurfaceTest.cpp
  SurfaceBlitTest.cpp
  SurfaceDrawingTest.cpp
  SurfaceFilesTest.cpp
)
