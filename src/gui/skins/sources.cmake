list(APPEND VELMORA_SOURCES
  Skin.cpp
  SkinButtons.cpp
  SkinColors.cpp
  SkinColorsUpgrades.cpp
  SkinDrawing.cpp
  SkinImageGenerator.cpp
  SkinSliders.cpp
  Texture.cpp
)
