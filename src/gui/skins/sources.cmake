list(APPEND VELMORA_SOURCES
  Skin.cpp
  SkinButtons.cpp
  SkinColors.cpp
  SkinColorsUpgrades.cpp
  SkinDrawing.cpp
  SkinImageGenerator.cpp
  SkinPanels.cpp
  SkinSliders.cpp
  Texture.cpp
)
