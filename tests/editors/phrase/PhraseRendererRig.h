#pragma once

#include <string>
#include <vector>

#include "editors/phrase/PatternLineRenderer.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"
#include "model/instrument/InstrumentPhrase.h"

namespace velmora {

// What the phrase line tests and the benchmark share: memory surfaces and a
// graph port that count, phrase fixtures, a renderer answering as the
// phrase grid does and the grid's paint pass.
namespace PhraseLinesTest {

// A memory surface that counts its locks, unlocks and device copies; a
// device copy locks what is not locked for its time, as the device does.
class TCountingSurface : public TMemorySurface {
 public:
  explicit TCountingSurface(const TSurfaceSize& size);
  bool Lock() override;
  bool Unlock() override;
  void HardwareBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                    bool useColorKey) override;
  TColor PixelAt(int x, int y);

  int mLocks = 0;
  int mUnlocks = 0;
  int mDeviceCopies = 0;
};

// The graph port of the tests: counting memory surfaces, each kept so that
// a test can lose them.
class TPhrasePort : public TGraphPort {
 public:
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback& restoreCallback) override;
  TPtr<TSurface> CreateWindowSurface(TWindow& window, const TSurfaceSize& size) override;
  void PresentDirtyRects(TWindow& /*window*/, const TList<TRect>& /*rects*/) override {}

  // The restore callback a surface was made with, null for another.
  const TRestoreCallback* RestoreOf(const TSurface* surface) const;

  int mCreated = 0;
  std::vector<std::pair<const TSurface*, TRestoreCallback>> mRestores;
};

// A phrase as the grid shows it: 64 lines, 4 lines per beat, one note
// column with every sub-column, no effect column.
TPtr<TInstrumentPhrase> MakePhrase(int lines = 64);
void PutNote(TInstrumentPhrase& phrase, int line, int column, int note, int instrument = 255);
void PutField(TInstrumentPhrase& phrase, int line, int column, int field, const char* text);
void PutEffect(TInstrumentPhrase& phrase, int line, int column, const char* number, int amount);

// The renderer of the tests, answering from a phrase and the test's fields
// as the phrase grid does; it counts the lines it draws.
class TTestPhraseRenderer : public TPatternLineRenderer {
 public:
  TTestPhraseRenderer(TPatternFont* font, TInstrumentPhrase* phrase);

  bool LineIsDimmed() const override { return mDimmed; }
  bool NoteColumnIsMuted(int column) const override;
  bool DrawsCollapsed() const override { return false; }
  bool HasFocus() const override { return mFocus; }
  int LinesPerBeat() const override;
  const TPatternSelection& Selection() const override { return mSelection; }
  int SelectionTrackIndex(const TPatternSelection&, int, int) const override { return 0; }
  bool LineHasContent(int) const override { return false; }
  bool IsDeviceCommand(TPatternLineCharPair) const override { return false; }
  int TotalWidth() const override;
  int ColumnRangeWidth(int first, int end) const override;
  int NoteColumnWidth() const override;
  int NoteFieldWidth() const override;
  int TwoCharFieldWidth() const override { return 2 * W() + 6; }
  int SampleEffectFieldWidth() const override { return 4 * W() + 6; }
  int SampleEffectCommandWidth() const override { return 2 * W(); }
  int EffectColumnWidth() const override { return TPatternColumnLayout::EffectColumnWidth(W()); }
  int EffectNumberWidth() const override { return 2 * W(); }

  void DrawLine(TSurface& surface, const TPatternLineContainer& container, const TPoint& point,
                int lineIndex, bool isPlayPosition, bool showSelection, bool dimmed,
                bool hasFocus) override;
  // Brings the cache up to date as the grid does: answers whether it ran.
  bool Update();

  int W() const { return Font().CellWidth(); }

  TInstrumentPhrase* mpPhrase;
  TPatternSelection mSelection;
  bool mFocus = true;
  bool mDimmed = false;
  std::vector<int> mDrawnLines;
};

// A phrase of 64 lines with three note columns and two effect columns that
// shows every command category, a selection (lines 20 to 27, from the
// volume of column 1 into the first effect column) and a muted column 2.
TPtr<TInstrumentPhrase> MakeShowcasePhrase();
void SelectShowcaseBlock(TTestPhraseRenderer& renderer);

// Paints the rows of the phrase grid from `firstLine` on as the grid view
// does: the cache brought up to date, cached lines copied above and below
// the cursor line, the cursor line and the play line drawn live, rows
// outside the phrase empty. Answers the height painted.
int PaintGrid(TTestPhraseRenderer& renderer, TSurface& target, int firstLine, int rows,
              int cursorLine, int playLine);

}  // namespace PhraseLinesTest

}  // namespace velmora
