list(APPEND VELMORA_SOURCES
  AggRenderer.cpp
  AlphaMask.cpp
  PixelCopy.cpp
  PixelCopySurface.cpp
  PixelFormat.cpp
  ScaledSurface.cpp
  SurfaceBlits.cpp
  SurfaceFiles.cpp
  UiScale.cpp
)
