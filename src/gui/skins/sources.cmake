list(APPEND VELMORA_SOURCES
  Skin.cpp
  SkinColors.cpp
  SkinColorsUpgrades.cpp
  SkinDrawing.cpp
  SkinImageGenerator.cpp
  SkinSliders.cpp
  Texture.cpp
)
