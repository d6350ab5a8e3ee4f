#pragma once

#include <string>
#include <vector>

#include "player/engine/PlayerPatternLine.h"

namespace velmora {

namespace LineTest {

// One note column as text fields: note (121 empty), instrument (255
// empty), volume, panning, delay, sample effect and its amount.
struct TColumn {
  int mNote = kPatternLineNoteEmpty;
  int mInstrument = 255;
  const char* mVolume = "FF";
  const char* mPanning = "FF";
  int mDelay = 0;
  const char* mEffect = "00";
  int mAmount = 0;
};

struct TEffect {
  const char* mNumber = "00";
  int mAmount = 0;
};

inline TPatternLineCharPair Pair(const char* text) { return MakeCharPair(text[0], text[1]); }

inline TPatternLineNoteColumn NoteColumnOf(const TColumn& column) {
  TPatternLineNoteColumn record;
  record.mNote = TPatternLineNote(uint8_t(column.mNote));
  record.mInstrument = TPatternLineInstr(uint8_t(column.mInstrument));
  record.mVolume = TPatternLineVolPan(Pair(column.mVolume));
  record.mPanning = TPatternLineVolPan(Pair(column.mPanning));
  record.mDelay = TPatternLineDelay(uint8_t(column.mDelay));
  record.mEffectNumber = TPatternLineEffectNumber(Pair(column.mEffect));
  record.mEffectValue = TPatternLineEffectValue(uint8_t(column.mAmount));
  return record;
}

// A line of the columns and effect columns given, from column 0 on.
inline TPlayerPatternLine LineOf(const std::vector<TColumn>& columns,
                                 const std::vector<TEffect>& effects = {}) {
  TPlayerPatternLine line;
  for (size_t c = 0; c < columns.size(); ++c) {
    line.SetNoteColumn(int32_t(c), NoteColumnOf(columns[c]));
  }
  for (size_t e = 0; e < effects.size(); ++e) {
    TPatternLineEffectColumn effect;
    effect.mNumber = TPatternLineEffectNumber(Pair(effects[e].mNumber));
    effect.mValue = TPatternLineEffectValue(uint8_t(effects[e].mAmount));
    line.SetEffectColumn(int32_t(e), effect);
  }
  return line;
}

// A document line of the effect columns given, from column 0 on ("00"
// leaves a column empty).
inline TPatternLine DocumentLineOf(const std::vector<TEffect>& effects) {
  TPatternLine line;
  for (size_t e = 0; e < effects.size(); ++e) {
    TPatternLineEffectColumn effect;
    effect.mNumber = TPatternLineEffectNumber(Pair(effects[e].mNumber));
    effect.mValue = TPatternLineEffectValue(uint8_t(effects[e].mAmount));
    line.PutEffectColumn(int32_t(e), effect, false);
  }
  return line;
}

// A container that shows what the test sets and writes its line changes
// as "index old>new" with the first note column's notes, "shared" for the
// shared empty line.
class TTestContainer : public TPlayerPatternLineContainer {
 public:
  TTestContainer() : TPlayerPatternLineContainer(nullptr) {}
  int32_t VisibleNoteColumns() const override { return mNoteColumns; }
  int32_t VisibleEffectColumns() const override { return mEffectColumns; }
  bool InstrumentColumnVisible() const override { return true; }
  bool VolumeColumnVisible() const override { return mVolumeVisible; }
  bool PanningColumnVisible() const override { return mPanningVisible; }
  bool DelayColumnVisible() const override { return mDelayVisible; }
  bool SampleEffectColumnVisible() const override { return mSampleEffectVisible; }
  int32_t NumberOfLines() const override { return 64; }
  bool EffectColumnUsedByMidi(const TPlayerPatternLine& line, int32_t column) const override {
    return column == 0 && LastColumnCarriesMidi(line, true);
  }
  void LineChanged(int32_t index, const TPlayerPatternLine& oldLine,
                   const TPlayerPatternLine& newLine) override {
    const auto text = [](const TPlayerPatternLine& line) {
      return &line == &TPlayerPatternLine::SharedEmpty()
                 ? std::string("shared")
                 : std::to_string(line.NoteColumn(0).mNote.mValue);
    };
    mChanges.push_back(std::to_string(index) + " " + text(oldLine) + ">" + text(newLine));
  }

  int32_t mNoteColumns = 4;
  int32_t mEffectColumns = 2;
  bool mVolumeVisible = true;
  bool mPanningVisible = true;
  bool mDelayVisible = true;
  bool mSampleEffectVisible = true;
  std::vector<std::string> mChanges;
};

}  // namespace LineTest

}  // namespace velmora
