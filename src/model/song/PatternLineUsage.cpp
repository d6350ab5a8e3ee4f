/*
 * Finds which optional note column fields hold data and makes the matching columns visible. The
 * search only turns flags on, so one result can gather the fields of several containers before it
 * is used for showing.
 */
#include "model/song/PatternLineUsage.h"

#include "model/song/PatternLineContainer.h"

namespace velmora {

void FindUsedNoteColumnFields(const TPatternLineContainer& lines, TUsedNoteColumnFields& used) {
  const int columns = lines.NumberOfVisibleNoteColumns();
  for (int l = 0; l < lines.NumberOfLines() && !used.All(); ++l) {
    if (lines.LineIsEmpty(l)) {
      continue;
    }
    const TPatternLine& line = lines.Line(l);
    // Columns beyond the visible ones do not count: with 3 visible and 12 in the line, only 0 to 2
    // are looked at.
    for (int c = 0; c < columns && c < line.NoteColumnCount(); ++c) {
      const TPatternLineNoteColumn& column = line.NoteColumn(c);
      used.mVolume = used.mVolume || !column.mVolume.IsEmpty();
      used.mPanning = used.mPanning || !column.mPanning.IsEmpty();
      used.mDelay = used.mDelay || !column.mDelay.IsEmpty();
    }
  }
}

void ShowUsedNoteColumnFields(TPatternLineContainer& lines, const TUsedNoteColumnFields& used) {
  if (used.mVolume && !lines.VolumeColumnIsVisible()) {
    lines.SetVolumeColumnVisible(true);
  }
  if (used.mPanning && !lines.PanningColumnIsVisible()) {
    lines.SetPanningColumnVisible(true);
  }
  if (used.mDelay && !lines.DelayColumnIsVisible()) {
    lines.SetDelayColumnVisible(true);
  }
}

}  // namespace velmora
