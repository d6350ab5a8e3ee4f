list(APPEND VELMORA_SOURCES
  FontEngineTest.cpp
  FontTestSupport.cpp
  FreetypeFontTest.cpp
  GlyphWriterTest.cpp
  ScaledTextTest.cpp
  SystemFontsTest.cpp
  TextLayoutTest.cpp
)
