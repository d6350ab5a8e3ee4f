#pragma once

#include <array>
#include <vector>

#include "editors/phrase/PatternFont.h"
#include "editors/phrase/PatternSelection.h"
#include "foundation/threads/WeakPtr.h"
#include "model/song/PatternLineContainer.h"

namespace velmora {

// The column widths of the phrase grid from the cell width W: every width
// includes the column's trailing gap.
struct TPatternColumnLayout {
  static int NoteColumnWidth(const TPatternLineContainer& container, int cellWidth);
  static int EffectColumnWidth(int cellWidth) { return 4 * cellWidth + 8; }
  // Note columns, then effect columns, minus the last gap.
  static int TotalWidth(const TPatternLineContainer& container, int cellWidth);
  // Columns first to end - 1 (note columns first); 0 for an empty range.
  static int ColumnRangeWidth(const TPatternLineContainer& container, int cellWidth, int first,
                              int end);
};

// Draws the lines of a line container as rows of glyph cells from its
// pattern font: ordinary lines (kept in a cache of surfaces of 64 lines
// each, redrawn only when they or what shows on them changed), the taller
// cursor line and empty rows. The view's renderer answers the virtual
// questions. GUI role.
class TPatternLineRenderer : public TReferenceCountable {
 public:
  static constexpr int kLinesPerChunk = 64;

  // `kind` 1: phrase lines.
  TPatternLineRenderer(TPatternFont* font, int kind);
  ~TPatternLineRenderer() override;

  // ---- what the view's renderer answers
  virtual bool LineIsDimmed() const = 0;
  virtual bool NoteColumnIsMuted(int column) const = 0;
  virtual bool DrawsCollapsed() const = 0;
  virtual bool HasFocus() const = 0;
  // At least 1.
  virtual int LinesPerBeat() const = 0;
  virtual const TPatternSelection& Selection() const = 0;
  virtual int SelectionTrackIndex(const TPatternSelection& selection, int line,
                                  int column) const = 0;
  virtual bool LineHasContent(int line) const = 0;
  virtual bool IsDeviceCommand(TPatternLineCharPair command) const = 0;
  virtual int TotalWidth() const = 0;
  virtual int ColumnRangeWidth(int first, int end) const = 0;
  virtual int NoteColumnWidth() const = 0;
  virtual int NoteFieldWidth() const = 0;
  virtual int TwoCharFieldWidth() const = 0;
  virtual int SampleEffectFieldWidth() const = 0;
  virtual int SampleEffectCommandWidth() const = 0;
  virtual int EffectColumnWidth() const = 0;
  virtual int EffectNumberWidth() const = 0;

  TPatternFont& Font() const { return *mpFont; }
  int Kind() const { return mKind; }
  TPatternLineContainer* LineContainer() const { return mLineContainer.Get(); }

  // ---- drawing
  // One line with its top left at the point.
  virtual void DrawLine(TSurface& surface, const TPatternLineContainer& container,
                        const TPoint& point, int lineIndex, bool isPlayPosition, bool showSelection,
                        bool dimmed, bool hasFocus);
  // The cursor line, H + 6 high; a cursor position of -1 marks no cell.
  void DrawCursorLine(TSurface& surface, const TPoint& point, const TPatternLine& line,
                      int lineIndex, int cursorPosition, bool collapsed, bool hasFocus);
  // A row outside the lines: the colour with the column separators.
  void DrawEmptyRow(TSurface& surface, const TPoint& point, int width, const TColor& color);

  int RowKind(int lineIndex, bool isPlayPosition, bool selected, bool dimmed, bool hasFocus) const;
  // The row kind of a field with its colour category (-1 for none).
  int FieldRowKind(int lineIndex, bool isPlayPosition, bool selected, bool dimmed, bool hasFocus,
                   int category) const;
  int CenterBarRowKind(bool selected, bool hasFocus) const {
    return 2 * int(selected) + (hasFocus ? 0 : 1);
  }
  // Column and position -1 test the line, position -1 the whole column.
  bool IsSelected(const TPatternSelection& selection, int lineIndex, int column,
                  int position) const;
  void FillSelection(TSurface& surface, const TPatternSelection& selection, int lineIndex,
                     const TPoint& point, int height, const TColor& color,
                     float opacity = 1.0f) const;

  // ---- the line cache
  // Nothing for the current container; the container is held weakly.
  void SetLineContainer(TPatternLineContainer* container, bool fullRedraw);
  void MarkLinesChanged() { mLinesChanged = true; }
  // Drops every chunk; the next update draws all lines.
  void Invalidate();
  bool NeedsUpdate() const;
  void UpdateCache(int lineCount);
  // Copies the stacked lines' rectangle to the target (both unlocked).
  void DrawCachedLines(const TRect& source, TSurface& target, const TPoint& point);

  int ChunkCount() const;
  int ChunkSlotCount() const { return int(mpChunks.size()); }
  TSurface* Chunk(int index) const { return mpChunks[size_t(index)].Get(); }
  bool IsLineRendered(int line) const { return mRendered[size_t(line)]; }

 private:
  void ResizeChunks();
  TSurface* ChunkForLine(int line);
  void RenderAllLines(int count);
  void RenderChangedLines();
  void RenderLine(int line);
  void RememberState();
  bool ColumnStateChanged() const;
  void FitSnapshots(int count, bool clearRendered);

  // Calls `cell`(x, glyph, field position, cell position, colour category)
  // for every cell of a note or effect column whose left edge is x;
  // positions count inside the column, category -1 is none.
  template <typename TCell>
  void ForEachNoteColumnCell(const TPatternLineContainer& container, const TPatternLine& line,
                             int column, int x, TCell cell) const;
  template <typename TCell>
  void ForEachEffectColumnCell(const TPatternLineContainer& container, const TPatternLine& line,
                               int column, int x, TCell cell) const;
  // Every cell of the line's columns, with the column's index.
  template <typename TCell>
  void ForEachCell(const TPatternLineContainer& container, const TPatternLine& line,
                   const TPoint& point, TCell cell) const;
  void DrawSeparators(TSurface& surface, const TPatternLineContainer& container,
                      const TPoint& point) const;
  TColor SeparatorColor() const;

  TPtr<TPatternFont> mpFont;
  int mKind;
  TWeakPtr<TPatternLineContainer> mLineContainer;

  std::vector<TPtr<TSurface>> mpChunks;
  bool mFullRedraw = true;
  std::array<bool, TPatternLineContainer::kNumberOfLines> mRendered{};
  std::vector<TPatternLine> mSnapshots;
  bool mContainerChanged = false;
  bool mLinesChanged = false;
  int mRememberedLineCount = 0;
  bool mRememberedDimmed = false;
  std::array<bool, TPatternLineContainer::kMaxNoteColumns> mRememberedMuted{};
  TPatternSelection mRememberedSelection;
};

}  // namespace velmora
