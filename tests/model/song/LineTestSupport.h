#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document/nodes/DocumentRoot.h"
#include "model/song/PatternLineContainer.h"
#include "model/song/PatternLineFields.h"
#include "support/TestText.h"

namespace velmora {

// A pair of effect characters from its two-character text ("0A").
TPatternLineCharPair Pair(const char* text);

// A line made from its compact text "index:column,column,...".
TPatternLine LineFromText(const char16_t* text);
// The line's XML element text as the document writes it.
std::string LineXml(const TPatternLine& line);
// The columns as the compact text writes them ("C-40140..,0A20"), each note
// column with its note, instrument, volume and panning; "-" for none.
std::string ColumnsText(const TPatternLine& line);

// A container that shows what a test sets: 64 lines, one note and one
// effect column with every sub-column, and every effect command valid.
class TTestLineContainer : public TPatternLineContainer {
 public:
  TTestLineContainer();

  int NumberOfLines() const override { return mNumberOfLines; }
  void SetNumberOfLines(int count) override { mNumberOfLines = count; }
  int MinVisibleNoteColumns() const override { return 1; }
  int MaxVisibleNoteColumns() const override { return kMaxNoteColumns; }
  int NumberOfVisibleNoteColumns() const override { return mNoteColumns; }
  void SetNumberOfVisibleNoteColumns(int count) override { mNoteColumns = count; }
  int MinVisibleEffectColumns() const override { return 0; }
  int MaxVisibleEffectColumns() const override { return kMaxEffectColumns; }
  int NumberOfVisibleEffectColumns() const override { return mEffectColumns; }
  void SetNumberOfVisibleEffectColumns(int count) override { mEffectColumns = count; }
  bool InstrumentColumnIsVisible() const override { return mInstrument; }
  void SetInstrumentColumnVisible(bool visible) override { mInstrument = visible; }
  bool VolumeColumnIsVisible() const override { return mVolume; }
  void SetVolumeColumnVisible(bool visible) override { mVolume = visible; }
  bool PanningColumnIsVisible() const override { return mPanning; }
  void SetPanningColumnVisible(bool visible) override { mPanning = visible; }
  bool DelayColumnIsVisible() const override { return mDelay; }
  void SetDelayColumnVisible(bool visible) override { mDelay = visible; }
  bool SampleEffectsColumnIsVisible() const override { return mSampleEffects; }
  void SetSampleEffectsColumnVisible(bool visible) override { mSampleEffects = visible; }
  bool IsEffectCommandValid(TPatternLineCharPair) const override { return true; }

  // Shows only the note sub-column.
  void HideSubColumns();

  int mNumberOfLines = 64;
  int mNoteColumns = 1;
  int mEffectColumns = 1;
  bool mInstrument = true;
  bool mVolume = true;
  bool mPanning = true;
  bool mDelay = true;
  bool mSampleEffects = true;
};

// A document holding one container, so that its edits become undo steps.
class TTestLineDocument : public TDocumentRoot {
 public:
  TTestLineDocument();
  TTestLineContainer mContainer;
};

// Starts the pattern line module for a suite and ends it afterwards.
class TPatternLineSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PatternLineModuleInit(); }
  static void TearDownTestSuite() { PatternLineModuleExit(); }
};

}  // namespace velmora
