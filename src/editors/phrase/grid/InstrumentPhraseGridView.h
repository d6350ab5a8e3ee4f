#pragma once

#include <functional>
#include <vector>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"
#include "gui/views/DragContent.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ScrollableContentView.h"

namespace velmora {

class TBackgroundView;
class TInstrumentPhrase;
class TInstrumentPhraseGenerator;
class TInstrumentPhraseGridView;
class TInstrumentPhraseMapping;
class TRecolorableBitmapView;
class TScrollerView;
class TTrackIdenticonView;
class TVelmoraInstrument;
class TVelmoraSong;

// Phrases dragged from the grid: always one phrase of one instrument.
class TInstrumentPhraseDragContent : public TDragContent {
 public:
  static const char16_t* const kType;

  TInstrumentPhraseDragContent(TView* source, const TDragImages& images,
                               const TList<TPtr<TInstrumentPhrase>>& phrases);
  ~TInstrumentPhraseDragContent() override;

  TList<TPtr<TInstrumentPhrase>> mPhrases;
};

// Where the song's note columns play the phrase now, each line over the
// phrase's lines (0 .. 1); nothing while `shown` is false. The lists keep
// their room; answers whether the positions changed.
bool UpdatePhrasePlayPositions(TVelmoraSong* song, const TInstrumentPhrase& phrase, bool shown,
                               TList<int>& lines, TList<float>& positions);

// One phrase of the grid: a numbered square, lit while selected, with a
// line where each note column plays it now.
class TInstrumentPhraseGridTileView : public TControl {
 public:
  TInstrumentPhraseGridTileView(TInstrumentPhrase* phrase, TInstrumentPhraseGridView* grid);
  ~TInstrumentPhraseGridTileView() override;

  TInstrumentPhrase* Phrase() const { return mpPhrase.Get(); }
  void SelectPhrase();
  // Selects and starts the preview of the phrase.
  void PreviewPhrase();
  bool IsSelected() const;
  // The first mapping of the key map that plays this phrase, or null.
  TInstrumentPhraseMapping* FirstKeymapMapping() const;
  // Per playing note column its line over the phrase's lines (0 .. 1).
  const TList<float>& PlayPositions() const { return mPlayPositions; }
  // Reads the play positions anew; redraws when they changed.
  void UpdatePlayPositions();

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnTimer() override;
  void Draw(TSurface& surface) override;
  TString ToolTip() const override;

 private:
  void OnRedrawNeeded(TObservable* sender, TNotificationKind kind);

  TPtr<TInstrumentPhraseGenerator> mpGenerator;
  TPtr<TInstrumentPhrase> mpPhrase;
  TWeakPtr<TInstrumentPhraseGridView> mpGridView;
  TList<float> mPlayPositions;
  TList<int> mLines;
};

// The scrolled tiles, three to a row, with twelve empty slots after the
// last; keys, drops and the menu edit the selected instrument's phrases.
class TInstrumentPhraseGridContentView : public TScrollableContentView {
 public:
  static constexpr int kMaxPhrases = 126;
  static constexpr int kEmptySlots = 12;
  // The warning at 126 phrases; true when there is room for the count.
  static bool HasRoomForPhrase(const TInstrumentPhraseGenerator& generator, int count = 1);

  TInstrumentPhraseGridContentView(TVelmoraSong* song, TInstrumentPhraseGridView* grid);
  ~TInstrumentPhraseGridContentView() override;

  void InsertPhraseAfterSelection();
  void DuplicateSelectedPhrase();
  void DeleteSelectedPhrase();
  void PreviewSelectedPhrase();
  // 0 left, 1 right, 2 up, 3 down, 4 page up, 5 page down, 6 first, 7 last.
  void MoveSelection(int kind);
  int SelectedTileIndex() const;
  TInstrumentPhraseGridTileView* SelectedTile() const;
  bool HasSelectedTile() const { return SelectedTile() != nullptr; }
  int TileSize() const;
  void SetEditingLocked(bool locked) { mEditingLocked = locked; }
  int TileCount() const { return mTiles.Count(); }
  TInstrumentPhraseGridTileView& Tile(int index) const { return *mTiles[index]; }
  int DropIndex() const { return mDropIndex; }
  void UpdateDropIndex(int32_t x, int32_t y);
  void LayoutTiles();
  void UpdateContentSize();
  void ScrollToSelectedTile();
  TMenuEntry::TEntries ContextMenuEntries();

  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t operation) override;
  void OnDragEnter(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragLeave(int32_t x, int32_t y, TDragContent* content) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t operation) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void Draw(TSurface& surface) override;
  void DrawOverlay(TSurface& surface) override;
  TSurfaceSize ConstrainedSize(const TSurfaceSize& requested) const override;
  void OnVisibleAreaChanged() override;

 private:
  TInstrumentPhraseGenerator* Generator() const;
  // The tiles follow the generator's phrases, kept where they stay.
  void SyncTiles();
  void AttachToInstrument();
  void OnSelectedInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnPhrasesChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedPhraseChanged(TObservable* sender, TNotificationKind kind);
  void OnPlaybackModeChanged(TObservable* sender, TNotificationKind kind);

  TList<TPtr<TInstrumentPhraseGridTileView>> mTiles;
  int mDropIndex = -1;
  bool mEditingLocked = false;
  TPtr<TVelmoraSong> mpSong;
  TWeakPtr<TInstrumentPhraseGridView> mpGridView;
  TWeakPtr<TVelmoraInstrument> mpInstrument;
};

// The strip left of the grid with the identicon of the selected phrase,
// its name turned along it and the lines where the phrase plays. A double
// click or its menu opens the phrase editor.
class TInstrumentPhraseIdenticonView : public TView {
 public:
  static constexpr int kWidth = 22;

  TInstrumentPhraseIdenticonView(TVelmoraSong* song, TInstrumentPhraseGridView* grid);
  ~TInstrumentPhraseIdenticonView() override;

  // Null without a selected phrase.
  TTrackIdenticonView* Identicon() const { return mpIdenticon.Get(); }

  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  void Refresh() override;
  void OnSkinChanged() override;
  void DrawOverlay(TSurface& surface) override;
  void OnResized() override;

 private:
  TInstrumentPhrase* SelectedPhrase() const;
  void OnSelectedPhraseChanged(TObservable* sender, TNotificationKind kind);
  void OnNameChanged(TObservable* sender, TNotificationKind kind);
  void AttachPhrase();

  TPtr<TTrackIdenticonView> mpIdenticon;
  TWeakPtr<TInstrumentPhrase> mpPhrase;
  TWeakPtr<TInstrumentPhraseGridView> mpGridView;
  TPtr<TVelmoraSong> mpSong;
  TList<int> mLines;
  std::vector<float> mPositions;
};

// The grid pane: the identicon strip (in Selective mode), the scrolled tiles with the "-" and "+" buttons beside
// them. Editing is locked while the plug-in shows no editor.
class TInstrumentPhraseGridView : public TFocusRootView {
 public:
  static constexpr int kButtonSize = 18;

  explicit TInstrumentPhraseGridView(TVelmoraSong* song);
  ~TInstrumentPhraseGridView() override;

  void SetEditingLocked(bool locked);
  bool IsEditingLocked() const { return mEditingLocked; }
  void SetOpenEditorAction(const std::function<void()>& action) { mOpenEditorAction = action; }
  // The installed action, else the selected instrument's phrase editor
  // shown.
  void OpenEditor();
  // Of the song's selected instrument; 0 without one.
  int PlaybackMode() const;
  // What the strip (Selective mode), the tiles' least width and the
  // buttons (while unlocked) need; the bang fires when it changed.
  int MinimumWidth() const;
  TObservable& WidthChangedObservable() { return mWidthChanged; }
  TVelmoraSong* Song() const { return mpSong.Get(); }
  TInstrumentPhraseGridContentView& ContentView() const { return *mpContentView; }
  TScrollerView& Scroller() const { return *mpScroller; }
  TRecolorableBitmapView& DeleteButton() const { return *mpDeleteButton; }
  TRecolorableBitmapView& InsertButton() const { return *mpInsertButton; }
  TInstrumentPhraseIdenticonView& IdenticonView() const { return *mpIdenticonView; }

  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;
  // The strip shows exactly in Selective mode.
  void Refresh() override;
  // The panel behind the tiles and the buttons, right of the strip.
  void Draw(TSurface& surface) override;
  TRect PanelRect() const;

 private:
  static constexpr int kPanelMargin = 2;
  static constexpr int kMinimumTilesWidth = 66;

  void NotifyWidthChange(int before);

  bool mEditingLocked = false;
  TObservableBang mWidthChanged;
  std::function<void()> mOpenEditorAction;
  TPtr<TVelmoraSong> mpSong;
  TPtr<TInstrumentPhraseIdenticonView> mpIdenticonView;
  TPtr<TScrollerView> mpScroller;
  TPtr<TInstrumentPhraseGridContentView> mpContentView;
  TPtr<TRecolorableBitmapView> mpDeleteButton;
  TPtr<TRecolorableBitmapView> mpInsertButton;
  TPtr<TBackgroundView> mpPanel;
};

}  // namespace velmora
