list(APPEND VELMORA_SOURCES
  Skin.cpp
  SkinColors.cpp
  SkinColorsUpgrades.cpp
  SkinDrawing.cpp
  SkinSliders.cpp
  Texture.cpp
)
