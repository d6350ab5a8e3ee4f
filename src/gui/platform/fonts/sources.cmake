list(APPEND VELMORA_SOURCES
  FontEngine.cpp
  FontLibrary.cpp
  FontSettings.cpp
  FreetypeFont.cpp
  GlyphWriters.cpp
  SystemFonts.cpp
  TextDrawing.cpp
)
