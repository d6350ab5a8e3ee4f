list(APPEND VELMORA_SOURCES
  Skin.cpp
  SkinColors.cpp
  SkinColorsUpgrades.cpp
  SkinDrawing.cpp
  SkinPanels.cpp
  Texture.cpp
)
