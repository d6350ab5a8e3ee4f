list(APPEND VELMORA_SOURCES
  SkinButtonsTest.cpp
  SkinColorsTest.cpp
  SkinColorsUpgradesTest.cpp
  SkinDrawingTest.cpp
  SkinGalleryTest.cpp
  SkinImagesTest.cpp
  SkinSlidersTest.cpp
  SkinTest.cpp
  SkinTestSupport.cpp
  TextureTest.cpp
  gallery/GalleryButtons.cpp
  gallery/GallerySliders.cpp
  gallery/GalleryTextPanels.cpp
  ../platform/surface/MemorySurface.cpp
  ../support/GoldenImage.cpp
)
