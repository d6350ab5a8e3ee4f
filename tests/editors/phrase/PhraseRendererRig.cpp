/*
 * Builds phrases, draws them through a line renderer that answers from the phrase itself, and
 * counts what happens to the surfaces on the way. The Put functions fill single lines, and the
 * showcase functions combine them into a full phrase with a selection. PaintGrid then refreshes
 * the renderer's cache, copies the cached lines and draws the remaining rows directly. It reads
 * the background from the skin colours, so their instance must exist first.
 */
#include "editors/phrase/PhraseRendererRig.h"

#include <algorithm>

#include "gui/skins/SkinColors.h"
#include "model/song/PatternLine.h"

namespace velmora {

namespace PhraseLinesTest {

TCountingSurface::TCountingSurface(const TSurfaceSize& size)
    : TMemorySurface(size, TPixelFormatId::kBgra32) {}

bool TCountingSurface::Lock() {
  ++mLocks;
  return TMemorySurface::Lock();
}

bool TCountingSurface::Unlock() {
  ++mUnlocks;
  return TMemorySurface::Unlock();
}

// Locks through the base class by qualified calls, which skip the counting overrides: a copy
// raises mDeviceCopies but leaves mLocks and mUnlocks alone. Only a surface found unlocked is
// locked, and only that one is unlocked again, so the caller's lock state survives. A source that
// is not null must be a TMemorySurface, as the cast is unchecked.
void TCountingSurface::HardwareBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                    bool useColorKey) {
  ++mDeviceCopies;
  const bool lockTarget = !IsLocked();
  const bool lockSource = source && !source->IsLocked();
  if (lockTarget) TMemorySurface::Lock();
  if (lockSource) static_cast<TMemorySurface*>(source)->TMemorySurface::Lock();
  Blit(point, source, sourceRect, 1.0f, useColorKey);
  if (lockSource) static_cast<TMemorySurface*>(source)->TMemorySurface::Unlock();
  if (lockTarget) TMemorySurface::Unlock();
}

// Reads under a temporary lock that is not counted, so looking at pixels does not disturb the
// numbers a test compares.
TColor TCountingSurface::PixelAt(int x, int y) {
  const bool lock = !IsLocked();
  if (lock) TMemorySurface::Lock();
  const TColor color = Pixel(TPoint{x, y});
  if (lock) TMemorySurface::Unlock();
  return color;
}

TPtr<TSurface> TPhrasePort::CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                                         const TRestoreCallback& restoreCallback) {
  ++mCreated;
  TPtr<TCountingSurface> surface(new TCountingSurface(size));
  // The base class call hands the surface out locked while its mLocks is still 0.
  surface->TMemorySurface::Lock();
  surface->Fill(TColor(0, 0, 0));
  surface->SetRestoreCallback(restoreCallback);
  // The list holds the bare address beside a copy of the callback; it does not keep the surface
  // alive.
  mRestores.emplace_back(surface.Get(), restoreCallback);
  return TPtr<TSurface>(surface.Get());
}

// The answer points into mRestores, so it holds only until the next offscreen surface is created,
// which may move the vector's elements.
const TRestoreCallback* TPhrasePort::RestoreOf(const TSurface* surface) const {
  for (const auto& entry : mRestores) {
    if (entry.first == surface) return &entry.second;
  }
  return nullptr;
}

TPtr<TSurface> TPhrasePort::CreateWindowSurface(TWindow& /*window*/, const TSurfaceSize& size) {
  return TPtr<TSurface>(new TCountingSurface(size));
}

TPtr<TInstrumentPhrase> MakePhrase(int lines) {
  TPtr<TInstrumentPhrase> phrase(new TInstrumentPhrase());
  phrase->SetNumberOfLines(lines);
  phrase->LinesPerBeat() = 4;
  phrase->SetNumberOfVisibleNoteColumns(1);
  phrase->SetNumberOfVisibleEffectColumns(0);
  phrase->SetInstrumentColumnVisible(true);
  phrase->SetVolumeColumnVisible(true);
  phrase->SetPanningColumnVisible(true);
  phrase->SetDelayColumnVisible(true);
  phrase->SetSampleEffectsColumnVisible(true);
  return phrase;
}

// Edits a copy of the line and stores it back whole, so the line's other fields stay and several
// Put calls on one line add up.
void PutNote(TInstrumentPhrase& phrase, int line, int column, int note, int instrument) {
  TPatternLine stored(phrase.Line(line));
  stored.SetNote(column, TPatternLineNote(uint8_t(note)));
  stored.SetInstrument(column, TPatternLineInstr(uint8_t(instrument)));
  phrase.SetLine(line, stored, true);
}

// `text` must have at least two characters. Volume, panning and the effect number keep them as a
// pair, while delay and amount are parsed as hex: "3C" becomes 60. A field not named in the switch
// is taken as the sample effect amount.
void PutField(TInstrumentPhrase& phrase, int line, int column, int field, const char* text) {
  TPatternLine stored(phrase.Line(line));
  const TPatternLineCharPair pair = MakeCharPair(text[0], text[1]);
  switch (field) {
    case TPatternLineContainer::kVolumeField:
      stored.SetVolume(column, TPatternLineVolPan(pair));
      break;
    case TPatternLineContainer::kPanningField:
      stored.SetPanning(column, TPatternLineVolPan(pair));
      break;
    case TPatternLineContainer::kDelayField:
      stored.SetDelay(column, TPatternLineDelay(uint8_t(ParseHexPair(pair))));
      break;
    case TPatternLineContainer::kSampleEffectNumberField:
      stored.SetSampleEffectNumber(column, TPatternLineEffectNumber(pair));
      break;
    default:
      stored.SetSampleEffectAmount(column, TPatternLineEffectValue(uint8_t(ParseHexPair(pair))));
      break;
  }
  phrase.SetLine(line, stored, true);
}

void PutEffect(TInstrumentPhrase& phrase, int line, int column, const char* number, int amount) {
  TPatternLine stored(phrase.Line(line));
  stored.SetEffectNumber(column, TPatternLineEffectNumber(MakeCharPair(number[0], number[1])));
  stored.SetEffectAmount(column, TPatternLineEffectValue(uint8_t(amount)));
  phrase.SetLine(line, stored, true);
}

// The phrase is kept as a plain pointer, so it must outlive the renderer.
TTestPhraseRenderer::TTestPhraseRenderer(TPatternFont* font, TInstrumentPhrase* phrase)
    : TPatternLineRenderer(font, 1), mpPhrase(phrase) {
  SetLineContainer(phrase, true);
}

bool TTestPhraseRenderer::NoteColumnIsMuted(int column) const {
  return mpPhrase->NoteColumnState(column).Value() != 0;
}

int TTestPhraseRenderer::LinesPerBeat() const { return mpPhrase->LinesPerBeat().Value(); }

int TTestPhraseRenderer::TotalWidth() const {
  return TPatternColumnLayout::TotalWidth(*mpPhrase, W());
}

int TTestPhraseRenderer::ColumnRangeWidth(int first, int end) const {
  return TPatternColumnLayout::ColumnRangeWidth(*mpPhrase, W(), first, end);
}

int TTestPhraseRenderer::NoteColumnWidth() const {
  return TPatternColumnLayout::NoteColumnWidth(*mpPhrase, W());
}

// A visible instrument column leaves 2 pixels after the three characters, a hidden one 6: with
// cells 8 wide that is 26 or 30.
int TTestPhraseRenderer::NoteFieldWidth() const {
  return mpPhrase->InstrumentColumnIsVisible() ? 3 * W() + 2 : 3 * W() + 6;
}

void TTestPhraseRenderer::DrawLine(TSurface& surface, const TPatternLineContainer& container,
                                   const TPoint& point, int lineIndex, bool isPlayPosition,
                                   bool showSelection, bool dimmed, bool hasFocus) {
  // Noted before the base class draws, so the list keeps the order of the calls, repeats included.
  mDrawnLines.push_back(lineIndex);
  TPatternLineRenderer::DrawLine(surface, container, point, lineIndex, isPlayPosition,
                                 showSelection, dimmed, hasFocus);
}

bool TTestPhraseRenderer::Update() {
  if (!NeedsUpdate()) {
    return false;
  }
  UpdateCache(mpPhrase->NumberOfLines());
  return true;
}

TPtr<TInstrumentPhrase> MakeShowcasePhrase() {
  TPtr<TInstrumentPhrase> phrase = MakePhrase(64);
  TInstrumentPhrase& p = *phrase;
  p.SetNumberOfVisibleNoteColumns(3);
  p.SetNumberOfVisibleEffectColumns(2);
  using C = TPatternLineContainer;
  const char* const volumes[] = {"7F", "40", "C0", "I2", "O4", "D1", "G3", "U2", "B1", "Q2", "A0"};
  const char* const pannings[] = {"40", "80", "J1", "K2", "R1", "Y1", "W0"};
  const char* const effects[] = {"0A", "0D", "0B", "0Q", "0C", "0I", "0N", "0J", "0X", "0V"};
  for (int line = 0; line < 64; line += 2) {
    const int column = (line / 2) % 3;
    PutNote(p, line, column, (36 + line * 5) % 120, line % 7);
    PutField(p, line, column, C::kVolumeField, volumes[(line / 2) % 11]);
    PutField(p, line, column, C::kPanningField, pannings[(line / 2) % 7]);
    if (line % 6 == 0) PutField(p, line, column, C::kDelayField, "3C");
    PutField(p, line, column, C::kSampleEffectNumberField, effects[(line / 2) % 10]);
    PutField(p, line, column, C::kSampleEffectAmountField, "20");
  }
  for (int line = 3; line < 64; line += 8) {
    PutNote(p, line, 1, 120);
    PutEffect(p, line, 0, "0U", 0x10 + line);
    PutEffect(p, line + 2, 1, "ZT", 0x80);
  }
  p.NoteColumnState(2).SetValue(1);
  return phrase;
}

void SelectShowcaseBlock(TTestPhraseRenderer& renderer) {
  TPatternSelection& selection = renderer.mSelection;
  // Column 3 is the first effect column only while three note columns are visible, so this belongs
  // with the showcase phrase.
  selection.Begin(*renderer.mpPhrase, 0, 20, 1, 3);
  selection.ExtendTo(*renderer.mpPhrase, 0, 27, 3, 1);
}

int PaintGrid(TTestPhraseRenderer& renderer, TSurface& target, int firstLine, int rows,
              int cursorLine, int playLine) {
  constexpr int kMargin = 3;
  TPatternFont& font = renderer.Font();
  TInstrumentPhrase& phrase = *renderer.mpPhrase;
  const int h = font.CellHeight();
  const int width = renderer.TotalWidth();
  const TColor back = TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
  if (renderer.NeedsUpdate()) renderer.UpdateCache(phrase.NumberOfLines());
  if (!target.IsLocked()) target.Lock();
  target.FillRect(TRect{0, 0, target.Size().mWidth, target.Size().mHeight}, back, 1.0f);
  // The cached runs above and below the cursor line.
  const auto cachedRun = [&](int first, int end, int y) {
    first = std::max(first, 0);
    end = std::min(end, phrase.NumberOfLines());
    if (end > first) {
      // Unlocked for the copy from the cache and locked again for the direct drawing that follows.
      target.Unlock();
      renderer.DrawCachedLines(TRect{0, first * h, width, (end - first) * h}, target,
                               TPoint{kMargin, y + (first - firstLine) * h});
      target.Lock();
    }
  };
  const int cursorY = (cursorLine - firstLine) * h;
  cachedRun(firstLine, cursorLine, 0);
  cachedRun(cursorLine + 1, firstLine + rows, 6);
  renderer.DrawCursorLine(target, TPoint{kMargin, cursorY}, phrase.Line(cursorLine), cursorLine,
                          phrase.PositionsPerNoteColumn() + 3, false, renderer.HasFocus());
  // Drawn after the cached runs so that it covers the plain copy of the same line. On the cursor
  // line it is left out, which keeps the cursor row visible.
  if (playLine >= firstLine && playLine < firstLine + rows && playLine != cursorLine) {
    const int y = (playLine - firstLine) * h + (playLine > cursorLine ? 6 : 0);
    renderer.DrawLine(target, phrase, TPoint{kMargin, y}, playLine, true, false, false,
                      renderer.HasFocus());
  }
  for (int line = firstLine; line < firstLine + rows; ++line) {
    if (line < 0 || line >= phrase.NumberOfLines()) {
      const int y = (line - firstLine) * h + (line > cursorLine ? 6 : 0);
      renderer.DrawEmptyRow(target, TPoint{kMargin, y}, width, back);
    }
  }
  return rows * h + 6;
}

}  // namespace PhraseLinesTest

}  // namespace velmora
