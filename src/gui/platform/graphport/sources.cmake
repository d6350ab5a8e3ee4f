list(APPEND VELMORA_SOURCES
  Bitmap.cpp
  DeviceErrors.cpp
  DirtyRects.cpp
  GraphPortImpl.cpp
  NativeSurface.cpp
  PixelCopyGraphPort.cpp
  SurfaceImpl.cpp
  TextFitting.cpp
)
