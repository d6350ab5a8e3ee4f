list(APPEND VELMORA_SOURCES
  PatternEditorPrefs.cpp
  PatternSelection.cpp
  PatternFonts.cpp
  PatternFont.cpp
  PatternLineRenderer.cpp
  PatternLineEditor.cpp
  PatternLineEditorTiming.cpp
  InstrumentPhraseEditor.cpp
  PatternEditorFxMenu.cpp
  InstrumentPhraseEditorContentView.cpp
  InstrumentPhraseEditorView.cpp
  InstrumentPhraseEditorSelection.cpp
  InstrumentPhraseEditorPropertiesView.cpp
  InstrumentPhraseEditorLineNumbers.cpp
  InstrumentPhraseEditorHeaderView.cpp
  AutomationStateView.cpp
)
