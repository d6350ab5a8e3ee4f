#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "document/observables/Observable.h"

#include "foundation/math/Numeric.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/DragContent.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/MenuEntry.h"
#include "gui/widgets/DragBoxView.h"

namespace velmora {

class TInstrumentPhrase;
class TInstrumentPhraseGenerator;
class TInstrumentPhraseMap;
class TInstrumentPhraseMapContainerView;
class TInstrumentPhraseMapping;
class TInstrumentPhraseTriggerOptions;
class TScrollableContentView;
class TVelmoraSong;

// Mapping boxes dragged by their bodies: moved, or copied with Control.
class TInstrumentPhraseMapDragContent : public TDragContent {
 public:
  static const char16_t* const kType;

  TInstrumentPhraseMapDragContent(TView* source, const TDragImages& images,
                                  const TList<TPtr<TInstrumentPhraseMapping>>& mappings);
  ~TInstrumentPhraseMapDragContent() override;

  TList<TPtr<TInstrumentPhraseMapping>> mMappings;
};

// One phrase mapping as a box over its keys; only the body and the left
// and right edges are handles. GUI role.
class TInstrumentPhraseMappingView : public TDragBoxView {
 public:
  TInstrumentPhraseMappingView(TInstrumentPhraseMapContainerView* container,
                               TInstrumentPhraseMapping* mapping);
  ~TInstrumentPhraseMappingView() override;

  TInstrumentPhraseMapping* Mapping() const { return mpMapping.Get(); }
  // Over its keys; a box meeting the insert marker (its x in the row, -1
  // for none) gives way to it.
  void UpdatePosition(int32_t markerX = -1);
  void UpdateLabel();
  void ApplyColors();
  // Per note column playing the phrase its line over the phrase's lines.
  const TList<float>& PlayPositions() const { return mPlayPositions; }
  // Reads the play positions anew; redraws when they changed.
  void UpdatePlayPositions();

  void OnTimer() override;
  void DrawFill(TSurface& surface) override;
  // Selected boxes get the selection frame, the others a rounded outline
  // that a hover strengthens, the current one's wider.
  void DrawFrame(TSurface& surface) override;
  // None while locked, nor for an edge of a one-key mapping that no gap
  // lies beside.
  int32_t CursorForHandle(TDragBoxHandle handle) const override;

 private:
  void OnPhraseNameChanged(TObservable* sender, TNotificationKind kind);
  // The label follows the name of the phrase it shows.
  void FollowPhraseName(TInstrumentPhrase* phrase);

  TList<float> mPlayPositions;
  TList<int> mLines;
  TPtr<TInstrumentPhrase> mpNamedPhrase;
  TPtr<TInstrumentPhraseMapping> mpMapping;
  TWeakPtr<TInstrumentPhraseMapContainerView> mContainer;
};

// The keymap row: the selected instrument's phrase mappings as boxes over
// the ten octaves (notes 0 .. 119 span the width), their selection, kept
// in step with the map's selected mapping, and the edits that make and
// remove mappings. Boxes exist only in Keymap mode. GUI role.
class TInstrumentPhraseMapContainerView : public TDragBoxParentContainerView {
 public:
  static constexpr int kNotes = 120;
  // Kinds of MoveCursor and MoveSelection.
  enum TMoveKind : int32_t {
    kMovePrevious = 0,
    kMoveNext = 1,
    kMoveSelectionPrevious = 2,
    kMoveSelectionNext = 3,
    kMoveFirst = 4,
    kMoveLast = 5,
  };

  // While a handle is held near the visible ends the content scrolls.
  static constexpr int32_t kAutoScrollIntervalMs = 250;
  static constexpr int32_t kAutoScrollEdge = 8;
  static constexpr int32_t kAutoScrollStep = 50;

  explicit TInstrumentPhraseMapContainerView(TVelmoraSong* song);
  ~TInstrumentPhraseMapContainerView() override;

  TVelmoraSong* Song() const { return mpSong.Get(); }
  // Draws the keys under the boxes, lit while a live note holds them.
  void ShowKeys();
  bool ShowsKeys() const { return mShowKeys; }
  bool IsNoteSounding(int note) const;

  // Null without a selected instrument.
  TInstrumentPhraseGenerator* PhraseGenerator() const { return mPhraseGenerator.Get(); }
  bool IsKeymapMode() const;
  bool IsEditingLocked() const;
  void SetEditingLocked(bool locked);

  const TList<TPtr<TInstrumentPhraseMappingView>>& MappingViews() const { return mMappingViews; }
  TInstrumentPhraseMappingView* CurrentMappingView() const { return mCurrentMappingView.Get(); }
  TInstrumentPhraseMappingView* MappingViewAt(int32_t x, int32_t y) const;

  // ---- targets of the strip and the piano: in Keymap mode the selected
  // mappings (the current one for the single forms), else the selected
  // phrase with its own options. The two lists pair up by index.
  TList<TInstrumentPhrase*> TargetPhrases() const;
  TInstrumentPhrase* TargetPhrase() const;
  TList<TInstrumentPhraseTriggerOptions*> TargetTriggerOptionsList() const;
  TInstrumentPhraseTriggerOptions* TargetTriggerOptions() const;

  // ---- selection
  void SelectMapping(TInstrumentPhraseMapping* mapping, bool exclusive);
  void SelectRange(TInstrumentPhraseMappingView* anchor, TInstrumentPhraseMappingView* box);
  void SelectAll();
  void DeselectAll();
  void MoveCursor(TMoveKind kind);
  void MoveSelection(TMoveKind kind);
  // Shift went down (the anchor is the current mapping) or up.
  void SetShiftHeld(bool held);

  // ---- edits
  void InsertMapping();
  void DeleteMappings();
  void DuplicateMappings() { CloneSelection(-1); }
  // The selected mappings copied with new phrases to start at the note, -1
  // for right after them; refused without room.
  void CloneSelection(int note);
  // Absolute point; a double click or "Insert" on free keys.
  void CreateMappingAt(const TPoint& point);

  // ---- phrases dropped from the grid
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t operation) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragLeave(int32_t x, int32_t y, TDragContent* content) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t operation) override;
  void OnDragCancelled(TDragContent* content) override;
  void OnVisibleRectChanged() override;
  // Where a drop would map the phrase or the dragged boxes start; -1 for
  // nowhere.
  int InsertNote() const { return mInsertNote; }
  static constexpr int32_t kInsertMarkerWidth = 2;

  // ---- the context menu; a point on a box opens it without "Insert".
  TMenuEntry::TEntries ContextMenuEntries(const TPoint& point);
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;

  // What the row says while it shows no box; empty for nothing.
  TString StatusText() const;

  // Note names beside a held edge and the insert marker, absolute.
  struct TNoteLabel {
    TRect mRect;
    TString mText;
  };
  static constexpr int32_t kNoteLabelWidth = 24;
  std::vector<TNoteLabel> NoteLabels() const;

  // ---- notes and pixels
  int32_t NoteToPixel(double note) const;
  int PixelToNote(double dx) const;
  // Absolute x.
  int NoteAt(int32_t x) const;

  // ---- drag box parent
  bool OnlyCurrentBoxShowsHandleCursors(const TPoint&) override { return false; }
  void OnBoxDragBegins(TDragBoxView* box, TDragBoxHandle handle) override;
  void OnBoxDragMoves(TDragBoxView* box, TDragBoxHandle handle, int32_t x, int32_t y) override;
  void OnBoxDragEnds(TDragBoxView* box) override;
  // The auto-scroll's tick.
  void OnTimer() override;

  // ---- view
  void OnResized() override;
  void Draw(TSurface& surface) override;
  void DrawOverlay(TSurface& surface) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;

 private:
  TInstrumentPhraseMap* PhraseMap() const;
  TInstrumentPhraseMappingView* ViewOf(const TInstrumentPhraseMapping* mapping) const;
  int IndexOfView(const TInstrumentPhraseMappingView* view) const;
  void AttachToPhraseGenerator();
  void DetachFromPhraseGenerator();
  void Rebuild();
  void SyncSelectionFromModel();
  void MakeCurrent(TInstrumentPhraseMappingView* view);
  void RelayoutBoxes();
  // The insert marker's x in the row.
  int32_t InsertMarkerX() const;
  // The boxes give way to the marker while a drop place exists.
  void RelayoutAroundMarker();
  // A new phrase fits under the instruments' phrase limit; warns if not.
  bool HasRoomForPhrase(int count = 1) const;
  TList<TInstrumentPhraseMapping*> SelectedMappings() const;
  // The new mapping takes the point's octave, kept inside its gap.
  void PlaceInOctave(TInstrumentPhraseMapping& mapping, int note);
  // The first phrase of a grid drag when it is one of this instrument's.
  TInstrumentPhrase* DraggedPhrase(TDragContent* content) const;
  void EndDrop();
  // A drag of this keymap's own boxes, else null.
  TInstrumentPhraseMapDragContent* DraggedMappings(TDragContent* content) const;
  void DragMappingsOver(int32_t x, int32_t y, TDragContent& content);
  void DropMappings(int32_t operation);
  void StartMappingDrag(TInstrumentPhraseMappingView& grabbed);
  void ShowSelectedBoxes();
  // The first and last selected index, -1 without a selection.
  TRange<int> SelectedIndexes() const;
  // The scrolled content around the keymap, null without one.
  TScrollableContentView* ScrolledContent() const;
  void StartAutoScroll();
  void StopAutoScroll();
  static void LiveNoteHeard(void* context, int32_t instrument, int32_t note, int32_t velocity,
                            bool noteOn);
  void OnLiveNote(int note, bool on);
  void DrawKeys(TSurface& surface);
  // The current mapping's base note while it tracks keys, else -1.
  int DottedBaseNote() const;
  void DrawBaseNoteDot(TSurface& surface);
  void OnDottedBaseNoteChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnPlaybackModeChanged(TObservable* sender, TNotificationKind kind);
  void OnMappingsChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedMappingChanged(TObservable* sender, TNotificationKind kind);
  void OnPhrasesChanged(TObservable* sender, TNotificationKind kind);

  TList<TPtr<TInstrumentPhraseMappingView>> mMappingViews;
  TWeakPtr<TInstrumentPhraseMappingView> mCurrentMappingView;
  bool mEditingLocked = false;
  int mAnchorIndex = -1;
  bool mDragChanged = false;
  TWeakPtr<TInstrumentPhraseMappingView> mHeldBox;
  TDragBoxHandle mHeldHandle = kDragBoxNoHandle;
  int mInsertNote = -1;
  // Where the grabbed box was pressed, from the keymap's left edge.
  int32_t mPressX = 0;
  TPoint mMenuPoint{-1, -1};
  bool mShowKeys = false;
  bool mListening = false;
  std::array<bool, kNotes> mSoundingNotes{};
  TWeakPtr<TInstrumentPhraseGenerator> mPhraseGenerator;
  TPtr<TVelmoraSong> mpSong;
};

// The keymap row under the phrase editor: a focus root around the
// mapping boxes, with a line above and below them. GUI role.
class TInstrumentPhraseMapView : public TFocusRootView {
 public:
  using TDoubleClickHandler = std::function<void(const TPoint& point, TInstrumentPhraseMapView* view)>;
  static constexpr int32_t kMargin = 2;
  static constexpr int32_t kMinimumBoxHeight = 22;

  explicit TInstrumentPhraseMapView(TVelmoraSong* song);
  ~TInstrumentPhraseMapView() override;

  TInstrumentPhraseMapContainerView& ContainerView() const { return *mpContainerView; }
  bool IsEditingLocked() const { return mpContainerView->IsEditingLocked(); }
  void SetEditingLocked(bool locked) { mpContainerView->SetEditingLocked(locked); }
  void ShowKeys() { mpContainerView->ShowKeys(); }
  void SetDoubleClickHandler(const TDoubleClickHandler& handler) { mDoubleClickHandler = handler; }
  TList<TInstrumentPhrase*> TargetPhrases() const { return mpContainerView->TargetPhrases(); }
  TInstrumentPhrase* TargetPhrase() const { return mpContainerView->TargetPhrase(); }
  TList<TInstrumentPhraseTriggerOptions*> TargetTriggerOptionsList() const {
    return mpContainerView->TargetTriggerOptionsList();
  }
  TInstrumentPhraseTriggerOptions* TargetTriggerOptions() const {
    return mpContainerView->TargetTriggerOptions();
  }

  TRect FocusFrameRect() const override { return VisibleRect(); }
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;
  void Draw(TSurface& surface) override;

 private:
  TPtr<TInstrumentPhraseMapContainerView> mpContainerView;
  TDoubleClickHandler mDoubleClickHandler;
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
