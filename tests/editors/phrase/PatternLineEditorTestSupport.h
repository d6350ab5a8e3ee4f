#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "editors/phrase/PatternLineEditor.h"
#include "editors/phrase/PatternSelection.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadRole.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace LineEditTest {

// One phrase, one track: the lines, note and effect columns given, the
// field flags taken from the mask as they are.
class TTestLineIterator : public TPatternLineEditor::TLineIterator {
 public:
  TTestLineIterator(TPatternLineContainer* container, TRange<int> lines, int noteColumns,
                    int effectColumns, bool whole = false)
      : mpContainer(container),
        mLines(lines),
        mNoteColumns{0, noteColumns},
        mEffectColumns{0, effectColumns},
        mWhole(whole) {}

  TRange<int> ContainerRange() const override { return {0, 1}; }
  TRange<int> TrackRange() const override { return {0, 1}; }
  TRange<int> LineRange(int) const override { return mLines; }
  TRange<int> NoteColumnRange(int) const override { return mNoteColumns; }
  TRange<int> EffectColumnRange(int) const override { return mEffectColumns; }
  void SelectNoteColumnFields(const TPatternLineContainer&, int,
                              const TPatternLineEditor::TMask& mask,
                              TPatternLineEditor::TFieldFlags& flags) const override {
    flags = mask;
  }
  void SelectEffectColumnFields(const TPatternLineContainer&, int,
                                const TPatternLineEditor::TMask& mask,
                                TPatternLineEditor::TFieldFlags& flags) const override {
    flags = {};
    flags[5] = mask[5];
    flags[6] = mask[6];
  }
  bool CoversWholeContainer(int) const override { return mWhole; }
  TPatternLineContainer* LineContainer(int, int) const override { return mpContainer; }
  bool IsContainerSkipped(int) const override { return false; }
  void PrepareTranspose() override { ++mPrepared; }

  int mPrepared = 0;

 private:
  TPatternLineContainer* mpContainer;
  TRange<int> mLines;
  TRange<int> mNoteColumns;
  TRange<int> mEffectColumns;
  bool mWhole;
};

// One instrument with one selected phrase of 64 lines, two note and two
// effect columns, every sub-column shown.
TInstrumentPhrase* AddFixturePhrase(TVelmoraSong& song);
// Its lines and columns.
void ShapeFixturePhrase(TInstrumentPhrase& phrase);

// A mask of the given flag indices.
TPatternLineEditor::TMask MaskOf(std::initializer_list<int> flags);
TPatternLineEditor::TMask FullFieldMask();

// A song with one instrument and one selected phrase of 64 lines, two note
// and two effect columns, every sub-column shown; the lines the phrase
// reports changed are counted.
class LineEditFixture : public ::testing::Test {
 protected:
  LineEditFixture();
  ~LineEditFixture() override;
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  TInstrumentPhrase& Phrase() const { return *mpPhrase; }
  std::string PhraseXml() const;
  std::string LastStepName() const;
  int StepCount() const;
  // Forgets the steps and counts made so far (the fixture's set-up).
  void Settle();
  // The phrase the helpers below and the line counts work on from now.
  void UsePhrase(TInstrumentPhrase* phrase);
  // Runs the edit as one gesture.
  template <typename TFunction>
  void Gesture(TFunction function) {
    TUndoManeuverScope scope(mpSong.Get());
    function();
  }

  // ---- lines: notes as numbers, the two-character fields as text
  void Put(int line, int column, int note, int instrument, const char* volume, const char* panning,
           int delay = 0, const char* effect = "00", int amount = 0);
  void PutFx(int line, int column, const char* number, int amount);
  int NoteAt(int line, int column = 0) const;
  // The notes of a note column over the first lines, 0 for empty.
  std::vector<int> NotesOf(int column, int lines) const;
  // Whole columns first .. last over the lines of the phrase.
  void SelectBlock(TPatternSelection& selection, int firstColumn, int lastColumn, int firstLine,
                   int lastLine) const;
  std::string VolumeAt(int line, int column = 0) const;
  std::string PanningAt(int line, int column = 0) const;
  int DelayAt(int line, int column = 0) const;

  TTestPluginInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TVelmoraSong> mpSong;
  TPtr<TPatternLineEditor> mpEditor;
  TInstrumentPhrase* mpPhrase = nullptr;
  std::map<int, int> mLineChanges;

 private:
  static void CountChange(void* context, TPatternLineContainer*, int index, const TPatternLine&,
                          const TPatternLine&);
};

}  // namespace LineEditTest

}  // namespace velmora
