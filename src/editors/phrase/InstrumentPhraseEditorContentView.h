#pragma once

#include <array>
#include <functional>

#include "editors/phrase/PatternLineRenderer.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/View.h"

namespace velmora {

class TInstrumentPhrase;
class TInstrumentPhraseEditorContentView;
class TInstrumentPhraseEditorHeaderView;
class TPatternMasterFont;
class TScrollerView;
class TVelmoraSong;

// The line renderer of the phrase editor: answers from its content view.
class TInstrumentPhraseRenderer : public TPatternLineRenderer {
 public:
  TInstrumentPhraseRenderer(TInstrumentPhraseEditorContentView* view, TPatternFont* font);

  bool LineIsDimmed() const override { return false; }
  bool NoteColumnIsMuted(int column) const override;
  bool DrawsCollapsed() const override { return false; }
  bool HasFocus() const override;
  int LinesPerBeat() const override;
  const TPatternSelection& Selection() const override;
  int SelectionTrackIndex(const TPatternSelection&, int, int) const override { return 0; }
  bool LineHasContent(int) const override { return false; }
  bool IsDeviceCommand(TPatternLineCharPair) const override { return false; }
  int TotalWidth() const override;
  int ColumnRangeWidth(int first, int end) const override;
  int NoteColumnWidth() const override;
  int NoteFieldWidth() const override;
  int TwoCharFieldWidth() const override;
  int SampleEffectFieldWidth() const override;
  int SampleEffectCommandWidth() const override;
  int EffectColumnWidth() const override;
  int EffectNumberWidth() const override;

 private:
  TWeakPtr<TInstrumentPhraseEditorContentView> mContentView;
};

// The line area of the phrase editor: the selected phrase's lines around a
// cursor row fixed a third down, the rows the player plays marked, one
// block selection per clipboard slot. The lines never scroll: the cursor
// moves them. GUI role.
class TInstrumentPhraseEditorContentView : public TView {
 public:
  // Where the lines of the phrase play now: one entry per note column that
  // plays it, in track order.
  using TPlayingLinesSource =
      std::function<void(const TInstrumentPhrase& phrase, TList<int>& lines)>;

  TInstrumentPhraseEditorContentView(TVelmoraSong* song, TPatternMasterFont* masterFont);
  ~TInstrumentPhraseEditorContentView() override;

  // The selected phrase of the song's selected instrument, or null.
  TInstrumentPhrase* Phrase() const;
  // The selection of the current clipboard slot.
  TPatternSelection& Selection();
  const TPatternSelection& Selection() const;
  TPatternSelection& SelectionOfSlot(int slot) { return mSelections[size_t(slot)]; }
  TInstrumentPhraseRenderer& Renderer() const { return *mpRenderer; }
  TPatternFont& Font() const { return *mpFont; }

  int LinesFromCursor() const { return mLinesFromCursor; }
  int LinesAboveCursor() const { return mLinesAboveCursor; }
  int LinesPerBeat() const;

  // ---- geometry: W the cell width, every column with its 6-pixel gap
  int CellWidth() const;
  int LineHeight() const;
  int TotalWidth() const;
  int ColumnSpanWidth(int first, int end) const;
  int NoteColumnWidth() const;
  int NoteFieldWidth() const;
  int ShortFieldWidth() const { return 2 * CellWidth() + 6; }
  int SampleEffectFieldWidth() const { return 4 * CellWidth() + 6; }
  int EffectColumnWidth() const { return TPatternColumnLayout::EffectColumnWidth(CellWidth()); }
  int TwoCharacterWidth() const { return 2 * CellWidth(); }
  // The top of a line's row in view coordinates (the cursor row is 6 px
  // taller).
  int RowTop(int line) const;
  // The line shown at the view's y, which may lie outside the phrase.
  int LineAtY(int y) const;

  // The selection's lines that are in view, filled over the rows (window
  // coordinates of the surface).
  void DrawSelectionLines(TSurface& surface, const TPatternSelection& selection,
                          const TColor& color, float opacity) const;

  void InvalidateLine(int line);
  void UpdateWidth();
  // Told after UpdateWidth changed the lines' width: the editor lays out
  // its scroller and right line numbers again.
  void SetWidthChangedCallback(const std::function<void()>& callback) {
    mWidthChangedCallback = callback;
  }
  // The editor's horizontal scroller, held weakly.
  void SetScroller(TScrollerView* scroller);
  // Scrolls the cursor's column into the scroller's view.
  void FollowCursorHorizontally();
  // The other way round: after a scroll the cursor moves to the nearest
  // column in view.
  void KeepCursorInVisibleColumns();
  const TList<int>& PlayingLines() const { return mPlayingLines; }
  // The player's lines of the phrase now; the player engine's unless a
  // source was set.
  void CollectPlayingLines(TList<int>& lines) const;
  void SetPlayingLinesSource(const TPlayingLinesSource& source) { mPlayingLinesSource = source; }

  void Draw(TSurface& surface) override;
  void Refresh() override;
  void OnResized() override;
  void OnSkinChanged() override;
  void OnClipboardChanged() override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;

 private:
  void AttachPhrase();
  void DetachPhrase();
  void OnSelectedPhraseChanged(TObservable* sender, TNotificationKind kind);
  void OnCursorMoved(TObservable* sender, TNotificationKind kind);
  void OnLinesPerBeatChanged(TObservable* sender, TNotificationKind kind);
  void OnLengthChanged(TObservable* sender, TNotificationKind kind);
  void OnColumnsChanged(TObservable* sender, TNotificationKind kind);
  void OnFontChanged(TObservable* sender, TNotificationKind kind);
  void OnDisplayChanged(TObservable* sender, TNotificationKind kind);
  static void OnLineChanged(void* context, TPatternLineContainer* container, int index,
                            const TPatternLine& oldLine, const TPatternLine& newLine);
  void ClampSelection();
  // Copies the renderer's cached lines first .. end - 1 to the row of
  // `first`.
  void DrawLineBlock(TSurface& surface, int first, int end);

  TPtr<TInstrumentPhraseRenderer> mpRenderer;
  TPtr<TPatternFont> mpFont;
  TList<int> mPlayingLines;
  TList<int> mCollectedLines;
  int mLastWidth = 0;
  int mLinesFromCursor = 18;
  int mLinesAboveCursor = 13;
  std::array<TPatternSelection, 4> mSelections;
  TWeakPtr<TInstrumentPhrase> mPhrase;
  TPlayingLinesSource mPlayingLinesSource;
  std::function<void()> mWidthChangedCallback;
  TWeakPtr<TScrollerView> mScroller;
  int mFollowNesting = 0;
  int mFitNesting = 0;
  TPtr<TVelmoraSong> mpSong;
};

// The content of the editor's horizontal scroller: the phrase's header
// above its lines, as wide as the lines, as high as the scroller shows.
class TInstrumentPhraseEditorContentScrollerView : public TScrollableContentView {
 public:
  TInstrumentPhraseEditorContentScrollerView(TInstrumentPhraseEditorHeaderView* header,
                                             TInstrumentPhraseEditorContentView* content);

  void OnResized() override;
  void OnChildResized(TView* child) override;
  TSurfaceSize ConstrainedSize(const TSurfaceSize& requested) const override;
  void OnContentRefitted() override;
  void OnHorizontalScrollChanged() override;

 private:
  TPtr<TInstrumentPhraseEditorHeaderView> mpHeaderView;
  TPtr<TInstrumentPhraseEditorContentView> mpContentView;
};

}  // namespace velmora
