list(APPEND VELMORA_SOURCES
  ../image/ImageTestTools.cpp
  BitmapTest.cpp
  DirtyRectsTest.cpp
  GraphPortTestSupport.cpp
  PixelCopyGraphPortTest.cpp
  SurfaceImplTest.cpp
  TextFittingTest.cpp
)
