#pragma once

#include "editors/phrase/PatternFonts.h"
#include "foundation/system/Colour.h"
#include "gui/platform/surface/Surface.h"

namespace velmora {

// The row kinds of the atlas: 25 kinds of line rows (plain, the eight
// command colours, beat rows with theirs, selections, dimmed, play
// position) and six of the taller cursor line.
enum TPatternRowKind : int {
  kRowDefault = 0,
  kRowHighlighted = 9,
  kRowSelected = 18,
  kRowSelectedHighlighted = 19,
  kRowStandBySelected = 20,
  kRowStandBySelectedHighlighted = 21,
  kRowDimmed = 22,
  kRowDimmedHighlighted = 23,
  kRowPlayPosition = 24,
  kLineRowKindCount = 25
};
enum TPatternCenterBarKind : int {
  kCenterBarFocused = 0,
  kCenterBarUnfocused = 1,
  kCenterBarSelected = 2,
  kCenterBarStandBySelected = 3,
  kCenterBarCursor = 4,
  kCenterBarStandByCursor = 5,
  kCenterBarKindCount = 6
};
// The row of a command colour category 0-7 on plain and on beat rows;
// anything else the row without colour.
int PatternColorRow(int category);
int HighlightedPatternColorRow(int category);
// The three glyphs of a note value: letter, "-" or "#", octave; "OFF" for
// 120; dotted cells for 121 and anything else.
void PatternNoteGlyphs(int note, int glyphs[3]);

// One drawing client's glyph atlas over the shared master font: every glyph
// in every row kind, drawn once into one surface, so that a line is drawn
// by copying cells. Dropped when the master's size or spacing changes and
// when its surface is lost; the next draw builds it again with the
// theme's colours of then. GUI role.
class TPatternFont : public TGuiObject {
 public:
  explicit TPatternFont(TPatternMasterFont* master);
  ~TPatternFont() override;

  TPatternMasterFont& Master() const { return *mpMaster; }
  // The cell: glyph plus spacing.
  int CellWidth() const { return mpMaster->CellWidth(); }
  int CellHeight() const { return mpMaster->CellHeight(); }

  // Copies one cell; a kind outside the rows draws nothing.
  void DrawGlyph(TSurface& surface, const TPoint& point, int glyph, int rowKind);
  void DrawCenterBarGlyph(TSurface& surface, const TPoint& point, int glyph, int centerBarKind);
  // Three cells: letter, "-" or "#", octave; "OFF" for 120; dotted for 121.
  void DrawNote(TSurface& surface, const TPoint& point, int note, int rowKind);
  void DrawCenterBarNote(TSurface& surface, const TPoint& point, int note, int centerBarKind);

  // The background of a row; black outside the kinds.
  TColor RowBackColor(int rowKind) const;
  TColor CenterBarBackColor(int centerBarKind) const;
  void FillRow(TSurface& surface, const TPoint& point, int width, int rowKind) const;
  void FillCenterBarRow(TSurface& surface, const TPoint& point, int width, int centerBarKind) const;

  // Null until the first draw (and after the master changed).
  TSurface* Atlas() const { return mpAtlas.Get(); }
  void BuildAtlas();

 private:
  void OnMasterFontChanged(TObservable* sender, TNotificationKind kind);
  void DropAtlas() { mpAtlas = nullptr; }
  bool EnsureAtlas();
  void CopyCell(TSurface& surface, const TPoint& point, int glyph, int top, int height);
  void DrawGlyphRow(int top, int boxTop, const TColor& back, const TColor& text, bool centerBar);

  TPtr<TPatternMasterFont> mpMaster;
  TPtr<TSurface> mpAtlas;
};

}  // namespace velmora
