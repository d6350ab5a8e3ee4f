/*
 * Holds a block of phrase cells as four inclusive ranges (tracks, lines, columns and positions
 * inside a column) plus the anchor it grows from. Begin sets the anchor and a one-field selection,
 * and ExtendTo then measures against that anchor, so Begin has to come first; the Select functions
 * write ranges only. The lower column and position bounds belong to the first track and the upper
 * ones to the last, and the Contains tests read them that way. Positions are widened to whole
 * fields, with the container telling note columns from effect columns.
 */
#include "editors/phrase/PatternSelection.h"

#include <algorithm>

#include "model/song/PatternLineContainer.h"

namespace velmora {

namespace {

// Visible note columns are numbered first and effect columns follow, so with 2 note columns and 1
// effect column, indices 0 and 1 are note columns and 2 is the effect column.
bool IsNoteColumn(const TPatternLineContainer& container, int column) {
  return column < container.NumberOfVisibleNoteColumns();
}

// Gives -1 when no column is visible, which is why ClampToContainer raises the result to 0.
int LastColumn(const TPatternLineContainer& container) {
  return container.NumberOfVisibleNoteColumns() + container.NumberOfVisibleEffectColumns() - 1;
}

TRange<int> AllLines(const TPatternLineContainer& container) {
  return TRange<int>{0, container.NumberOfLines() - 1};
}

}  // namespace

int TPatternSelection::LastSubColumn(const TPatternLineContainer& container, int column) {
  return IsNoteColumn(container, column) ? container.PositionsPerNoteColumn() - 1 : 3;
}

// In a note column position 0 is a field of its own and the rest pair up as 1-2, 3-4 and so on; an
// effect column pairs 0-1 and 2-3. Position 2 therefore starts at 1 in a note column but at 2 in
// an effect column.
int TPatternSelection::FieldStart(const TPatternLineContainer& container, int column,
                                  int subColumn) {
  const bool odd = (subColumn & 1) != 0;
  if (IsNoteColumn(container, column)) {
    return subColumn <= 0 || odd ? subColumn : subColumn - 1;
  }
  return odd ? subColumn - 1 : subColumn;
}

// Uses the same pairing as FieldStart, seen from the other side: position 3 ends at 4 in a note
// column and at 3 in an effect column.
int TPatternSelection::FieldEnd(const TPatternLineContainer& container, int column, int subColumn) {
  const bool odd = (subColumn & 1) != 0;
  if (IsNoteColumn(container, column)) {
    return subColumn <= 0 || !odd ? subColumn : subColumn + 1;
  }
  return odd ? subColumn : subColumn + 1;
}

void TPatternSelection::Clear() {
  // -1 lies below every real index, so the Contains tests fail for any track and line from 0 up.
  mTracks = mColumns = mLines = TRange<int>{-1, -1};
  mAnchorTrack = mAnchorLine = mAnchorColumn = mAnchorSubColumn = 0;
}

void TPatternSelection::Begin(const TPatternLineContainer& container, int track, int line,
                              int column, int subColumn) {
  mTracks = TRange<int>{track, track};
  mLines = TRange<int>{line, line};
  mColumns = TRange<int>{column, column};
  // -1 stands for the whole column and must not reach the field functions: in an effect column
  // FieldStart would turn it into -2. The anchor below still keeps the -1.
  mSubColumns = subColumn == -1 ? TRange<int>{0, 0}
                                : TRange<int>{FieldStart(container, column, subColumn),
                                              FieldEnd(container, column, subColumn)};
  mAnchorTrack = track;
  mAnchorLine = line;
  mAnchorColumn = column;
  mAnchorSubColumn = subColumn;
}

void TPatternSelection::ExtendTo(const TPatternLineContainer& container, int track, int line,
                                 int column, int subColumn) {
  // A whole-column target resolves to the edge farther from the anchor, so the column is covered
  // completely: its last position when going right or staying in the column, 0 when going left.
  if (subColumn == -1) {
    const bool towardsEnd =
        mAnchorTrack < track || (track == mAnchorTrack && column >= mAnchorColumn);
    subColumn = towardsEnd ? LastSubColumn(container, column) : 0;
  }
  // Across tracks the two column bounds apply to different tracks and need not ascend: begun at
  // track 1, column 5 and extended to track 2, column 1, the columns become {5, 1}.
  if (track > mAnchorTrack) {
    mTracks.mMax = track;
    mColumns.mMax = column;
    mSubColumns.mMax = FieldEnd(container, column, subColumn);
  } else if (track < mAnchorTrack) {
    mTracks.mMin = track;
    mColumns.mMin = column;
    mSubColumns.mMin = FieldStart(container, column, subColumn);
  } else {
    mTracks = TRange<int>{track, track};
    if (column < mAnchorColumn) {
      mColumns = TRange<int>{column, mAnchorColumn};
      mSubColumns.mMin = FieldStart(container, column, subColumn);
    } else if (column > mAnchorColumn) {
      mColumns = TRange<int>{mAnchorColumn, column};
      mSubColumns.mMax = FieldEnd(container, column, subColumn);
    } else {
      // A whole-column anchor (-1) starts at the column's first position:
      // no range may begin before it.
      const int anchorSub = std::max(mAnchorSubColumn, 0);
      mColumns = TRange<int>{column, column};
      // Sorting before widening keeps both end fields whole in either direction: in a note column,
      // anchor 3 and target 2 give {1, 4}.
      mSubColumns = TRange<int>{FieldStart(container, column, std::min(subColumn, anchorSub)),
                                FieldEnd(container, column, std::max(subColumn, anchorSub))};
    }
  }
  mLines = TRange<int>{std::min(line, mAnchorLine), std::max(line, mAnchorLine)};
}

void TPatternSelection::Move(const TPatternLineContainer& container, int columns, int lines) {
  mColumns.mMin += columns;
  mColumns.mMax += columns;
  mLines.mMin += lines;
  mLines.mMax += lines;
  // Each end is clamped on its own, so a block pushed over an edge shrinks: lines {0, 3} moved by
  // -2 become {-2, 1} and then {0, 1}.
  ClampToContainer(container);
}

void TPatternSelection::ClampToContainer(const TPatternLineContainer& container) {
  if (!IsValid()) {
    return;
  }
  mTracks = TRange<int>{0, 0};
  const int lastColumn = std::max(0, LastColumn(container));
  mColumns.mMin = std::clamp(mColumns.mMin, 0, lastColumn);
  mColumns.mMax = std::clamp(mColumns.mMax, 0, lastColumn);
  mAnchorColumn = std::clamp(mAnchorColumn, 0, lastColumn);
  // Has to follow the column clamping, because the limit depends on the column's type: position 6
  // carried from a note column into an effect column drops to 3.
  mSubColumns.mMin = std::clamp(mSubColumns.mMin, 0, LastSubColumn(container, mColumns.mMin));
  mSubColumns.mMax = std::clamp(mSubColumns.mMax, 0, LastSubColumn(container, mColumns.mMax));
  mAnchorSubColumn = std::clamp(mAnchorSubColumn, 0, LastSubColumn(container, mAnchorColumn));
  const int lastLine = std::max(0, container.NumberOfLines() - 1);
  mLines.mMin = std::clamp(mLines.mMin, 0, lastLine);
  mLines.mMax = std::clamp(mLines.mMax, 0, lastLine);
  mAnchorLine = std::clamp(mAnchorLine, 0, lastLine);
}

// The container supplies the last column and position, which bound the last track of the range;
// the tracks before it are taken to their end by ContainsColumn.
void TPatternSelection::SelectAllColumns(const TPatternLineContainer& container,
                                         const TRange<int>& tracks, const TRange<int>& lines) {
  mTracks = tracks;
  mLines = lines;
  const int lastColumn = LastColumn(container);
  mColumns = TRange<int>{0, lastColumn};
  mSubColumns = TRange<int>{0, LastSubColumn(container, lastColumn)};
}

void TPatternSelection::SelectTrack(const TPatternLineContainer& container, int track) {
  SelectAllColumns(container, TRange<int>{track, track}, AllLines(container));
}

void TPatternSelection::SelectColumn(const TPatternLineContainer& container, int track,
                                     int column) {
  SelectColumn(container, track, column, AllLines(container));
}

void TPatternSelection::SelectColumn(const TPatternLineContainer& container, int track, int column,
                                     const TRange<int>& lines) {
  mTracks = TRange<int>{track, track};
  mColumns = TRange<int>{column, column};
  mSubColumns = TRange<int>{0, LastSubColumn(container, column)};
  mLines = lines;
}

void TPatternSelection::SelectField(const TPatternLineContainer& container, int track, int column,
                                    int subColumn) {
  SelectField(container, track, column, subColumn, AllLines(container));
}

// The position must be 0 or higher, as -1 has no whole-column meaning here; SelectColumn serves
// that case.
void TPatternSelection::SelectField(const TPatternLineContainer& container, int track, int column,
                                    int subColumn, const TRange<int>& lines) {
  mTracks = TRange<int>{track, track};
  mColumns = TRange<int>{column, column};
  mSubColumns =
      TRange<int>{FieldStart(container, column, subColumn), FieldEnd(container, column, subColumn)};
  mLines = lines;
}

TRange<int> TPatternSelection::SubColumnRange(const TPatternLineContainer& container, int track,
                                              int column) const {
  TRange<int> range{0, LastSubColumn(container, column) + 1};
  if (track == mTracks.mMin && column == mColumns.mMin) {
    range.mMin = mSubColumns.mMin;
  }
  if (track == mTracks.mMax && column == mColumns.mMax) {
    range.mMax = mSubColumns.mMax;
  }
  return range;
}

bool TPatternSelection::ContainsTrackAndLine(int track, int line) const {
  return track >= mTracks.mMin && track <= mTracks.mMax && line >= mLines.mMin &&
         line <= mLines.mMax;
}

bool TPatternSelection::ContainsColumn(int track, int line, int column) const {
  if (!ContainsTrackAndLine(track, line)) {
    return false;
  }
  // With tracks {1, 3} and columns {5, 1}, track 1 is covered from column 5 on, track 2 completely
  // and track 3 up to column 1. A single track needs both bounds at once, so it is tested first.
  if (track == mTracks.mMin && track == mTracks.mMax) {
    return column >= mColumns.mMin && column <= mColumns.mMax;
  }
  if (track == mTracks.mMax) {
    return column <= mColumns.mMax;
  }
  if (track == mTracks.mMin) {
    return column >= mColumns.mMin;
  }
  return true;
}

bool TPatternSelection::ContainsPosition(int track, int line, int column, int subColumn) const {
  if (!ContainsColumn(track, line, column)) {
    return false;
  }
  // The position bounds cut only the two outermost columns. On one track with columns {1, 3} and
  // positions {3, 2}, column 1 counts from position 3, column 2 in full and column 3 up to
  // position 2.
  if (track == mTracks.mMin && column == mColumns.mMin && subColumn < mSubColumns.mMin) {
    return false;
  }
  return !(track == mTracks.mMax && column == mColumns.mMax && subColumn > mSubColumns.mMax);
}

TPatternClipboard::TSelection TPatternSelection::ClipboardSelection(
    const TPatternLineContainer& container, int track) const {
  TPatternClipboard::TSelection selection;
  if (!IsValid()) {
    return selection;
  }
  selection.mColumns = mColumns;
  selection.mLines = mLines;
  for (int column = mColumns.mMin; column <= mColumns.mMax; ++column) {
    selection.mCursorRanges.Append(
        TPair<int, TRange<int>>{column, SubColumnRange(container, track, column)});
  }
  return selection;
}

// The anchor is left out, so the same block dragged from opposite corners compares equal.
bool TPatternSelection::operator==(const TPatternSelection& other) const {
  return mTracks == other.mTracks && mLines == other.mLines && mColumns == other.mColumns &&
         mSubColumns == other.mSubColumns;
}

}  // namespace velmora
