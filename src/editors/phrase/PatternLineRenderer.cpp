/*
 * Draws pattern lines as rows of glyphs, directly or through a cache of offscreen chunks holding
 * kLinesPerChunk lines each. DrawLine and DrawCursorLine both take their cells from ForEachCell,
 * whose steps must add up to the column widths of the layout. UpdateCache compares the lines,
 * selection, muting and dimming with what it remembered, redraws the lines that differ into locked
 * chunks and then remembers the new state. DrawCachedLines only copies what the chunks hold, so
 * UpdateCache has to run before it.
 */
#include "editors/phrase/PatternLineRenderer.h"

#include <algorithm>

#include "editors/phrase/PatternEditorPrefs.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Marks a field without a colour of its own; FieldRowKind then returns the plain row kind.
constexpr int kNoCategory = -1;
// For commands that are present but not valid in the container, as opposed to no command at all.
constexpr int kUnknownCategory = kCommandClassNone;
// The selection on the cursor line is filled this many pixels higher than a glyph cell.
constexpr int kCursorLineExtra = 6;

bool HidesZeroEffects() {
  const TPatternEditorPrefs* pPrefs = TPatternEditorPrefs::Instance();
  // Without a preferences object zero effects are hidden, as if the option were on.
  return !pPrefs || pPrefs->mHideZeroPatternEffects.Value();
}

bool HighlightsSyntax() {
  const TPatternEditorPrefs* pPrefs = TPatternEditorPrefs::Instance();
  // Highlighting is likewise on when there are no preferences.
  return !pPrefs || pPrefs->mSyntaxHighlightingInPattern.Value();
}

int GlyphOfFirst(TPatternLineCharPair pair) { return PatternGlyphOfChar(FirstChar(pair)); }
int GlyphOfSecond(TPatternLineCharPair pair) { return PatternGlyphOfChar(SecondChar(pair)); }

// The four cells of an effect: dotted for a hidden zero, else the number
// (a leading "0" dotted) and the amount's two digits.
void EffectGlyphs(TPatternLineCharPair number, int amount, bool hidden, int glyphs[4]) {
  if (hidden) {
    glyphs[0] = glyphs[1] = glyphs[2] = glyphs[3] = kGlyphDotted;
    return;
  }
  const TPatternLineCharPair digits = SetHexPair(amount);
  // Command 05 thus shows a dotted cell and a 5, while the amount keeps its leading zero.
  glyphs[0] = FirstChar(number) == u'0' ? int(kGlyphDotted) : GlyphOfFirst(number);
  glyphs[1] = GlyphOfSecond(number);
  glyphs[2] = GlyphOfFirst(digits);
  glyphs[3] = GlyphOfSecond(digits);
}

}  // namespace

// ---- layout

int TPatternColumnLayout::NoteColumnWidth(const TPatternLineContainer& container, int cellWidth) {
  // Each field ends in a gap of 6 pixels, the instrument sits 2 pixels after the note and shares
  // its gap. With 8 pixel cells and instrument, volume and delay shown this is 30 + 18 + 2 * 22 =
  // 92. ForEachNoteColumnCell advances by the same amounts, so the two must change together.
  int width = 3 * cellWidth + 6;
  if (container.InstrumentColumnIsVisible()) width += 2 * cellWidth + 2;
  const int twoCharFields = int(container.VolumeColumnIsVisible()) +
                            int(container.PanningColumnIsVisible()) +
                            int(container.DelayColumnIsVisible());
  width += twoCharFields * (2 * cellWidth + 6);
  if (container.SampleEffectsColumnIsVisible()) width += 4 * cellWidth + 6;
  return width;
}

int TPatternColumnLayout::TotalWidth(const TPatternLineContainer& container, int cellWidth) {
  // The gap after the last column is not part of the width.
  return container.NumberOfVisibleNoteColumns() * NoteColumnWidth(container, cellWidth) +
         container.NumberOfVisibleEffectColumns() * EffectColumnWidth(cellWidth) - 6;
}

int TPatternColumnLayout::ColumnRangeWidth(const TPatternLineContainer& container, int cellWidth,
                                           int first, int end) {
  // Without this an empty range would come out as -6.
  if (end <= first) {
    return 0;
  }
  const int noteColumns = container.NumberOfVisibleNoteColumns();
  int width = 0;
  // Column indices count the note columns first and go on with the effect columns; the end is
  // exclusive.
  for (int column = first; column < end; ++column) {
    width +=
        column < noteColumns ? NoteColumnWidth(container, cellWidth) : EffectColumnWidth(cellWidth);
  }
  return width - 6;
}

// ---- renderer

TPatternLineRenderer::TPatternLineRenderer(TPatternFont* font, int kind)
    : mpFont(font), mKind(kind) {}

TPatternLineRenderer::~TPatternLineRenderer() = default;

// The play position wins over the selection, the selection over dimming. The beat picks the
// highlighted variant of each except the play position, and the focus only matters for selected
// rows.
int TPatternLineRenderer::RowKind(int lineIndex, bool isPlayPosition, bool selected, bool dimmed,
                                  bool hasFocus) const {
  const bool beat = lineIndex % std::max(1, LinesPerBeat()) == 0;
  if (isPlayPosition) {
    return kRowPlayPosition;
  }
  if (selected) {
    return beat ? (hasFocus ? kRowSelectedHighlighted : kRowStandBySelectedHighlighted)
                : (hasFocus ? kRowSelected : kRowStandBySelected);
  }
  if (dimmed) {
    return beat ? kRowDimmedHighlighted : kRowDimmed;
  }
  return beat ? kRowHighlighted : kRowDefault;
}

// Syntax colours replace only the default and the highlighted kind, so a selected, dimmed or
// playing row keeps one colour for all its fields.
int TPatternLineRenderer::FieldRowKind(int lineIndex, bool isPlayPosition, bool selected,
                                       bool dimmed, bool hasFocus, int category) const {
  const int kind = RowKind(lineIndex, isPlayPosition, selected, dimmed, hasFocus);
  if (category == kNoCategory || dimmed || isPlayPosition || !HighlightsSyntax()) {
    return kind;
  }
  if (kind == kRowDefault) {
    return PatternColorRow(category);
  }
  return kind == kRowHighlighted ? HighlightedPatternColorRow(category) : kind;
}

// The value -1 widens the question: as column it asks for the whole track on this line, as
// position for the column as a whole.
bool TPatternLineRenderer::IsSelected(const TPatternSelection& selection, int lineIndex, int column,
                                      int position) const {
  const int track = SelectionTrackIndex(selection, lineIndex, column);
  if (column == -1) {
    return selection.ContainsTrackAndLine(track, lineIndex);
  }
  if (position == -1) {
    return selection.ContainsColumn(track, lineIndex, column);
  }
  return selection.ContainsPosition(track, lineIndex, column, position);
}

// Calls cell with x, glyph, field position, cursor position and colour category for each shown
// cell of the column, from left to right. Hidden fields neither call it nor take up width.
template <typename TCell>
void TPatternLineRenderer::ForEachNoteColumnCell(const TPatternLineContainer& container,
                                                 const TPatternLine& line, int column, int x,
                                                 TCell cell) const {
  using C = TPatternLineContainer;
  const int w = mpFont->CellWidth();
  const TPatternLineNoteColumn& fields = line.NoteColumn(column);
  const auto twoCells = [&](int at, int first, int second, int field, int category) {
    // Both digits report the field's first position, so they are selected together, while their
    // own positions differ so that the cursor can stand on either.
    const int position = container.NoteColumnFieldPosition(field);
    cell(at, first, position, position, category);
    cell(at + w, second, position, position + 1, category);
  };
  int glyphs[4];
  PatternNoteGlyphs(fields.mNote.mValue, glyphs);
  // The three cells of a note share position 0: the cursor covers them as one.
  for (int i = 0; i < 3; ++i) {
    cell(x + i * w, glyphs[i], 0, 0, kNoCategory);
  }
  int cursor = x + 3 * w;
  if (container.InstrumentColumnIsVisible()) {
    const int instrument = fields.mInstrument.mValue;
    if (instrument == kPatternLineValueEmpty) {
      twoCells(cursor + 2, kGlyphShortDash, kGlyphShortDash, C::kInstrumentField, kNoCategory);
    } else {
      const TPatternLineCharPair digits = SetHexPair(instrument);
      twoCells(cursor + 2, GlyphOfFirst(digits), GlyphOfSecond(digits), C::kInstrumentField,
               kNoCategory);
    }
    cursor += 2 + 2 * w;
  }
  // The gap after the note, or after the instrument when it is shown, is added once for both
  // cases.
  cursor += 6;
  // This also moves the cursor on, so it must be called only for visible fields and in their order
  // on screen.
  const auto volPan = [&](TPatternLineVolPan value, int field, int category) {
    if (value.IsEmpty()) {
      twoCells(cursor, kGlyphLowDot, kGlyphLowDot, field, category);
    } else {
      twoCells(cursor, GlyphOfFirst(value.mValue), GlyphOfSecond(value.mValue), field, category);
    }
    cursor += 2 * w + 6;
  };
  if (container.VolumeColumnIsVisible()) {
    volPan(fields.mVolume, C::kVolumeField, VolumeColumnCategory(fields.mVolume.mValue));
  }
  if (container.PanningColumnIsVisible()) {
    // The last column's panning of a MIDI command keeps its plain colour.
    const bool midi = column == container.NumberOfVisibleNoteColumns() - 1 &&
                      container.EffectColumnHoldsMidiValue(line, 0);
    volPan(fields.mPanning, C::kPanningField,
           midi ? kNoCategory : int(PanningColumnCategory(fields.mPanning.mValue)));
  }
  if (container.DelayColumnIsVisible()) {
    const int delay = fields.mDelay.mValue;
    // A delay of zero shows dashes in place of 00 but keeps the delay colour.
    const TPatternLineCharPair digits = SetHexPair(delay);
    twoCells(cursor, delay == 0 ? int(kGlyphDash) : GlyphOfFirst(digits),
             delay == 0 ? int(kGlyphDash) : GlyphOfSecond(digits), C::kDelayField,
             kCommandClassDelay);
    cursor += 2 * w + 6;
  }
  if (container.SampleEffectsColumnIsVisible()) {
    const TPatternLineCharPair number = fields.mEffectNumber.mValue;
    const int amount = fields.mEffectValue.mValue;
    // An empty number has no category, a valid one that of its command, and any other the unknown
    // one.
    const int category = number == kEmptyCommand ? kNoCategory
                         : container.IsEffectCommandValid(number)
                             ? int(EffectCommandCategory(number))
                             : kUnknownCategory;
    // Only number and amount both at zero are hidden; an amount without a number stays readable.
    EffectGlyphs(number, amount, HidesZeroEffects() && number == kEmptyCommand && amount == 0,
                 glyphs);
    const int numberPosition = container.NoteColumnFieldPosition(C::kSampleEffectNumberField);
    const int amountPosition = container.NoteColumnFieldPosition(C::kSampleEffectAmountField);
    for (int i = 0; i < 4; ++i) {
      const int field = i < 2 ? numberPosition : amountPosition;
      // The low bit of i separates the two digits of each half: cells 0 and 1 take the number's
      // position and the next, cells 2 and 3 the amount's.
      cell(cursor + i * w, glyphs[i], field, field + (i & 1), category);
    }
  }
}

template <typename TCell>
void TPatternLineRenderer::ForEachEffectColumnCell(const TPatternLineContainer& container,
                                                   const TPatternLine& line, int column, int x,
                                                   TCell cell) const {
  const int w = mpFont->CellWidth();
  const TPatternLineEffectColumn& fields = line.EffectColumn(column);
  const TPatternLineCharPair number = fields.mNumber.mValue;
  const int amount = fields.mValue.mValue;
  const bool midi = container.EffectColumnHoldsMidiValue(line, column);
  int category = kNoCategory;
  // A MIDI value uses both fields as plain data, so it gets no command colour, and further down it
  // is not hidden when zero.
  if (!midi && number != kEmptyCommand) {
    category = kUnknownCategory;
    if (container.IsEffectCommandValid(number)) {
      category = EffectCommandCategory(number);
      // A command in the device class still has to pass IsDeviceCommand, or it is coloured as
      // unknown.
      if (category == kCommandClassDevice && !IsDeviceCommand(number)) {
        category = kUnknownCategory;
      }
    }
  }
  int glyphs[4];
  EffectGlyphs(number, amount,
               !midi && HidesZeroEffects() && number == kEmptyCommand && amount == 0, glyphs);
  // Number and amount are 2 pixels apart: with 8 pixel cells the offsets are 0, 8, 18 and 26.
  const int cellX[4] = {x, x + w, x + 2 * w + 2, x + 3 * w + 2};
  for (int i = 0; i < 4; ++i) {
    // Selection works on the halves, 0 for the number and 2 for the amount; the cursor uses all
    // four positions.
    const int field = i < 2 ? 0 : 2;
    cell(cellX[i], glyphs[i], field, i, category);
  }
}

// Adds the column index to each cell, numbering effect columns after the note columns: with two
// note columns the first effect column is 2. The selection tests use the same numbering.
template <typename TCell>
void TPatternLineRenderer::ForEachCell(const TPatternLineContainer& container,
                                       const TPatternLine& line, const TPoint& point,
                                       TCell cell) const {
  const int noteColumns = container.NumberOfVisibleNoteColumns();
  int x = point.mX;
  for (int i = 0; i < noteColumns; ++i) {
    ForEachNoteColumnCell(container, line, i, x,
                          [&](int cx, int glyph, int field, int position, int category) {
                            cell(i, cx, glyph, field, position, category);
                          });
    x += NoteColumnWidth();
  }
  for (int e = 0; e < container.NumberOfVisibleEffectColumns(); ++e) {
    ForEachEffectColumnCell(container, line, e, x,
                            [&](int cx, int glyph, int field, int position, int category) {
                              cell(noteColumns + e, cx, glyph, field, position, category);
                            });
    x += EffectColumnWidth();
  }
}

TColor TPatternLineRenderer::SeparatorColor() const {
  const TColor main = MainThemeColor(TSkinColors::kMainBack);
  const TSkin* pSkin = TSkin::Instance();
  // Without a skin the main colour is blended with itself.
  return BlendColors(main, pSkin ? pSkin->BodyShadeColor() : main, 128);
}

void TPatternLineRenderer::DrawSeparators(TSurface& surface, const TPatternLineContainer& container,
                                          const TPoint& point) const {
  const int noteColumns = container.NumberOfVisibleNoteColumns();
  const bool afterLast =
      container.SampleEffectsColumnIsVisible() && container.NumberOfVisibleEffectColumns() > 0;
  const TColor color = SeparatorColor();
  int x = point.mX;
  for (int i = 0; i < noteColumns; ++i) {
    x += NoteColumnWidth();
    // The separator is left out only after a single note column when afterLast is false.
    if (i > 0 || i != noteColumns - 1 || afterLast) {
      // x is already the start of the next column, so the line stands 4 pixels before its text,
      // inside the gap.
      surface.DrawVerticalLine(TPoint{x - 4, point.mY}, mpFont->CellHeight(), color, 1.0f);
    }
  }
}

// Paints in layers: row backgrounds, the selection over them, then the glyphs and last the
// separators. A different order would cover what was drawn before.
void TPatternLineRenderer::DrawLine(TSurface& surface, const TPatternLineContainer& container,
                                    const TPoint& point, int lineIndex, bool isPlayPosition,
                                    bool showSelection, bool dimmed, bool hasFocus) {
  const TPatternLine& line = container.Line(lineIndex);
  const int noteColumns = container.NumberOfVisibleNoteColumns();
  const int y = point.mY;
  // A collapsed track is one cell in the middle that only tells whether the line has content; the
  // selection is then asked for the track as a whole.
  if (DrawsCollapsed()) {
    const bool selected = showSelection && IsSelected(Selection(), lineIndex, -1, -1);
    const int kind = RowKind(lineIndex, isPlayPosition, selected, dimmed, hasFocus);
    mpFont->FillRow(surface, point, NoteColumnWidth(), kind);
    mpFont->DrawGlyph(surface, TPoint{point.mX + (NoteColumnWidth() - mpFont->CellWidth()) / 2, y},
                      LineHasContent(lineIndex) ? kGlyphBlock : kGlyphDotted, kind);
    return;
  }
  std::array<bool, TPatternLineContainer::kMaxNoteColumns> columnDimmed{};
  int x = point.mX;
  for (int i = 0; i < noteColumns; ++i) {
    // A muted note column looks dimmed on its own. Effect columns follow only the dimming of the
    // whole line.
    columnDimmed[size_t(i)] = dimmed || NoteColumnIsMuted(i);
    // Rows start 3 pixels left of the text, so that the 6 pixel gap is shared evenly by
    // neighbouring columns. The selection is passed as false because it may cover just some of the
    // fields; FillSelection adds it afterwards.
    mpFont->FillRow(surface, TPoint{x - 3, y}, NoteColumnWidth(),
                    RowKind(lineIndex, isPlayPosition, false, columnDimmed[size_t(i)], hasFocus));
    x += NoteColumnWidth();
  }
  for (int e = 0; e < container.NumberOfVisibleEffectColumns(); ++e) {
    mpFont->FillRow(surface, TPoint{x - 3, y}, EffectColumnWidth(),
                    RowKind(lineIndex, isPlayPosition, false, dimmed, hasFocus));
    x += EffectColumnWidth();
  }
  const TPatternSelection& selection = Selection();
  // On the play position the row keeps its own background, matching the precedence in RowKind.
  if (showSelection && !isPlayPosition) {
    FillSelection(surface, selection, lineIndex, point, mpFont->CellHeight(),
                  mpFont->RowBackColor(RowKind(lineIndex, false, true, false, hasFocus)));
  }
  ForEachCell(
      container, line, point,
      [&](int column, int cx, int glyph, int field, int /*position*/, int category) {
        // Asked per field, so that in a partly selected column only the selected glyphs change
        // colour.
        const bool selected = showSelection && IsSelected(selection, lineIndex, column, field);
        const bool fieldDimmed = column < noteColumns ? columnDimmed[size_t(column)] : dimmed;
        mpFont->DrawGlyph(
            surface, TPoint{cx, y}, glyph,
            FieldRowKind(lineIndex, isPlayPosition, selected, fieldDimmed, hasFocus, category));
      });
  if (!isPlayPosition) {
    DrawSeparators(surface, container, point);
  }
}

// Draws the line at the centre bar from the line it is given, with the bar's own colours.
// cursorPosition counts the cursor positions across all columns, and a negative one shows no
// cursor. Without a container nothing is drawn.
void TPatternLineRenderer::DrawCursorLine(TSurface& surface, const TPoint& point,
                                          const TPatternLine& line, int lineIndex,
                                          int cursorPosition, bool collapsed, bool hasFocus) {
  const TPatternLineContainer* pContainer = mLineContainer.Get();
  if (!pContainer) {
    return;
  }
  const TPatternLineContainer& container = *pContainer;
  const int y = point.mY;
  const int background = hasFocus ? kCenterBarFocused : kCenterBarUnfocused;
  const int cursorKind = hasFocus ? kCenterBarCursor : kCenterBarStandByCursor;
  if (collapsed) {
    // With a single cell there is no position to compare, so any cursor on the track marks it.
    const int kind = cursorPosition >= 0 ? cursorKind : CenterBarRowKind(false, hasFocus);
    mpFont->FillCenterBarRow(surface, point, NoteColumnWidth(), kind);
    mpFont->DrawCenterBarGlyph(surface,
                               TPoint{point.mX + (NoteColumnWidth() - mpFont->CellWidth()) / 2, y},
                               LineHasContent(lineIndex) ? kGlyphBlock : kGlyphDotted, kind);
    return;
  }
  const int noteColumns = container.NumberOfVisibleNoteColumns();
  int x = point.mX;
  for (int i = 0; i < noteColumns; ++i) {
    mpFont->FillCenterBarRow(surface, TPoint{x - 3, y}, NoteColumnWidth(), background);
    x += NoteColumnWidth();
  }
  for (int e = 0; e < container.NumberOfVisibleEffectColumns(); ++e) {
    mpFont->FillCenterBarRow(surface, TPoint{x - 3, y}, EffectColumnWidth(), background);
    x += EffectColumnWidth();
  }
  const TPatternSelection& selection = Selection();
  FillSelection(
      surface, selection, lineIndex, point, mpFont->CellHeight() + kCursorLineExtra,
      mpFont->CenterBarBackColor(hasFocus ? kCenterBarSelected : kCenterBarStandBySelected));
  const int positions = container.PositionsPerNoteColumn();
  ForEachCell(container, line, point,
              [&](int column, int cx, int glyph, int field, int position, int /*category*/) {
                // The first cursor position of the column: a note column takes
                // PositionsPerNoteColumn, an effect column 4. With 8 positions and two note
                // columns, column 3 starts at 16 + 4 = 20 and its amount at 22.
                const int first = column < noteColumns
                                      ? column * positions
                                      : noteColumns * positions + 4 * (column - noteColumns);
                // The cursor takes precedence over the selection.
                const int kind =
                    first + position == cursorPosition
                        ? cursorKind
                        : CenterBarRowKind(IsSelected(selection, lineIndex, column, field),
                                           hasFocus);
                mpFont->DrawCenterBarGlyph(surface, TPoint{cx, y}, glyph, kind);
              });
}

void TPatternLineRenderer::DrawEmptyRow(TSurface& surface, const TPoint& point, int width,
                                        const TColor& color) {
  surface.FillRect(TRect{point.mX, point.mY, width, mpFont->CellHeight()}, color, 1.0f);
  if (const TPatternLineContainer* pContainer = mLineContainer.Get()) {
    DrawSeparators(surface, *pContainer, point);
  }
}

// Fills one rectangle per column, from the first to the last selected field. The offsets follow
// the visible fields only, so they must list the same fields in the same order as
// ForEachNoteColumnCell.
void TPatternLineRenderer::FillSelection(TSurface& surface, const TPatternSelection& selection,
                                         int lineIndex, const TPoint& point, int height,
                                         const TColor& color, float opacity) const {
  const TPatternLineContainer* pContainer = mLineContainer.Get();
  if (!pContainer) {
    return;
  }
  using C = TPatternLineContainer;
  const TPatternLineContainer& container = *pContainer;
  const auto fill = [&](int x, int start, int end) {
    if (end > start) {
      surface.FillRect(TRect{x + start, point.mY, end - start, height}, color, opacity);
    }
  };
  struct TField {
    int mWidth;
    int mField;
  };
  const int noteColumns = container.NumberOfVisibleNoteColumns();
  const int effectColumns = container.NumberOfVisibleEffectColumns();
  int x = point.mX;
  for (int i = 0; i < noteColumns; ++i) {
    if (IsSelected(selection, lineIndex, i, -1)) {
      // Seven is the most a column can show: the note, four fields of two characters and the two
      // halves of the sample effect.
      TField fields[7];
      int count = 0;
      fields[count++] = {NoteFieldWidth(), C::kNoteField};
      const bool shown[] = {container.InstrumentColumnIsVisible(),
                            container.VolumeColumnIsVisible(), container.PanningColumnIsVisible(),
                            container.DelayColumnIsVisible()};
      for (int f = 0; f < 4; ++f) {
        // This relies on the field constants for instrument, volume, panning and delay following
        // one another in that order.
        if (shown[f]) fields[count++] = {TwoCharFieldWidth(), C::kInstrumentField + f};
      }
      if (container.SampleEffectsColumnIsVisible()) {
        fields[count++] = {SampleEffectCommandWidth(), C::kSampleEffectNumberField};
        fields[count++] = {SampleEffectCommandWidth() + 6, C::kSampleEffectAmountField};
      }
      // The first index of -1 means that none of the visible fields is selected, in which case
      // nothing is filled.
      int start = 0, end = 0, offset = 0, first = -1, last = -1;
      for (int k = 0; k < count; ++k) {
        if (IsSelected(selection, lineIndex, i,
                       container.NoteColumnFieldPosition(fields[k].mField))) {
          if (first < 0) {
            first = k;
            start = offset;
          }
          last = k;
          end = offset + fields[k].mWidth;
        }
        offset += fields[k].mWidth;
      }
      if (first >= 0) {
        // A selected note extends the fill 3 pixels into the gap before its column; the first
        // column has no neighbour there. On the right the fill ends 3 pixels earlier unless the
        // note is the only selected field.
        if (first == 0 && i > 0) start -= 3;
        if (last != 0) end -= 3;
        fill(x, start, end);
      }
    }
    x += NoteColumnWidth();
  }
  for (int e = 0; e < effectColumns; ++e) {
    const int column = noteColumns + e;
    if (IsSelected(selection, lineIndex, column, -1)) {
      const bool number = IsSelected(selection, lineIndex, column, 0);
      const bool amount = IsSelected(selection, lineIndex, column, 2);
      // With an EffectNumberWidth of 16 the split is at 18: the number alone fills 0 to 18, the
      // amount alone 18 to 34, both 0 to 34. The 3 pixels added below join the fill to that of
      // neighbouring columns.
      const int split = EffectNumberWidth() + 2;
      int start = number ? 0 : split;
      int end = amount ? split + EffectNumberWidth() : (number ? split : 0);
      if (number && column > 0) start -= 3;
      if (amount && e != effectColumns - 1) end += 3;
      if (number || amount) fill(x, start, end);
    }
    x += EffectColumnWidth();
  }
}

// ---- the line cache

void TPatternLineRenderer::SetLineContainer(TPatternLineContainer* container, bool fullRedraw) {
  if (container == mLineContainer.Get()) {
    return;
  }
  mLineContainer = container;
  mContainerChanged = true;
  if (fullRedraw) {
    mFullRedraw = true;
  }
}

// Dropping the chunks makes ChunkForLine create them again with the current width and cell height.
// It also serves as the restore callback of the surfaces.
void TPatternLineRenderer::Invalidate() {
  mpChunks.clear();
  mRendered.fill(false);
  mFullRedraw = true;
}

int TPatternLineRenderer::ChunkCount() const {
  const TPatternLineContainer* pContainer = mLineContainer.Get();
  // The added one holds the lines left over by the division. When the count divides evenly, that
  // chunk has no line to draw and never gets a surface.
  return pContainer ? pContainer->NumberOfLines() / kLinesPerChunk + 1 : 0;
}

// Dimming and muting change how a line looks but not its content, so the snapshots cannot reveal
// them.
bool TPatternLineRenderer::ColumnStateChanged() const {
  if (LineIsDimmed() != mRememberedDimmed) {
    return true;
  }
  for (int i = 0; i < TPatternLineContainer::kMaxNoteColumns; ++i) {
    if (NoteColumnIsMuted(i) != mRememberedMuted[size_t(i)]) {
      return true;
    }
  }
  return false;
}

// Does not compare the lines themselves; a change in their content has to arrive through
// mLinesChanged. The comparison line by line is left to RenderChangedLines.
bool TPatternLineRenderer::NeedsUpdate() const {
  const TPatternLineContainer* pContainer = mLineContainer.Get();
  if (!pContainer) {
    return false;
  }
  return mContainerChanged || mLinesChanged || mFullRedraw ||
         pContainer->NumberOfLines() != mRememberedLineCount || ColumnStateChanged() ||
         Selection() != mRememberedSelection;
}

void TPatternLineRenderer::ResizeChunks() {
  const int current = int(mpChunks.size());
  const int needed = ChunkCount();
  if (current < needed) {
    // The last chunk can reach past the highest line number, so the end is capped to stay inside
    // mRendered. Chunks that already exist keep their lines.
    const int end = std::min(needed * kLinesPerChunk, int(TPatternLineContainer::kNumberOfLines));
    std::fill(mRendered.begin() + current * kLinesPerChunk, mRendered.begin() + end, false);
  }
  mpChunks.resize(size_t(needed));
}

TSurface* TPatternLineRenderer::ChunkForLine(int line) {
  TPtr<TSurface>& chunk = mpChunks[size_t(line / kLinesPerChunk)];
  // Surfaces are made when a line of theirs is first drawn. Without a graphics port the result is
  // null, which RenderLine checks.
  if (!chunk) {
    if (TGraphPort* pPort = TGraphPort::Instance()) {
      chunk = pPort->CreateLockedOffscreenSurface(
          TSurfaceSize{TotalWidth(), kLinesPerChunk * mpFont->CellHeight()},
          TRestoreCallback(this, &TPatternLineRenderer::Invalidate));
    }
  }
  return chunk.Get();
}

void TPatternLineRenderer::FitSnapshots(int count, bool clearRendered) {
  const int current = int(mSnapshots.size());
  if (clearRendered) {
    // Lines that gain a snapshot have an empty one at first, so they are marked as not drawn
    // instead of being compared with it.
    for (int j = current; j < std::min(count, int(TPatternLineContainer::kNumberOfLines)); ++j) {
      mRendered[size_t(j)] = false;
    }
  }
  mSnapshots.resize(size_t(std::max(0, count)));
}

// Needs a container and a snapshot entry for the line, so FitSnapshots must come first. The play
// position is passed as false: the cache holds the ordinary look of each line.
void TPatternLineRenderer::RenderLine(int line) {
  const TPatternLineContainer& container = *mLineContainer.Get();
  TSurface* pChunk = ChunkForLine(line);
  if (pChunk) {
    if (!pChunk->IsLocked()) pChunk->Lock();
    DrawLine(*pChunk, container, TPoint{0, (line % kLinesPerChunk) * mpFont->CellHeight()}, line,
             false, true, LineIsDimmed(), HasFocus());
  }
  mRendered[size_t(line)] = true;
  mSnapshots[size_t(line)] = container.Line(line);
}

void TPatternLineRenderer::RenderAllLines(int count) {
  const TPatternLineContainer& container = *mLineContainer.Get();
  const int lines = std::min(container.NumberOfLines(), int(TPatternLineContainer::kNumberOfLines));
  FitSnapshots(lines, false);
  for (int j = 0; j < lines; ++j) {
    mSnapshots[size_t(j)] = container.Line(j);
  }
  // Only the first count lines are drawn. The others stay marked as not rendered and are drawn by
  // the next update that goes through RenderChangedLines.
  for (int j = 0; j < lines && j < count; ++j) {
    RenderLine(j);
  }
}

void TPatternLineRenderer::RenderChangedLines() {
  const TPatternLineContainer& container = *mLineContainer.Get();
  const int lines = std::min(container.NumberOfLines(), int(TPatternLineContainer::kNumberOfLines));
  const TPatternSelection& selection = Selection();
  // These two must be worked out before RememberState overwrites the values they compare with.
  const bool selectionChanged = selection != mRememberedSelection;
  const bool columnsChanged = ColumnStateChanged();
  FitSnapshots(lines, true);
  const auto inLines = [](const TPatternSelection& s, int j) {
    // The last selected line is included in the range.
    return j >= s.mLines.mMin && j <= s.mLines.mMax;
  };
  for (int j = 0; j < lines; ++j) {
    if (columnsChanged || j >= mRememberedLineCount ||
        (selectionChanged && (inLines(selection, j) || inLines(mRememberedSelection, j))) ||
        !mRendered[size_t(j)] || mSnapshots[size_t(j)].DiffersFrom(container.Line(j))) {
      RenderLine(j);
    }
  }
}

// Runs after drawing, since RenderChangedLines still needs the old values, and requires a
// container.
void TPatternLineRenderer::RememberState() {
  mRememberedLineCount = mLineContainer.Get()->NumberOfLines();
  mContainerChanged = false;
  mLinesChanged = false;
  mRememberedDimmed = LineIsDimmed();
  for (int i = 0; i < TPatternLineContainer::kMaxNoteColumns; ++i) {
    mRememberedMuted[size_t(i)] = NoteColumnIsMuted(i);
  }
  mRememberedSelection = Selection();
}

void TPatternLineRenderer::UpdateCache(int lineCount) {
  if (!mLineContainer.Get()) {
    return;
  }
  // Asked before ResizeChunks, which would fill an empty chunk list and hide that nothing has been
  // drawn yet.
  const bool full = mFullRedraw || mpChunks.empty();
  // Cleared before drawing, so that a request for a full redraw arriving meanwhile is kept for the
  // next call.
  mFullRedraw = false;
  if (int(mpChunks.size()) != ChunkCount()) {
    ResizeChunks();
  }
  for (TPtr<TSurface>& chunk : mpChunks) {
    if (chunk && !chunk->IsLocked()) chunk->Lock();
  }
  if (full) {
    mRendered.fill(false);
    RenderAllLines(lineCount);
  } else {
    RenderChangedLines();
  }
  // This second pass also reaches the chunks created while drawing, so all are unlocked by the
  // time DrawCachedLines copies from them.
  for (TPtr<TSurface>& chunk : mpChunks) {
    if (chunk && chunk->IsLocked()) chunk->Unlock();
  }
  RememberState();
}

void TPatternLineRenderer::DrawCachedLines(const TRect& source, TSurface& target,
                                           const TPoint& point) {
  const int chunkHeight = kLinesPerChunk * mpFont->CellHeight();
  // A cell height of zero would divide by zero below, and a negative start would give a negative
  // chunk index.
  if (chunkHeight <= 0 || source.mY < 0) {
    return;
  }
  int chunk = source.mY / chunkHeight;
  int offset = source.mY - chunk * chunkHeight;
  int remaining = source.mHeight;
  int y = point.mY;
  while (remaining > 0 && chunk < int(mpChunks.size())) {
    // Each pass takes what is left of one chunk. With chunks 320 high, a source at 600 of height
    // 100 takes 40 rows from chunk 1 at offset 280, then 60 from the top of chunk 2.
    const int visible = std::min(remaining, chunkHeight - offset);
    if (TSurface* pChunk = mpChunks[size_t(chunk)].Get()) {
      target.HardwareBlit(TPoint{point.mX, y}, pChunk,
                          TRect{source.mX, offset, source.mWidth, visible}, false);
    }
    // The position moves on for a chunk without a surface too, so the ones after it still land in
    // their place.
    y += visible;
    remaining -= visible;
    offset = 0;
    ++chunk;
  }
}

}  // namespace velmora
