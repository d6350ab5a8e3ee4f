list(APPEND VELMORA_SOURCES
  Skin.cpp
  SkinColors.cpp
  SkinColorsUpgrades.cpp
  SkinDrawing.cpp
  Texture.cpp
)
