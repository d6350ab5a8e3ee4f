/*
 * Draws pattern text by copying ready-made glyph cells from an offscreen atlas. The atlas has one
 * column per glyph and one row per colour kind: first the line rows, then the taller centre bar
 * rows. The first draw builds it, and it is dropped when the master font has changed or the
 * surface asks to be restored, so the next draw builds it again. Colours are fixed in the atlas at
 * that moment, while the row fills read the theme on every call. Building and drawing must
 * therefore agree on cell sizes, row order and the way selection colours are mixed.
 */
#include "editors/phrase/PatternFont.h"

#include <algorithm>

#include "gui/platform/surface/SurfaceMath.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Extra pixels in the height of a centre bar row. BuildAtlas shifts the glyphs down by 3, half of
// this, to centre them, so the two change together.
constexpr int kCenterBarExtra = 6;
constexpr int kCategoryCount = 8;

// Back and text are the colours before covering. The cover goes over the finished row, text
// included, so a selected row still shows its normal colours through it.
struct TRowColors {
  TColor mBack;
  TColor mText;
  // The colour the row is covered with half and half, when it is.
  bool mCovered = false;
  // Meaningful only while mCovered is set.
  TColor mCover;
};

TColor HalfAndHalf(const TColor& a, const TColor& b) { return BlendColors(a, b, 128); }

// 153/256 of the main background and 101/256 of the pattern colour.
TColor Dimmed(const TColor& colour) {
  // With a main channel of 40 and a pattern channel of 200 the result is 23 + 78 = 101. The
  // weights add up to 254 of 256 and each part rounds down, so two channels of 255 give 252 and
  // the limit of 255 is not reached.
  const TColor main = MainThemeColor(TSkinColors::kMainBack);
  const auto mix = [](int m, int c) { return std::min(255, ((m * 153) >> 8) + ((c * 101) >> 8)); };
  return TColor(mix(main.mRed, colour.mRed), mix(main.mGreen, colour.mGreen),
                mix(main.mBlue, colour.mBlue));
}

// For the dots and dashes that stand for empty places, and for the block glyph in centre bars, so
// they differ from real text.
TColor MarkerColor(const TColor& text, const TColor& back) { return BlendColors(text, back, 166); }

// The range tests depend on the order of the row kinds: the highlighted rows come before
// kRowSelected, and the two selected kinds come before the two stand-by ones. The last branch
// takes whatever is left, so a new kind needs its own test before it.
TRowColors LineRowColors(int kind) {
  using C = TSkinColors;
  TRowColors colors;
  if (kind >= kRowSelected && kind <= kRowStandBySelectedHighlighted) {
    // A selected row borrows the colours of its unselected counterpart. The call goes one level
    // deep, because neither kind passed on lies in the selected range.
    colors = LineRowColors(kind == kRowSelected || kind == kRowStandBySelected ? kRowDefault
                                                                               : kRowHighlighted);
    colors.mCovered = true;
    colors.mCover = PatternThemeColor(kind <= kRowSelectedHighlighted ? C::kPatternSelection
                                                                     : C::kPatternStandBySelection);
  } else if (kind == kRowDimmed || kind == kRowDimmedHighlighted) {
    const bool beat = kind == kRowDimmedHighlighted;
    colors.mBack =
        Dimmed(PatternThemeColor(beat ? C::kPatternHighlightedBack : C::kPatternDefaultBack));
    colors.mText =
        Dimmed(PatternThemeColor(beat ? C::kPatternHighlightedFont : C::kPatternDefaultFont));
  } else if (kind == kRowPlayPosition) {
    colors.mBack = PatternThemeColor(C::kPatternPlayPositionBack);
    colors.mText = PatternThemeColor(C::kPatternPlayPositionFont);
  } else if (kind >= kRowHighlighted && kind < kRowSelected) {
    colors.mBack = PatternThemeColor(C::kPatternHighlightedBack);
    // The distance from kRowHighlighted is also the distance from the first highlighted font
    // colour, so the row kinds and the skin colours must keep the same order. The default rows
    // below do the same with the kind itself.
    colors.mText = PatternThemeColor(C::kPatternHighlightedFont + (kind - kRowHighlighted));
  } else {
    colors.mBack = PatternThemeColor(C::kPatternDefaultBack);
    colors.mText = PatternThemeColor(C::kPatternDefaultFont + kind);
  }
  return colors;
}

TRowColors CenterBarColors(int kind) {
  using C = TSkinColors;
  TRowColors colors;
  switch (kind) {
    case kCenterBarFocused:
    case kCenterBarSelected:
      colors.mBack = PatternThemeColor(C::kPatternCenterBarBack);
      colors.mText = PatternThemeColor(C::kPatternCenterBarFont);
      break;
    case kCenterBarUnfocused:
    case kCenterBarStandBySelected:
      colors.mBack = PatternThemeColor(C::kPatternCenterBarBackStandBy);
      colors.mText = PatternThemeColor(C::kPatternCenterBarFontStandBy);
      break;
    case kCenterBarCursor:
      colors.mBack = MainThemeColor(C::kSelectionBack);
      colors.mText = MainThemeColor(C::kSelectionFont);
      break;
    default:
      colors.mBack = MainThemeColor(C::kStandBySelectionBack);
      colors.mText = MainThemeColor(C::kStandBySelectionFont);
      break;
  }
  // The selected bars took the focused or unfocused colours above and differ from them only by
  // this cover.
  if (kind == kCenterBarSelected || kind == kCenterBarStandBySelected) {
    colors.mCovered = true;
    colors.mCover = PatternThemeColor(kind == kCenterBarSelected ? C::kPatternSelection
                                                                : C::kPatternStandBySelection);
  }
  return colors;
}

// Every pixel becomes the exact average with the colour, as the row's
// background colour is told (a blend at half opacity may round otherwise).
void CoverHalfAndHalf(TSurface& surface, const TRect& rect, const TColor& cover) {
  for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
    for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
      const TPoint point{x, y};
      surface.SetPixel(point, HalfAndHalf(surface.Pixel(point), cover), 1.0f);
    }
  }
}

// The colour an empty part of the row has in the atlas. It uses the same averaging as
// CoverHalfAndHalf, so a filled gap beside drawn glyphs shows no seam.
TColor BackOf(const TRowColors& colors) {
  return colors.mCovered ? HalfAndHalf(colors.mBack, colors.mCover) : colors.mBack;
}

// The note letters of the twelve classes, and whether each is sharp.
constexpr char16_t kNoteLetters[12] = {u'C', u'C', u'D', u'D', u'E', u'F',
                                       u'F', u'G', u'G', u'A', u'A', u'B'};
constexpr bool kNoteSharp[12] = {false, true,  false, true,  false, false,
                                 true,  false, true,  false, true,  false};

}  // namespace

// Note 61 gives class 1 and octave 5: the letter C, the sharp sign and glyph 5. The octave is used
// directly as a glyph index, so glyphs 0 to 9 must be the digits. Note 120 gives the three glyphs
// of the off text, and values outside 0 to 120 give three dotted glyphs.
void PatternNoteGlyphs(int note, int glyphs[3]) {
  glyphs[0] = glyphs[1] = glyphs[2] = kGlyphDotted;
  if (note == 120) {
    glyphs[0] = kGlyphOffO;
    glyphs[1] = kGlyphOffF1;
    glyphs[2] = kGlyphOffF2;
  } else if (note >= 0 && note < 120) {
    glyphs[0] = PatternGlyphOfChar(kNoteLetters[note % 12]);
    glyphs[1] = kNoteSharp[note % 12] ? kGlyphSharp : kGlyphDash;
    glyphs[2] = note / 12;
  }
}

// Categories 0 to 7 map to rows 1 to 8, right after the default row; others fall back to the
// default row.
int PatternColorRow(int category) {
  return category >= 0 && category < kCategoryCount ? category + 1 : kRowDefault;
}

// Categories 0 to 7 map to rows 10 to 17. LineRowColors counts from kRowHighlighted, so these
// numbers have to move with the enum.
int HighlightedPatternColorRow(int category) {
  return category >= 0 && category < kCategoryCount ? category + 10 : kRowHighlighted;
}

TPatternFont::TPatternFont(TPatternMasterFont* master) : mpMaster(master) {
  mpMaster->ChangedBang().AddObserver(this, &TPatternFont::OnMasterFontChanged, kDeliverDirect);
}

TPatternFont::~TPatternFont() { DetachAll(); }

void TPatternFont::OnMasterFontChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Other notification kinds are ignored: before the change the master would still give the old
  // sizes, and an atlas rebuilt then would be out of date.
  if (kind == kNotifyAfterChange) {
    DropAtlas();
  }
}

// A kind out of range gives a default colour, which FillRow then uses; the glyph drawing skips
// such a kind instead.
TColor TPatternFont::RowBackColor(int rowKind) const {
  return rowKind >= 0 && rowKind < kLineRowKindCount ? BackOf(LineRowColors(rowKind)) : TColor();
}

TColor TPatternFont::CenterBarBackColor(int centerBarKind) const {
  return centerBarKind >= 0 && centerBarKind < kCenterBarKindCount
             ? BackOf(CenterBarColors(centerBarKind))
             : TColor();
}

void TPatternFont::FillRow(TSurface& surface, const TPoint& point, int width, int rowKind) const {
  surface.FillRect(TRect{point.mX, point.mY, width, CellHeight()}, RowBackColor(rowKind), 1.0f);
}

void TPatternFont::FillCenterBarRow(TSurface& surface, const TPoint& point, int width,
                                    int centerBarKind) const {
  surface.FillRect(TRect{point.mX, point.mY, width, CellHeight() + kCenterBarExtra},
                   CenterBarBackColor(centerBarKind), 1.0f);
}

// A failed build leaves mpAtlas null, so the next draw tries again.
bool TPatternFont::EnsureAtlas() {
  if (!mpAtlas) {
    BuildAtlas();
  }
  return mpAtlas != nullptr;
}

// Checks only the glyph; the callers must have checked the row kind that `top` comes from. A bad
// glyph is turned away before it can cause an atlas build.
void TPatternFont::CopyCell(TSurface& surface, const TPoint& point, int glyph, int top,
                            int height) {
  if (glyph < 0 || glyph >= kPatternGlyphCount || !EnsureAtlas()) {
    return;
  }
  const int width = CellWidth();
  surface.Blit(point, mpAtlas.Get(), TRect{glyph * width, top, width, height}, 1.0f, false);
}

void TPatternFont::DrawGlyph(TSurface& surface, const TPoint& point, int glyph, int rowKind) {
  if (rowKind >= 0 && rowKind < kLineRowKindCount) {
    CopyCell(surface, point, glyph, rowKind * CellHeight(), CellHeight());
  }
}

void TPatternFont::DrawCenterBarGlyph(TSurface& surface, const TPoint& point, int glyph,
                                      int centerBarKind) {
  if (centerBarKind >= 0 && centerBarKind < kCenterBarKindCount) {
    const int height = CellHeight() + kCenterBarExtra;
    // The bar rows start below all line rows and are 6 pixels taller. With cells 12 high, bar kind
    // 2 starts 36 pixels below the last line row. BuildAtlas must place them the same way.
    CopyCell(surface, point, glyph, kLineRowKindCount * CellHeight() + centerBarKind * height,
             height);
  }
}

void TPatternFont::DrawNote(TSurface& surface, const TPoint& point, int note, int rowKind) {
  int glyphs[3];
  PatternNoteGlyphs(note, glyphs);
  for (int i = 0; i < 3; ++i) {
    DrawGlyph(surface, TPoint{point.mX + i * CellWidth(), point.mY}, glyphs[i], rowKind);
  }
}

void TPatternFont::DrawCenterBarNote(TSurface& surface, const TPoint& point, int note,
                                     int centerBarKind) {
  int glyphs[3];
  PatternNoteGlyphs(note, glyphs);
  for (int i = 0; i < 3; ++i) {
    DrawCenterBarGlyph(surface, TPoint{point.mX + i * CellWidth(), point.mY}, glyphs[i],
                       centerBarKind);
  }
}

// Draws every glyph once into the row starting at `top`, whose background must already be filled.
// `boxTop` moves the glyph box down within the row.
void TPatternFont::DrawGlyphRow(int top, int boxTop, const TColor& back, const TColor& text,
                                bool centerBar) {
  TSurface& atlas = *mpAtlas;
  TFont* pFont = mpMaster->CurrentFont();
  const int cellWidth = CellWidth();
  const int w = mpMaster->GlyphWidth();
  const int h = mpMaster->GlyphHeight();
  const TColor marker = MarkerColor(text, back);
  const int y = top + boxTop;
  for (int glyph = 0; glyph < kPatternGlyphCount; ++glyph) {
    // Half the spacing goes to the left; with an odd spacing the spare pixel ends up on the right,
    // so a spacing of 1 shifts nothing.
    const int x = glyph * cellWidth + mpMaster->HorizontalSpacing() / 2;
    switch (glyph) {
      case kGlyphDotted:
        // Every second pixel across the middle: a width of 8 sets dots at 2, 4 and 6, a width of 5
        // at 1 and 3. The minimum span of 2 keeps at least two dots in narrow fonts.
        for (int i = w / 4; i <= w / 4 + std::max(2, (w + 1) / 2); i += 2) {
          atlas.SetPixel(TPoint{x + i, y + h / 2}, marker, 1.0f);
        }
        break;
      case kGlyphShortDash:
        atlas.DrawHorizontalLine(TPoint{x + w / 3, y + h / 2}, std::max(1, w / 3), marker, 1.0f);
        break;
      case kGlyphLowDot:
        atlas.DrawHorizontalLine(TPoint{x + w / 4, y + 6 * h / 8}, std::max(1, w / 3), marker,
                                 1.0f);
        break;
      case kGlyphBlock:
        atlas.FillRect(TRect{x + 1, y + 1, w - 2, h - 2}, centerBar ? marker : text, 1.0f);
        break;
      default:
        // Without a font the text glyphs stay blank, while the shapes above are still drawn.
        if (pFont) {
          const TString glyphText(PatternGlyphTable(glyph));
          TPoint end;
          pFont->DrawText(end, atlas, TPoint{x + (w - pFont->TextWidth(glyphText)) / 2, y},
                          glyphText, text, 1.0f, TGlyphMaskMode::kIgnore, 0.0f);
        }
        break;
    }
  }
}

void TPatternFont::BuildAtlas() {
  TGraphPort* pPort = TGraphPort::Instance();
  const int cellWidth = CellWidth();
  const int cellHeight = CellHeight();
  // DrawCenterBarGlyph reads as far as kLineRowKindCount plus kCenterBarKindCount rows, so 31 must
  // cover both counts; a new kind of either sort needs it raised.
  const TSurfaceSize size{kPatternGlyphCount * cellWidth,
                          31 * cellHeight + kCenterBarKindCount * kCenterBarExtra};
  // DropAtlas is the restore callback, so a surface whose content is lost is rebuilt by the next
  // draw instead of being repaired here.
  mpAtlas = pPort ? pPort->CreateLockedOffscreenSurface(
                        size, TRestoreCallback(this, &TPatternFont::DropAtlas))
                  : TPtr<TSurface>();
  if (!mpAtlas) {
    return;
  }
  // The drawing below reads and writes single pixels, so the surface has to be locked first.
  if (!mpAtlas->IsLocked()) {
    mpAtlas->Lock();
  }
  const int boxTop = mpMaster->VerticalSpacing() / 2;
  for (int kind = 0; kind < kLineRowKindCount; ++kind) {
    const TRowColors colors = LineRowColors(kind);
    const int top = kind * cellHeight;
    mpAtlas->FillRect(TRect{0, top, size.mWidth, cellHeight}, colors.mBack, 1.0f);
    DrawGlyphRow(top, boxTop, colors.mBack, colors.mText, false);
    // Comes after the glyphs so that the text is tinted along with the background.
    if (colors.mCovered) {
      CoverHalfAndHalf(*mpAtlas, TRect{0, top, size.mWidth, cellHeight}, colors.mCover);
    }
  }
  const int barHeight = cellHeight + kCenterBarExtra;
  for (int kind = 0; kind < kCenterBarKindCount; ++kind) {
    const TRowColors colors = CenterBarColors(kind);
    const int top = kLineRowKindCount * cellHeight + kind * barHeight;
    mpAtlas->FillRect(TRect{0, top, size.mWidth, barHeight}, colors.mBack, 1.0f);
    DrawGlyphRow(top, 3 + boxTop, colors.mBack, colors.mText, true);
    if (colors.mCovered) {
      CoverHalfAndHalf(*mpAtlas, TRect{0, top, size.mWidth, barHeight}, colors.mCover);
    }
  }
}

}  // namespace velmora
