#pragma once

#include "foundation/math/Numeric.h"
#include "model/song/PatternClipboard.h"

namespace velmora {

class TPatternLineContainer;

// The block selection of a line editor: tracks, columns (the visible note
// columns first, then the visible effect columns) and lines, all inclusive,
// with the cursor positions ("sub-columns") where the first column starts
// and the last one ends, and the anchor the selection was begun at. Valid
// while its track range holds no -1. A plain value: copied freely.
class TPatternSelection {
 public:
  TPatternSelection() { Clear(); }

  bool IsValid() const { return mTracks.mMin != -1 && mTracks.mMax != -1; }
  // Tracks, columns and lines (-1, -1), the anchor 0; the sub-columns stay.
  void Clear();

  // One position; a sub-column of -1 selects the whole column.
  void Begin(const TPatternLineContainer& container, int track, int line, int column,
             int subColumn);
  // From the anchor to the position; -1 selects whole columns.
  void ExtendTo(const TPatternLineContainer& container, int track, int line, int column,
                int subColumn);
  // Shifts columns and lines (not the anchor), then clamps.
  void Move(const TPatternLineContainer& container, int columns, int lines);
  // Into the container's columns, sub-columns and lines; a track range of
  // (0, 0). Nothing for an invalid selection.
  void ClampToContainer(const TPatternLineContainer& container);
  void SelectAllColumns(const TPatternLineContainer& container, const TRange<int>& tracks,
                        const TRange<int>& lines);
  void SelectTrack(const TPatternLineContainer& container, int track);
  void SelectColumn(const TPatternLineContainer& container, int track, int column);
  void SelectColumn(const TPatternLineContainer& container, int track, int column,
                    const TRange<int>& lines);
  void SelectField(const TPatternLineContainer& container, int track, int column, int subColumn);
  void SelectField(const TPatternLineContainer& container, int track, int column, int subColumn,
                   const TRange<int>& lines);

  // The positions of the column the selection covers: 0 to the column's
  // position count, narrowed in its first and last column.
  TRange<int> SubColumnRange(const TPatternLineContainer& container, int track, int column) const;
  bool ContainsTrackAndLine(int track, int line) const;
  bool ContainsColumn(int track, int line, int column) const;
  bool ContainsPosition(int track, int line, int column, int subColumn) const;

  // The form the clipboard's block copy takes, for the track `track`.
  TPatternClipboard::TSelection ClipboardSelection(const TPatternLineContainer& container,
                                                   int track = 0) const;

  // The anchor is no part of the comparison.
  bool operator==(const TPatternSelection& other) const;
  bool operator!=(const TPatternSelection& other) const { return !(*this == other); }

  // The position count of a column minus one (3 in an effect column).
  static int LastSubColumn(const TPatternLineContainer& container, int column);
  // The first and last position of the field under a position.
  static int FieldStart(const TPatternLineContainer& container, int column, int subColumn);
  static int FieldEnd(const TPatternLineContainer& container, int column, int subColumn);

  TRange<int> mTracks{-1, -1};
  TRange<int> mColumns{-1, -1};
  TRange<int> mSubColumns{-1, -1};
  TRange<int> mLines{-1, -1};
  int mAnchorTrack = 0;
  int mAnchorLine = 0;
  int mAnchorColumn = 0;
  int mAnchorSubColumn = 0;
};

}  // namespace velmora
